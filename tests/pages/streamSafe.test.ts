// Runs of combining marks cut to thirty in a row, where a text enters the chat, the pet's bubble and the picker,
// and where a stored history is read: "a" followed by twenty thousand accents held up both windows for seconds.

import { describe, expect, it } from 'vitest';
import { cutMarkRuns, isMark, markRunLimit } from '$lib/text/streamSafe';
import { bubbleText } from '$lib/petWindow/bubbleText';
import { petIcon, shownText } from '$lib/panel/picker/pickerRules';
import { avatarEmoji, petName } from '$lib/panel/chat/chatLook';
import { ChatSession, type ChatState } from '$lib/panel/chat/chatExchange';
import { historyKey, loadHistory, setHistoryStorage } from '$lib/panel/chat/chatHistory';
import type { PetState } from '$lib/service/records';
import { useMemoryStorage } from './memoryStorage';
import { bindingFor, fakeServices } from './panelChatSupport';

const acute = '\u0301';
const marks = (n: number, mark = acute) => mark.repeat(n);
/** Musical symbol combining flag: a mark outside the basic plane, of a non-zero combining class. */
const astralMark = '\u{1D16E}';
/** Devanagari vowel sign I: a spacing mark of combining class zero, which clings to its letter all the same. */
const vowelSign = '\u093F';

describe('cutMarkRuns', () => {
  it.each([
    ['plain text', 'Hello, 米沃!', 'Hello, 米沃!'],
    ['an empty text', '', ''],
    ['a letter with thirty marks, all kept', `a${marks(30)}`, `a${marks(30)}`],
    ['a letter with thirty-one marks, cut to thirty', `a${marks(31)}`, `a${marks(30)}`],
    ['twenty thousand marks after a letter', `a${marks(19_999)}`, `a${marks(30)}`],
    ['marks at the very start, with no letter', marks(20_000), marks(30)],
    ['several runs, each cut on its own', `a${marks(40)}b${marks(5)}c${marks(31)}d`, `a${marks(30)}b${marks(5)}c${marks(30)}d`],
    ['a run of different marks', `e${'\u0300\u0316\u0334'.repeat(20)}`, `e${'\u0300\u0316\u0334'.repeat(10)}`],
    ['marks outside the basic plane, never split', `x${marks(35, astralMark)}y`, `x${marks(30, astralMark)}y`],
    ['marks of class zero in a long run', `क${marks(40, vowelSign)}`, `क${marks(30, vowelSign)}`],
    ['emoji joined by ZWJ, with presentation selectors', '👨‍👩‍👧‍👦❤️‍🔥🏳️‍🌈'.repeat(50), '👨‍👩‍👧‍👦❤️‍🔥🏳️‍🌈'.repeat(50)],
    ['emoji with skin tones', '👋🏽👍🏿'.repeat(40), '👋🏽👍🏿'.repeat(40)],
    ['Hangul syllables and conjoining jamo', '안녕하세요 \u1100\u1161\u11A8'.repeat(20), '안녕하세요 \u1100\u1161\u11A8'.repeat(20)],
    ['Devanagari with its signs', 'नमस्ते क्षत्रिय हिन्दी'.repeat(20), 'नमस्ते क्षत्रिय हिन्दी'.repeat(20)],
    ['decomposed Vietnamese', 'Tie\u0302\u0301ng Vie\u0323\u0302t'.repeat(20), 'Tie\u0302\u0301ng Vie\u0323\u0302t'.repeat(20)],
    ['a lone surrogate among marks', `\ud800${marks(31)}`, `\ud800${marks(30)}`],
  ])('%s', (_case, text, cut) => {
    expect(cutMarkRuns(text)).toBe(cut);
  });

  it('keeps exactly the limit of marks', () => {
    expect(markRunLimit).toBe(30);
  });

  it('gives back a long text without long runs as it is', () => {
    const long = `${'长'.repeat(1_000_000)}${'a\u0301'.repeat(100_000)}`;
    expect(cutMarkRuns(long)).toBe(long);
    const worst = `${'a'.concat(marks(29)).repeat(30_000)}`;
    expect(cutMarkRuns(worst)).toBe(worst);
  });

  it('counts as a mark every character that does not start a cluster of its own in normalization', () => {
    // A character of a non-zero combining class is moved by canonical reordering: after a letter it passes an
    // acute (class 230) when its own class is lower, and a combining tilde overlay (class 1) passes it when its
    // class is higher. Every such character must be one the cut counts.
    // Planes 4 to 13 hold no characters, and 15 and 16 only private ones.
    const missed: string[] = [];
    for (let code = 0x300; code <= 0xe0fff; code++) {
      if (code >= 0xd800 && code <= 0xdfff) continue;
      if (code === 0x40000) code = 0xe0000;
      const char = String.fromCodePoint(code);
      if (char.normalize('NFD') !== char) continue;
      const lower = `a${acute}${char}`.normalize('NFD') !== `a${acute}${char}`;
      const higher = `a${char}\u0334`.normalize('NFD') !== `a${char}\u0334`;
      if ((lower || higher) && !isMark(code)) missed.push(code.toString(16));
    }
    expect(missed).toEqual([]);
  });

  it('knows every mark that this engine knows (else run scripts/make-mark-ranges.mjs with this Node.js)', () => {
    // An engine of an older Unicode version knows fewer marks than the table; the table holds no character of
    // another category in any version, since a character's category of Mark does not change.
    const missed: string[] = [];
    const mark = /^\p{M}$/u;
    const other = /^[\p{L}\p{N}\p{P}\p{S}\p{Z}\p{Cc}\p{Cf}\p{Co}]$/u;
    for (let code = 0; code < 0x110000; code++) {
      if (code >= 0xd800 && code <= 0xdfff) continue;
      const char = String.fromCodePoint(code);
      if (mark.test(char) !== isMark(code) && (mark.test(char) || other.test(char))) missed.push(code.toString(16));
    }
    expect(missed).toEqual([]);
  });
});

