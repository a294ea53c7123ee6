// Each pet's conversation, kept in the pages' shared web storage under "mivo_chat_" and the pet's id. The value
// is the JSON text of the entries, oldest first; only the newest entries are kept. Nothing here ever removes a
// history: unbinding leaves it, and binding the same pet again shows it again.

import type { PetId } from '$lib/service/records';
import { chatHistoryPrefix, isQuotaError, writeMakingRoom, type RoomStorage } from '$lib/service/storageRoom';
import { cutMarkRuns } from '$lib/text/streamSafe';

/** One entry of a conversation. */
export interface ChatMessage {
  role: 'user' | 'pet';
  text: string;
}

/**
 * The most characters (UTF-16 code units) of one entry's text that the conversation takes in: far more than any
 * real reply, and little enough that laying the text out never holds up the pages' one web process.
 */
export const chatEntryLimit = 20_000;

/** Said at the end of an entry's text that was longer than the conversation takes in. */
export const entryCutNotice = '…（内容过长，已截断）';

/**
 * The text as the conversation takes it in: as it is up to `chatEntryLimit` characters, else its first
 * `chatEntryLimit` characters followed by `entryCutNotice`; and every run of combining marks cut to the few that
 * any text needs (see `cutMarkRuns`), since the length alone does not bound what laying it out costs. The cut
 * never splits a character of two code units, and the kept beginning is a string of its own: a slice may share
 * the memory of the whole text in the engine, which would keep a reply of megabytes alive behind its first few
 * thousand characters.
 */
export function boundedEntryText(text: string): string {
  if (text.length <= chatEntryLimit) return cutMarkRuns(text);
  const end = isHighSurrogate(text.charCodeAt(chatEntryLimit - 1)) ? chatEntryLimit - 1 : chatEntryLimit;
  return cutMarkRuns(Array.from(text.slice(0, end)).join('') + entryCutNotice);
}

/** How many entries one pet's stored history keeps at most: fifty exchanges of a line and a reply. */
export const chatHistoryLimit = 100;

/** The part of the web storage that the history uses; tests hand in their own. */
export type HistoryStorage = RoomStorage;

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
  return `${chatHistoryPrefix}${String(petId)}`;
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
 * that is not a list, and entries that are not chat entries are passed over. A text longer than the conversation
 * takes in is bounded as a new reply is. The stored value is left as it is until the next save replaces it.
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
  return value.filter(isChatMessage).map(({ role, text }) => ({ role, text: boundedEntryText(text) }));
}

/** Said at the end of an entry that was stored cut because it alone did not fit in the web storage. */
export const cutNotice = '…（内容过长，只保存了开头）';

function isHighSurrogate(code: number): boolean {
  return code >= 0xd800 && code <= 0xdbff;
}

/** One entry as it is stored: exactly its role and text. */
function entryText({ role, text }: ChatMessage): string {
  return JSON.stringify({ role, text });
}

/**
 * Whether the text could be written, other pets' oldest chat entries giving way as far as it takes; a refusal
 * for any reason other than a full storage throws, with nothing dropped.
 */
function tryWrite(key: string, text: string): boolean {
  try {
    writeMakingRoom(storage(), key, text);
    return true;
  } catch (error) {
    if (!isQuotaError(error)) throw error;
    return false;
  }
}

/**
 * Writes the newest entries of a conversation as the pet's history, replacing what was stored. Each entry is
 * written with exactly its role and text. When the storage is full, other pets' oldest chat entries give way
 * first; only when all of theirs leave too little room are this pet's own oldest entries left out until the rest
 * fits, and when even the newest entry alone does not fit, it is stored cut, and its text says so. A storage that
 * refuses the write for another reason throws, and so does one without room for any entry.
 */
export function saveHistory(petId: PetId, conversation: readonly ChatMessage[]): void {
  const key = historyKey(petId);
  // Each entry is turned into JSON once: a reply can be megabytes long, and the writes below may be tried
  // several times.
  const texts = conversation.slice(-chatHistoryLimit).map(entryText);
  const listOf = (newest: number) => `[${texts.slice(texts.length - newest).join(',')}]`;
  if (tryWrite(key, listOf(texts.length))) return;

  // Fewer entries take less room, so the most newest entries that fit are found by halving the range between
  // one that fits and one that does not. A write that is refused gives the other pets' entries back, so each
  // count is tried with all of their room; the last write tried may have been refused, so the count found is
  // written once more.
  let fits = 0;
  let fitsNot = texts.length;
  let lastWritten = true;
  while (fitsNot - fits > 1) {
    const middle = Math.floor((fits + fitsNot) / 2);
    lastWritten = tryWrite(key, listOf(middle));
    if (lastWritten) fits = middle;
    else fitsNot = middle;
  }
  if (fits > 0) {
    if (!lastWritten) tryWrite(key, listOf(fits));
    return;
  }

  // The newest entry alone is too big: it is cut by halves until it fits, which takes a few writes whatever its
  // length and keeps at least half of what would fit.
  const newest = conversation[conversation.length - 1];
  if (!newest) return;
  for (let length = Math.floor(newest.text.length / 2); ; length = Math.floor(length / 2)) {
    // A cut never splits a character that takes two code units.
    const end = length > 0 && isHighSurrogate(newest.text.charCodeAt(length - 1)) ? length - 1 : length;
    const cut = { role: newest.role, text: newest.text.slice(0, end) + cutNotice };
    if (tryWrite(key, `[${entryText(cut)}]`)) return;
    if (length === 0) throw new Error('the web storage has no room for the chat history');
  }
}

/**
 * Adds entries after what is stored for the pet now, keeping the newest. For an exchange that ended after its
 * view was gone: a newer view of the same pet may have saved exchanges of its own meanwhile, and those stay.
 */
export function appendHistory(petId: PetId, entries: readonly ChatMessage[]): void {
  saveHistory(petId, [...loadHistory(petId), ...entries]);
}
