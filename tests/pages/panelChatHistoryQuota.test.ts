// The chat history in a web storage that fills up: one huge reply must not stop every later save.

import { expect, it } from 'vitest';
import {
  boundedEntryText,
  chatHistoryLimit,
  cutNotice,
  historyKey,
  loadHistory,
  saveHistory,
  setHistoryStorage,
  type ChatMessage,
} from '$lib/panel/chat/chatHistory';
import { ChatSession } from '$lib/panel/chat/chatExchange';
import { MemoryStorage, useMemoryStorage } from './memoryStorage';
import { bindingFor, fakeServices } from './panelChatSupport';

// Scaled down from WebKit's 5 MB per origin and a 10 MB reply, which behave the same but take longer.
const quota = 1024 * 1024;
const storage = useMemoryStorage(setHistoryStorage, quota);

const exchange = (n: number, reply = `reply ${n}`): ChatMessage[] => [
  { role: 'user', text: `line ${n}` },
  { role: 'pet', text: reply },
];
const huge = '海'.repeat(2 * 1024 * 1024);

/** The history as stored: reading it back bounds each entry as a new reply is, which would hide what was saved. */
const storedHistory = (petId: string | number): ChatMessage[] => JSON.parse(storage.getItem(historyKey(petId)) ?? '[]');

// Replies of megabytes take a while to turn into JSON on a busy machine.
const slow = { timeout: 60_000 };

it.each([
  {
    name: 'a huge reply followed by more exchanges keeps the exchanges after it',
    conversation: [...exchange(1), ...exchange(2, huge), ...exchange(3), ...exchange(4)],
    stored: [...exchange(3), ...exchange(4)],
  },
  {
    name: 'exchanges that fill the storage between them lose the oldest',
    conversation: [...exchange(1, 'a'.repeat(400_000)), ...exchange(2, 'b'.repeat(400_000)), ...exchange(3, 'c'.repeat(400_000))],
    stored: [...exchange(2, 'b'.repeat(400_000)), ...exchange(3, 'c'.repeat(400_000))],
  },
])('when the storage is full, $name', ({ conversation, stored }) => {
  saveHistory('pet-jelly', conversation);
  expect(storedHistory('pet-jelly')).toEqual(stored);
}, slow.timeout);

it('stores a newest entry that alone does not fit cut, saying so, and saves the next exchange again', () => {
  saveHistory('pet-jelly', [...exchange(1), ...exchange(2, huge)]);
  const [only, ...rest] = storedHistory('pet-jelly');
  expect(rest).toEqual([]);
  expect(only.role).toBe('pet');
  expect(only.text.endsWith(cutNotice)).toBe(true);
  const kept = only.text.slice(0, -cutNotice.length);
  expect(huge.startsWith(kept)).toBe(true);
  // At least half of what fits, found in a few writes.
  expect(storage.getItem(historyKey('pet-jelly'))!.length).toBeGreaterThan(quota / 2 - 64);
  expect(storage.writes).toBeLessThan(8);

  // The next exchange is saved: the cut reply makes room for it.
  saveHistory('pet-jelly', [...exchange(1), ...exchange(2, huge), ...exchange(3)]);
  expect(storedHistory('pet-jelly')).toEqual(exchange(3));
}, slow.timeout);

it('never splits a character of two code units when it cuts', () => {
  const storageFor = new MemoryStorage(200);
  setHistoryStorage(storageFor);
  saveHistory(1, [{ role: 'pet', text: '🪼'.repeat(500) }]);
  const [only] = JSON.parse(storageFor.getItem(historyKey(1))!) as ChatMessage[];
  const kept = only.text.slice(0, -cutNotice.length);
  expect(kept.length).toBeGreaterThan(0);
  expect(kept).toBe('🪼'.repeat(kept.length / 2));
});

it('keeps at most the newest hundred entries, also after leaving out the oldest', () => {
  const many = Array.from({ length: 60 }, (_, n) => exchange(n, n === 55 ? 'x'.repeat(quota) : `reply ${n}`)).flat();
  saveHistory('a', many);
  const stored = storedHistory('a');
  expect(stored).toEqual(many.slice(-8));
  expect(stored.length).toBeLessThanOrEqual(chatHistoryLimit);
}, slow.timeout);

it('lets a refusal that is not for room reach the caller', () => {
  storage.refusingWrites = true;
  expect(() => saveHistory('a', exchange(1))).toThrow('writing refused');
});

it('goes on saving the chat after a huge reply, which it takes in cut', async () => {
  const binding = bindingFor('pet-jelly');
  const { services, chats } = fakeServices(() => binding);
  const state = { conversation: [] as ChatMessage[], input: '', busy: false };
  const chat = new ChatSession(state, () => binding, 'chat-1', services);
  for (const [n, reply] of [
    [1, 'reply 1'],
    [2, huge],
    [3, 'reply 3'],
  ] as const) {
    state.input = `line ${n}`;
    const sent = chat.sendChatLine();
    chats[chats.length - 1].answer([reply]);
    await sent;
  }
  expect(loadHistory('pet-jelly')).toEqual([...exchange(1), ...exchange(2, boundedEntryText(huge)), ...exchange(3)]);
}, slow.timeout);
