// How much of a text the conversation takes in: a reply of megabytes would hold up both windows' one web process
// while it is laid out, so each entry is cut where it enters the conversation, and the cut is said in its text.

import { describe, expect, it } from 'vitest';
import {
  boundedEntryText,
  chatEntryLimit,
  entryCutNotice,
  historyKey,
  loadHistory,
  setHistoryStorage,
} from '$lib/panel/chat/chatHistory';
import { ChatSession, type ChatState } from '$lib/panel/chat/chatExchange';
import type { ChatServices } from '$lib/panel/chat/chatExchange';
import { useMemoryStorage } from './memoryStorage';
import { bindingFor, fakeServices } from './panelChatSupport';

const storage = useMemoryStorage(setHistoryStorage);

const megabytes = (n: number) => 'abcdefghij'.repeat(n * 100_000);
const cutOf = (text: string) => text.slice(0, chatEntryLimit) + entryCutNotice;

function mount(services?: Partial<ChatServices>) {
  const binding = bindingFor('pet-jelly');
  const fake = fakeServices(() => binding);
  const state: ChatState = { conversation: loadHistory('pet-jelly'), input: '', busy: false };
  const session = new ChatSession(state, () => binding, 'chat-1', { ...fake.services, ...services });
  return { state, session, ...fake };
}

// Texts of ten and thirty megabytes without a space, as one text or as many.
describe.each([10, 30])('a reply of %i MB', (size) => {
  const reply = megabytes(size);

  it.each([
    ['one text', [reply]],
    ['texts of 100 000 characters', Array.from({ length: size * 10 }, () => reply.slice(0, 100_000))],
  ])('as %s shows and stores its beginning, saying it was cut', async (_as, texts) => {
    const view = mount();
    view.state.input = 'hi';
    const sent = view.session.sendChatLine();
    view.chats[0].answer(texts);
    await sent;
    const shown = view.state.conversation[1].text;
    expect(shown).toBe(cutOf(reply));
    expect(shown.endsWith('…（内容过长，已截断）')).toBe(true);
    expect(JSON.parse(storage.getItem(historyKey('pet-jelly'))!)).toEqual([
      { role: 'user', text: 'hi' },
      { role: 'pet', text: shown },
    ]);
    expect(view.state.busy).toBe(false);
  });
});

it('stops reading the reply once it has been cut', async () => {
  let pulled = 0;
  const view = mount({
    async *chatWithPet() {
      for (let n = 0; n < 1000; n++) {
        pulled += 1;
        yield 'x'.repeat(5_000);
      }
    },
  });
  view.state.input = 'hi';
  await view.session.sendChatLine();
  expect(view.state.conversation[1].text).toBe(cutOf('x'.repeat(25_000)));
  expect(pulled).toBe(5);
});

it.each([
  ['a text up to the limit', 'a'.repeat(chatEntryLimit), 'a'.repeat(chatEntryLimit)],
  ['one character more', 'a'.repeat(chatEntryLimit + 1), 'a'.repeat(chatEntryLimit) + entryCutNotice],
  [
    'a cut through a character of two code units',
    'a'.repeat(chatEntryLimit - 1) + '🪼🪼',
    'a'.repeat(chatEntryLimit - 1) + entryCutNotice,
  ],
  ['an empty text', '', ''],
])('bounds %s', (_case, text, bounded) => {
  expect(boundedEntryText(text)).toBe(bounded);
});

it('bounds the user\'s own line in the conversation and sends it as typed', async () => {
  const view = mount();
  const line = megabytes(10);
  view.state.input = line;
  const sent = view.session.sendChatLine();
  expect(view.state.conversation[0]).toEqual({ role: 'user', text: cutOf(line) });
  view.chats[0].answer(['好']);
  await sent;
  expect(view.chats[0].args[3]).toBe(line);
});

it('bounds a history read back from storage, keeping what it holds otherwise', () => {
  const long = megabytes(10);
  storage.setItem(
    historyKey('pet-jelly'),
    JSON.stringify([
      { role: 'user', text: 'hi' },
      { role: 'pet', text: long },
    ]),
  );
  expect(mount().state.conversation).toEqual([
    { role: 'user', text: 'hi' },
    { role: 'pet', text: cutOf(long) },
  ]);
});
