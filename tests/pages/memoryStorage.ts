// Web storage in memory, for the page modules that keep something in the pages' shared web storage. It can play
// a full storage, with a quota over all its keys and values together, and an unavailable one.

/** What the web engine throws for a write that does not fit. */
function quotaError(): DOMException {
  return new DOMException('quota exceeded', 'QuotaExceededError');
}

export class MemoryStorage implements Storage {
  readonly items = new Map<string, string>();
  /** While true, every read is refused and every write is refused as if the storage were full. */
  failing = false;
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
  key(index: number) {
    return [...this.items.keys()][index] ?? null;
  }
  removeItem(key: string) {
    this.items.delete(key);
  }
  setItem(key: string, value: string) {
    this.writes += 1;
    if (this.failing || this.used(key) + key.length + value.length > this.quota) throw quotaError();
    this.items.set(key, value);
  }
}
