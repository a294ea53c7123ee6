// The account binding in the pages' shared web storage. Both windows load their pages from the same origin, so
// they see the same stored binding; the panel writes it and both read it. The store sends no notice of changes.

import type { Binding } from './records';
import { writeMakingRoom } from './storageRoom';

export const bindingKey = 'mivo_binding';

let storageOverride: Storage | undefined;

/** Replaces the web storage used by the store (tests run without a browser); undefined restores the default. */
export function setBindingStorage(storage: Storage | undefined): void {
  storageOverride = storage;
}

function storage(): Storage {
  return storageOverride ?? globalThis.localStorage;
}

/** The stored binding, or null when there is none or the stored text is not JSON. Never fails. */
export async function loadBinding(): Promise<Binding | null> {
  let text: string | null;
  try {
    text = storage().getItem(bindingKey);
  } catch {
    return null;
  }
  if (!text) return null;
  try {
    return JSON.parse(text) as Binding | null;
  } catch {
    return null;
  }
}

/**
 * Writes the binding as JSON text. A full storage makes room by dropping the oldest chat entries; a refusal that
 * room cannot mend reaches the caller, with the earlier binding and every chat history kept.
 */
export async function saveBinding(binding: Binding): Promise<void> {
  writeMakingRoom(storage(), bindingKey, JSON.stringify(binding));
}

export async function clearBinding(): Promise<void> {
  storage().removeItem(bindingKey);
}
