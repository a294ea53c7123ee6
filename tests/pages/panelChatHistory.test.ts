import { describe, expect, it } from 'vitest';
import {
  appendHistory,
  chatHistoryLimit,
  historyKey,
  loadHistory,
  saveHistory,
  setHistoryStorage,
  type ChatMessage,
} from '$lib/panel/chat/chatHistory';
import { newChatSessionId } from '$lib/panel/chat/chatSessionId';
import { useMemoryStorage } from './memoryStorage';

const storage = useMemoryStorage(setHistoryStorage);

const exchange = (n: number): ChatMessage[] => [
  { role: 'user', text: `line ${n}` },
  { role: 'pet', text: `reply ${n}` },
];

describe('the chat history', () => {
  it('is kept per pet under a key of the id as text', () => {
    expect(historyKey('pet-jelly')).toBe('mivo_chat_pet-jelly');
    expect(historyKey(7)).toBe('mivo_chat_7');
    saveHistory(7, exchange(1));
    expect(loadHistory('7')).toEqual(exchange(1));
    expect(loadHistory('pet-jelly')).toEqual([]);
  });

  it('stores exactly role and text, in that order, as a bare list', () => {
    saveHistory('a', [{ text: 'hi', role: 'user', extra: 1 } as unknown as ChatMessage]);
    expect(storage.items.get('mivo_chat_a')).toBe('[{"role":"user","text":"hi"}]');
  });

  it.each([
    ['nothing stored', undefined],
    ['an empty text', ''],
    ['text that is not JSON', '{broken'],
    ['JSON that is not a list', '{"role":"user","text":"hi"}'],
    ['null', 'null'],
  ])('reads %s as an empty conversation and leaves it stored', (_what, stored) => {
    if (stored !== undefined) storage.items.set('mivo_chat_a', stored);
    expect(loadHistory('a')).toEqual([]);
    expect(storage.items.get('mivo_chat_a')).toBe(stored);
  });

  it('passes over stored entries that are not chat entries', () => {
    storage.items.set('mivo_chat_a', JSON.stringify([{ role: 'user', text: 'hi' }, 5, { role: 'x', text: '' }, { role: 'pet' }]));
    expect(loadHistory('a')).toEqual([{ role: 'user', text: 'hi' }]);
  });

  it('stores the last 100 of 60 exchanges, and shows those 100 next time', () => {
    const conversation = Array.from({ length: 60 }, (_, i) => exchange(i + 1)).flat();
    expect(conversation).toHaveLength(120);
    saveHistory('a', conversation);
    const stored = loadHistory('a');
    expect(stored).toHaveLength(chatHistoryLimit);
    expect(stored[0]).toEqual({ role: 'user', text: 'line 11' });
    expect(stored.at(-1)).toEqual({ role: 'pet', text: 'reply 60' });
  });

  it('appends a late exchange after what is stored now, still keeping the last 100', () => {
    saveHistory('a', Array.from({ length: 50 }, (_, i) => exchange(i + 1)).flat());
    appendHistory('a', exchange(99));
    const stored = loadHistory('a');
    expect(stored).toHaveLength(100);
    expect(stored.slice(-4)).toEqual([...exchange(50), ...exchange(99)]);
  });

  it('lets a refused write reach the caller', () => {
    storage.refusingWrites = true;
    expect(() => saveHistory('a', exchange(1))).toThrow();
  });
});

describe('the chat session id', () => {
  it('is a version 4 UUID where the page has one', () => {
    expect(newChatSessionId()).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(newChatSessionId()).not.toBe(newChatSessionId());
  });

  it.each([
    [0.5, 'chat-1765000000000-8'],
    [0.1, 'chat-1765000000000-1999999999999a'],
    [0.75, 'chat-1765000000000-c'],
  ])('without one is made of the time and the random fraction %s', (random, id) => {
    expect(newChatSessionId({ now: () => 1765000000000, random: () => random })).toBe(id);
  });
});
