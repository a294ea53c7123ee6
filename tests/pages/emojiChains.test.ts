// Places to break a line inside a chain of emoji joined by ZWJ, for the chat bubble.
import { describe, expect, it } from 'vitest';
import { breakableEmojiChains } from '$lib/text/emojiChains';

const zwj = '\u200d';
const zwsp = '\u200b';
const family = `👨${zwj}👩${zwj}👧${zwj}👦`;
const kiss = `👩${zwj}❤️${zwj}💋${zwj}👨`;
const people = (n: number) => Array.from({ length: n }, (_, i) => ['👨', '👩', '👧', '👦'][i % 4]).join(zwj);

describe('breakableEmojiChains', () => {
  it.each([
    ['plain text', '你好，今天天气不错'],
    ['a family of four', family],
    ['a couple with a heart and a kiss', kiss],
    ['sequences one after another', `${family}${kiss}🏳️${zwj}🌈🧑${zwj}🚀`.repeat(5)],
    ['skin tones inside a sequence', `🧑🏽${zwj}🤝${zwj}🧑🏻`],
    ['a joiner between letters', `a${zwj}b${zwj}c${zwj}d${zwj}e${zwj}f`],
  ])('leaves %s as it is', (_case, text) => {
    expect(breakableEmojiChains(text)).toBe(text);
  });

  it('gives an over-long chain a place to break after every fourth joiner, and keeps every character', () => {
    const chain = people(80);
    const shown = breakableEmojiChains(chain);
    expect(shown.split(zwsp)).toHaveLength(20);
    expect(shown.replaceAll(zwsp, '')).toBe(chain);
    for (const piece of shown.split(zwsp).slice(0, -1)) expect(piece.split(zwj)).toHaveLength(5);
  });

  it('breaks a chain of five just once, after its fourth joiner', () => {
    expect(breakableEmojiChains(people(5))).toBe(`${people(4)}${zwj}${zwsp}👨`);
  });

  it('counts skin tones and variation selectors with their pictograph', () => {
    const toned = Array.from({ length: 6 }, () => '👍🏽').join(zwj);
    const shown = breakableEmojiChains(toned);
    expect(shown.split(zwsp)).toHaveLength(2);
    expect(shown.replaceAll(zwsp, '')).toBe(toned);
  });
});
