// Which entries the chat list lays out: the newest batch at first, older batches as the user scrolls up to them,
// with what the user reads kept in place, so a full history costs a start no more than a short one.

import { describe, expect, it } from 'vitest';
import { batchCharacters, batchEntries, keepPlace, olderStart, wantsOlder } from '$lib/panel/chat/shownEntries';
import { scrollList } from './panelChatSupport';

const texts = (...lengths: number[]) => lengths.map((length) => ({ text: 'x'.repeat(length) }));
const many = (count: number, length: number) => texts(...Array.from({ length: count }, () => length));

describe('olderStart', () => {
  it.each([
    { name: 'an empty conversation', entries: texts(), start: 0, first: 0 },
    { name: 'a short history, all of it', entries: many(12, 10), start: 12, first: 0 },
    { name: 'a full history of short entries, the newest batch', entries: many(100, 10), start: 100, first: 100 - batchEntries },
    { name: 'the batch before the newest', entries: many(100, 10), start: 70, first: 70 - batchEntries },
    { name: 'the oldest entries, fewer than a batch', entries: many(100, 10), start: 20, first: 0 },
    { name: 'entries of 20 000 characters, one at a time', entries: many(100, 20_000), start: 100, first: 99 },
    { name: 'a newest entry longer than a batch, still shown', entries: many(3, 30_000), start: 3, first: 2 },
    {
      name: 'as many long entries as the characters allow',
      entries: many(10, 5_000),
      start: 10,
      first: 10 - Math.floor(batchCharacters / 5_000),
    },
    { name: 'nothing older than the first', entries: many(5, 10), start: 0, first: 0 },
  ])('$name', ({ entries, start, first }) => {
    expect(olderStart(entries, start)).toBe(first);
  });

  it('walks a full history of long entries back to its start, batch by batch', () => {
    const entries = many(100, 20_000);
    let start = entries.length;
    let batches = 0;
    while (start > 0) {
      const next = olderStart(entries, start);
      expect(next).toBeLessThan(start);
      start = next;
      batches += 1;
    }
    expect(batches).toBe(100);
  });
});

describe('taking in older entries', () => {
  it.each([
    { name: 'a list not laid out yet, in a hidden window', box: scrollList(0, 0), wants: false },
    { name: 'a list at its end, far from its top', box: scrollList(5000, 400, 4600), wants: false },
    { name: 'a list scrolled up to less than a screen from its top', box: scrollList(5000, 400, 399), wants: true },
    { name: 'a list at its top', box: scrollList(5000, 400, 0), wants: true },
    { name: 'a list whose content does not fill it', box: scrollList(300, 400, 0), wants: true },
  ])('$name: $wants', ({ box, wants }) => {
    expect(wantsOlder(box)).toBe(wants);
  });

  it('keeps what the user reads in place when older entries come in above it', () => {
    const box = scrollList(3000, 400, 150);
    const putBack = keepPlace(box);
    box.scrollHeight = 5200; // older entries, 2200 px of them, came in above
    putBack();
    expect(box.scrollTop).toBe(2350);
  });

  it('keeps a list at its end there', () => {
    const box = scrollList(300, 400, 0);
    const putBack = keepPlace(box);
    box.scrollHeight = 1900;
    putBack();
    expect(box.scrollTop).toBe(1500);
  });
});
