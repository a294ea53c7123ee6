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

/** The range of the native side's positions: 32-bit signed integers. */
export const int32Range = Object.freeze({ min: -2147483648, max: 2147483647 });

/** The integer kept within the 32-bit range: a far-off place stops at the limit instead of wrapping around. */
export function saturate32(value: number): number {
  return Math.min(int32Range.max, Math.max(int32Range.min, value));
}

/** What a saved place says: nothing, a place, or something that is no place (with why, for the console). */
export type SavedPlace =
  | { kind: 'none' }
  | { kind: 'place'; x: number; y: number }
  | { kind: 'garbage'; why: string };

// How much of a value that is no place the console report shows.
const shownChars = 120;

function shown(text: string): string {
  return text.length > shownChars ? `${text.slice(0, shownChars)}… (${text.length} characters)` : text;
}

/**
 * The place as the pages' code wrote it: an object whose `x` and `y` are whole numbers that JavaScript holds
 * exactly (up to 2^53 - 1 either way); one beyond the 32-bit range saturates at its limit. Anything else (not JSON,
 * null, another type, a fraction, a number too large to be exact, such as 1e999 read as Infinity) is no place.
 */
export function placeOf(value: unknown): { x: number; y: number } | string {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return 'not an object with x and y';
  const { x, y } = value as { x?: unknown; y?: unknown };
  for (const [name, v] of [['x', x], ['y', y]] as const) {
    if (!Number.isSafeInteger(v)) return `${name} is not a whole number of pixels`;
  }
  return { x: saturate32(x as number), y: saturate32(y as number) };
}

/** Reads the saved place; a storage that cannot be read counts as none. */
export function readSavedPlace(): SavedPlace {
  let text: string | null;
  try {
    text = storage().getItem(petPositionKey);
  } catch {
    return { kind: 'none' };
  }
  if (text === null) return { kind: 'none' };
  let value: unknown;
  try {
    value = JSON.parse(text) as unknown;
  } catch {
    return { kind: 'garbage', why: `not JSON: ${shown(text)}` };
  }
  const place = placeOf(value);
  if (typeof place === 'string') return { kind: 'garbage', why: `${place}: ${shown(text)}` };
  return { kind: 'place', ...place };
}

/** Removes the saved place (one that is no place), leaving everything else in the storage as it is. */
export function forgetPetPosition(): void {
  try {
    storage().removeItem(petPositionKey);
  } catch {
    // The next start finds it again and reports it again.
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
