// Web storage in memory, for the page modules that keep something in the pages' shared web storage. It can play
// a full storage, with a quota over all its keys and values together, an unavailable one, and one that refuses
// writes for a reason other than room.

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
