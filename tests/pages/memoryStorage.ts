// Web storage in memory, for the page modules that keep something in the pages' shared web storage. It can play
// a full storage, with a quota over all its keys and values together, an unavailable one, and one that refuses
// writes for a reason other than room; and the hooks that hand a fresh one to those modules for each test.

import { afterEach, beforeEach } from 'vitest';
import { live } from '../support/live';

/** What the web engine throws for a write that does not fit. */
function quotaError(): DOMException {
  return new DOMException('quota exceeded', 'QuotaExceededError');
}

export class MemoryStorage implements Storage {
  readonly items = new Map<string, string>();
  /** While true, every read is refused and every write is refused as if the storage were full. */
  failing = false;
  /**
   * While true, every write is refused as the web engine refuses a storage it may not write to (a policy, a private
   * window): with an error that is no quota error, so that no code takes it for a full storage.
   */
  refusingWrites = false;
  /** Every write tried, also the refused ones. */
  writes = 0;

  /** `quota` is counted in UTF-16 code units of every key and value, as the web engine counts its own. */
  constructor(private readonly quota = Number.POSITIVE_INFINITY) {}

  /** The room that every key and value take, leaving out the value under `except`. */
  used(except?: string): number {
    let total = 0;
    for (const [key, value] of this.items) if (key !== except) total += key.length + value.length;
    return total;
  }

  get length() {
    return this.items.size;
  }
  clear() {
    this.items.clear();
  }
  getItem(key: string) {
    if (this.failing) throw new DOMException('storage unavailable', 'SecurityError');
    return this.items.get(key) ?? null;
  }
  /** The value under `key` read as JSON, or undefined where there is none. */
  json(key: string): unknown {
    const text = this.items.get(key);
    return text === undefined ? undefined : JSON.parse(text);
  }
  key(index: number) {
    return [...this.items.keys()][index] ?? null;
  }
  removeItem(key: string) {
    this.items.delete(key);
  }
  setItem(key: string, value: string) {
    this.writes += 1;
    if (this.refusingWrites) throw new DOMException('writing refused', 'SecurityError');
    if (this.failing || this.used(key) + key.length + value.length > this.quota) throw quotaError();
    this.items.set(key, value);
  }
}

/** How a page module takes the web storage it is to use; undefined gives it back its default one. */
type StorageSetter = (storage: MemoryStorage | undefined) => void;

/**
 * Registers the hooks of a file whose page modules keep something in web storage: before each test a fresh
 * `MemoryStorage` of `quota` is handed to every one of `setters`, and after it they get their default storage
 * back. What it returns stands for the current test's storage. Call it at the top of a file.
 */
export function useMemoryStorage(setters: StorageSetter | StorageSetter[], quota?: number): MemoryStorage {
  const all = [setters].flat();
  let storage: MemoryStorage | undefined;
  beforeEach(() => {
    storage = new MemoryStorage(quota);
    for (const set of all) set(storage);
  });
  afterEach(() => {
    for (const set of all) set(undefined);
    storage = undefined;
  });
  return live('the web storage', () => storage);
}
