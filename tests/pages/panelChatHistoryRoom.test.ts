// The chat history's save in a web storage that other pets' histories fill: the pet being talked to keeps its
// chat, other pets' oldest entries give way first, and what cannot be stored is said on the page console.

import { expect, it } from 'vitest';
import { historyKey, saveHistory, setHistoryStorage, type ChatMessage } from '$lib/panel/chat/chatHistory';
import { ChatSession, historyNotSavedText, type ChatState } from '$lib/panel/chat/chatExchange';
import { useMemoryStorage } from './memoryStorage';
import { bindingFor, fakeServices } from './panelChatSupport';

const quota = 300_000;
const storage = useMemoryStorage(setHistoryStorage, quota);

const entries = (pet: string, count: number, size: number): ChatMessage[] =>
  Array.from({ length: count }, (_, n) => ({ role: n % 2 ? 'pet' : 'user', text: `${pet}${n}:`.padEnd(size, '.') }));
const stored = (key: string) => JSON.parse(storage.getItem(key) ?? '[]') as ChatMessage[];
const otherKeys = ['mivo_chat_pet-octo', 'mivo_chat_42'];

/** Other pets' histories that fill the storage up to its last few code units, as their old chats did. */
function fillWithOthers(): Record<string, ChatMessage[]> {
  const others = { [otherKeys[0]]: entries('octo', 60, 2_000), [otherKeys[1]]: entries('n42', 60, 2_000) };
  for (const [key, list] of Object.entries(others)) storage.setItem(key, JSON.stringify(list));
  storage.setItem('mivo_chat_7', JSON.stringify([{ role: 'pet', text: 'x'.repeat(quota - storage.used() - 40) }]));
  expect(quota - storage.used()).toBeLessThan(30);
  return { ...others, mivo_chat_7: stored('mivo_chat_7') };
}

/** A chat with the pet "pet-jelly", which the test answers. */
function chatWithJelly(conversation: ChatMessage[] = []) {
  const binding = bindingFor('pet-jelly');
  const fake = fakeServices(() => binding);
  const state: ChatState = { conversation, input: '', busy: false };
  const session = new ChatSession(state, () => binding, 'chat-1', fake.services);
  async function exchange(line: string, reply: string): Promise<void> {
    state.input = line;
    const sent = session.sendChatLine();
    fake.chats[fake.chats.length - 1].answer([reply]);
    await sent;
  }
  return { state, exchange, logged: fake.logged };
}

/** Each other history kept only its newest entries, or is gone. */
function expectOldestDropped(before: Record<string, ChatMessage[]>): number {
  let dropped = 0;
  for (const [key, list] of Object.entries(before)) {
    const kept = stored(key);
    expect(kept).toEqual(list.slice(list.length - kept.length));
    dropped += list.length - kept.length;
  }
  return dropped;
}

it('stores a short reply when other pets\' histories fill the storage, their oldest entries giving way', async () => {
  const before = fillWithOthers();
  const chat = chatWithJelly();
  await chat.exchange('hi', 'yes');
  expect(stored(historyKey('pet-jelly'))).toEqual([
    { role: 'user', text: 'hi' },
    { role: 'pet', text: 'yes' },
  ]);
  expect(chat.logged).toEqual([]);
  // Only as much as the new entries need: the oldest entry of the other histories, a few at most.
  const dropped = expectOldestDropped(before);
  expect(dropped).toBeGreaterThan(0);
  expect(dropped).toBeLessThanOrEqual(3);
  expect(storage.used()).toBeLessThanOrEqual(quota);
});

it('keeps every entry of the current pet while other pets have entries to give', async () => {
  const before = fillWithOthers();
  const own = entries('jelly', 98, 1_000);
  const chat = chatWithJelly([...own]);
  await chat.exchange('a longer line', 'r'.repeat(20_000));
  expect(stored(historyKey('pet-jelly'))).toEqual(chat.state.conversation.slice(-100));
  expectOldestDropped(before);
});

it('drops the current pet\'s own oldest entries only once no other pet has any left', () => {
  fillWithOthers();
  // More than the whole storage takes, in entries of 8 000 code units: the newest that fit are kept.
  const own = entries('jelly', 60, 8_000);
  saveHistory('pet-jelly', own);
  const kept = stored(historyKey('pet-jelly'));
  expect(kept).toEqual(own.slice(own.length - kept.length));
  for (const key of [...otherKeys, 'mivo_chat_7']) expect(storage.getItem(key)).toBeNull();
  // One entry more would not have fitted even in the empty storage.
  const oneMore = JSON.stringify(own.slice(own.length - kept.length - 1)).length + historyKey('pet-jelly').length;
  expect(oneMore).toBeGreaterThan(quota);
});

it('says on the page console when nothing of the chat can be stored, and gives the others their entries back', async () => {
  // What is not a chat history never gives way, and another pet's one short entry is too little room.
  const before = { [otherKeys[0]]: entries('octo', 1, 5) };
  storage.setItem(otherKeys[0], JSON.stringify(before[otherKeys[0]]));
  storage.setItem('something_else', 'z'.repeat(quota - storage.used() - 'something_else'.length - 2));
  const chat = chatWithJelly();
  await chat.exchange('hello there', 'a reply that has no room at all, however the others shrink');
  expect(chat.state.busy).toBe(false);
  expect(chat.state.conversation).toHaveLength(2);
  expect(storage.getItem(historyKey('pet-jelly'))).toBeNull();
  expect(chat.logged).toHaveLength(1);
  expect(chat.logged[0][0]).toBe(historyNotSavedText);
  expect(historyNotSavedText).toMatch(/^\[panel\] /);
  expect(String(chat.logged[0][1])).toContain('no room');
  expect(stored(otherKeys[0])).toEqual(before[otherKeys[0]]);
});

it('drops nothing when the storage refuses the write for a reason other than room, and says so', async () => {
  const before = fillWithOthers();
  storage.refusingWrites = true;
  const chat = chatWithJelly();
  await chat.exchange('hi', 'yes');
  expect(chat.logged).toHaveLength(1);
  expect(chat.logged[0][0]).toBe(historyNotSavedText);
  expect((chat.logged[0][1] as DOMException).name).toBe('SecurityError');
  for (const [key, list] of Object.entries(before)) expect(stored(key)).toEqual(list);
});
