// Each pet's conversation, kept in the pages' shared web storage under "mivo_chat_" and the pet's id. The value
// is the JSON text of the entries, oldest first; only the newest entries are kept. Nothing here ever removes a
// history: unbinding leaves it, and binding the same pet again shows it again.

import type { PetId } from '$lib/service/records';

/** One entry of a conversation. */
export interface ChatMessage {
  role: 'user' | 'pet';
  text: string;
}

/** How many entries one pet's stored history keeps at most: fifty exchanges of a line and a reply. */
export const chatHistoryLimit = 100;

const historyPrefix = 'mivo_chat_';

/** The part of the web storage that the history uses; tests hand in their own. */
export type HistoryStorage = Pick<Storage, 'getItem' | 'setItem'>;

let storageOverride: HistoryStorage | undefined;

/** Replaces the web storage used for histories (tests run without a browser); undefined restores the default. */
export function setHistoryStorage(storage: HistoryStorage | undefined): void {
  storageOverride = storage;
}

function storage(): HistoryStorage {
  return storageOverride ?? globalThis.localStorage;
}

/** The storage key of a pet's history: a string id as it is, a number in its decimal form. */
export function historyKey(petId: PetId): string {
  return `${historyPrefix}${String(petId)}`;
}

function isChatMessage(value: unknown): value is ChatMessage {
  const entry = value as Partial<ChatMessage> | null;
  return (
    typeof entry === 'object' &&
    entry !== null &&
    (entry.role === 'user' || entry.role === 'pet') &&
    typeof entry.text === 'string'
  );
}

/**
 * The stored history of a pet. No value, an empty one or one that is not JSON give an empty list; so does JSON
 * that is not a list, and entries that are not chat entries are passed over. The stored value is left as it is
 * until the next save replaces it.
 */
export function loadHistory(petId: PetId): ChatMessage[] {
  let text: string | null;
  try {
    text = storage().getItem(historyKey(petId));
  } catch {
    return [];
  }
  if (!text) return [];
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  return value.filter(isChatMessage).map(({ role, text }) => ({ role, text }));
}

/**
 * Writes the newest entries of a conversation as the pet's history, replacing what was stored. Each entry is
 * written with exactly its role and text. A storage that refuses the write (a full one, say) throws.
 */
export function saveHistory(petId: PetId, conversation: readonly ChatMessage[]): void {
  const kept = conversation.slice(-chatHistoryLimit).map(({ role, text }) => ({ role, text }));
  storage().setItem(historyKey(petId), JSON.stringify(kept));
}

/**
 * Adds entries after what is stored for the pet now, keeping the newest. For an exchange that ended after its
 * view was gone: a newer view of the same pet may have saved exchanges of its own meanwhile, and those stay.
 */
export function appendHistory(petId: PetId, entries: readonly ChatMessage[]): void {
  saveHistory(petId, [...loadHistory(petId), ...entries]);
}
