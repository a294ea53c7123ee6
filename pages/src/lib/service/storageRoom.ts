// Room in the pages' shared web storage. The storage has one quota for everything the pages keep, and the chat
// histories are what fills it; the binding and the pet's place are small and must never be lost to them, and the
// chat of the pet being talked to now must not be lost to other pets' old chats. A write that is refused for room
// makes room by dropping the oldest chat entries of the other histories, then is tried again.

/** The start of every chat history's key; the pet's id follows it. */
export const chatHistoryPrefix = 'mivo_chat_';

/** Whether a refused write was refused because the web storage is full. */
export function isQuotaError(error: unknown): boolean {
  const { name, code } = (error ?? {}) as { name?: unknown; code?: unknown };
  return name === 'QuotaExceededError' || name === 'NS_ERROR_DOM_QUOTA_REACHED' || code === 22;
}

/** The part of the web storage used here. */
export type RoomStorage = Pick<Storage, 'getItem' | 'setItem' | 'removeItem' | 'key' | 'length'>;

/** One chat history as found: its key, its value as stored, and its entries as JSON texts, oldest first. */
interface History {
  key: string;
  stored: string;
  entries: string[];
}

/** Every chat history but the one under `written`, whose value the write replaces anyway. */
function chatHistories(storage: RoomStorage, written: string): History[] {
  const keys: string[] = [];
  for (let index = 0; index < storage.length; index++) {
    const key = storage.key(index);
    if (key !== null && key !== written && key.startsWith(chatHistoryPrefix)) keys.push(key);
  }
  const histories: History[] = [];
  for (const key of keys) {
    const stored = storage.getItem(key);
    if (stored === null) continue;
    let value: unknown;
    try {
      value = JSON.parse(stored);
    } catch {
      value = null;
    }
    // A value that is not a list shows as an empty conversation: it holds no entry anybody can read, and goes
    // first.
    const entries = Array.isArray(value) ? value.map((entry) => JSON.stringify(entry)) : [];
    histories.push({ key, stored, entries });
  }
  return histories;
}

/**
 * The order in which chat entries give way, as the history each step takes its oldest remaining entry from. A
 * history that holds no readable entry goes first, whole. Then, in rounds, every history gives up its oldest
 * entry: entries carry no time, so across pets the oldest cannot be told, and no pet loses more than one entry
 * more than another.
 */
function dropOrder(histories: History[]): number[] {
  const order: number[] = [];
  histories.forEach((history, index) => {
    if (history.entries.length === 0) order.push(index);
  });
  const rounds = Math.max(0, ...histories.map((history) => history.entries.length));
  for (let round = 0; round < rounds; round++) {
    histories.forEach((history, index) => {
      if (round < history.entries.length) order.push(index);
    });
  }
  return order;
}

/** Code units that taking the step's entry (or, for a history without entries, the whole history) frees. */
function stepSize(history: History, taken: number): number {
  if (history.entries.length === 0) return history.key.length + history.stored.length;
  // The entry and its comma; the last one takes the key and the brackets with it.
  const last = taken + 1 === history.entries.length;
  return history.entries[taken].length + 1 + (last ? history.key.length + 1 : 0);
}

/** Writes each history without the entries that the first `steps` steps of the order take. */
function dropFirstSteps(storage: RoomStorage, histories: History[], order: number[], steps: number): void {
  const taken = histories.map(() => 0);
  for (const index of order.slice(0, steps)) taken[index] += 1;
  histories.forEach((history, index) => {
    if (taken[index] === 0) return;
    const rest = history.entries.slice(taken[index]);
    if (rest.length === 0) storage.removeItem(history.key);
    else storage.setItem(history.key, `[${rest.join(',')}]`);
  });
}

/**
 * Writes the value under the key. When the storage is full, the oldest chat entries of every pet give way until
 * the write fits; when the key is a chat history's own, that history is not among them (its value is the one being
 * replaced). When even every chat entry gone leaves no room for it, the histories are written back as they were
 * and the refusal reaches the caller; so does a refusal for any other reason, with nothing dropped.
 */
export function writeMakingRoom(storage: RoomStorage, key: string, value: string): void {
  try {
    storage.setItem(key, value);
    return;
  } catch (refusal) {
    if (!isQuotaError(refusal)) throw refusal;
    const histories = chatHistories(storage, key);
    const order = dropOrder(histories);
    // Freeing as much as the write adds to what is stored is enough (the value it replaces is given back); twice
    // that, since an engine may count a character outside Latin-1 as two bytes and one inside it as one. A little
    // more keeps a write that adds next to nothing from taking many tries, and each try that falls short doubles
    // what is freed.
    const before = storage.getItem(key);
    const added = key.length + value.length - (before === null ? 0 : key.length + before.length);
    let wanted = 2 * Math.max(added, 0) + 64;
    let steps = 0;
    let freed = 0;
    const taken = histories.map(() => 0);
    try {
      while (steps < order.length) {
        while (steps < order.length && freed < wanted) {
          const index = order[steps];
          freed += stepSize(histories[index], taken[index]);
          taken[index] += 1;
          steps += 1;
        }
        dropFirstSteps(storage, histories, order, steps);
        if (tryWrite(storage, key, value)) return;
        wanted *= 2;
      }
    } catch (other) {
      restore(storage, histories);
      throw other;
    }
    restore(storage, histories);
    throw refusal;
  }
}

/** Whether the write was made; a refusal for any reason other than room throws. */
function tryWrite(storage: RoomStorage, key: string, value: string): boolean {
  try {
    storage.setItem(key, value);
    return true;
  } catch (error) {
    if (!isQuotaError(error)) throw error;
    return false;
  }
}

/** Writes the histories back as they were; they fit, since the write that needed their room was refused. */
function restore(storage: RoomStorage, histories: History[]): void {
  for (const { key, stored } of histories) {
    try {
      storage.setItem(key, stored);
    } catch {
      // This history cannot be written back; the others still are.
    }
  }
}