describe('every way a text enters', () => {
  const storage = useMemoryStorage(setHistoryStorage);
  const piled = `a${marks(19_999)}`;
  const cut = `a${marks(30)}`;

  it('cuts the pet\'s reply and the user\'s line in the chat', async () => {
    const binding = bindingFor('pet-jelly');
    const fake = fakeServices(() => binding);
    const state: ChatState = { conversation: [], input: `hi${marks(50)}`, busy: false };
    const session = new ChatSession(state, () => binding, 'chat-1', fake.services);
    const sent = session.sendChatLine();
    // A reply in two texts whose run of marks spans both.
    fake.chats[0].answer([`a${marks(20)}`, `${marks(20)}!`]);
    await sent;
    expect(fake.chats[0].args[3]).toBe(`hi${marks(50)}`);
    expect(state.conversation).toEqual([
      { role: 'user', text: `hi${marks(30)}` },
      { role: 'pet', text: `a${marks(30)}!` },
    ]);
    expect(loadHistory('pet-jelly')).toEqual(state.conversation);
  });

  it('cuts the entries of a history stored before the cut existed', () => {
    storage.setItem(historyKey('pet-jelly'), JSON.stringify(Array.from({ length: 10 }, () => ({ role: 'pet', text: piled }))));
    expect(loadHistory('pet-jelly')).toEqual(Array.from({ length: 10 }, () => ({ role: 'pet', text: cut })));
  });

  it('cuts the bubble\'s message', () => {
    expect(bubbleText(piled)).toBe(`${cut}…`);
    expect(bubbleText(`a${marks(40)}`)).toBe(cut);
  });

  it('cuts the picker\'s names, types and emoji', () => {
    const pet = { id: 1, name: piled, appearance: { emoji: `🪼${marks(100)}`, pet_type: piled } };
    expect(shownText(pet.name)).toBe(cut);
    expect(shownText(pet.appearance.pet_type)).toBe(cut);
    expect(petIcon(pet)).toEqual({ kind: 'emoji', text: `🪼${marks(30)}` });
  });

  it('cuts the chat header\'s name and emoji', () => {
    const state = { id: 'pet-jelly', name: piled, appearance: { emoji: `🐙${marks(31)}` } } as PetState;
    expect(petName(state, bindingFor('pet-jelly'))).toBe(cut);
    expect(avatarEmoji(state, bindingFor('pet-jelly'))).toBe(`🐙${marks(30)}`);
  });
});
