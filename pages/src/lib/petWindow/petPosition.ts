// Where the user left the pet window, kept in the pages' shared web storage so
// that it survives restarts. The value is the window's outer top-left corner in
// physical screen pixels.

import { writeMakingRoom } from '$lib/service/storageRoom';

export const petPositionKey = 'mivo_pos';

let storageOverride: Storage | undefined;

/** Replaces the web storage used here (tests run without a browser); undefined restores the default. */
export function setPetPositionStorage(storage: Storage | undefined): void {
  storageOverride = storage;
}

function storage(): Storage {
  return storageOverride ?? globalThis.localStorage;
}

/**
 * The saved value exactly as stored, or null when there is none, it is not
 * JSON or the storage cannot be read. It is not checked: the move command
 * refuses a value without integer `x` and `y`.
 */
export function loadPetPosition(): unknown {
  let text: string | null;
  try {
    text = storage().getItem(petPositionKey);
  } catch {
    return null;
  }
  if (text === null) return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}

/**
 * Saves the position as `{"x":…,"y":…}`. A full storage makes room by dropping the oldest chat entries; a storage
 * that refuses the write all the same keeps the old position.
 */
export function savePetPosition(x: number, y: number): void {
  try {
    writeMakingRoom(storage(), petPositionKey, JSON.stringify({ x, y }));
  } catch {
    // An unavailable storage loses this one move, nothing else.
  }
}
