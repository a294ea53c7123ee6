// Runs of combining marks, cut to what a text ever needs. Every mark after a character clings to it: the engine
// shapes and places the whole run as one cluster, at a cost that grows much faster than the run, so "a" followed
// by twenty thousand accents held up the pages' one web process for seconds, both windows with it. Unicode's
// stream-safe form allows at most thirty non-starters in a row, which no real text comes near; the marks after
// the thirtieth are left out.
//
// A mark here is any character of the general category Mark (nonspacing, spacing and enclosing marks, the
// \p{M} of a regular expression). Every character with a non-zero canonical combining class is such a mark, so
// the cut holds for all of them (a nonspacing-only choice would miss the spacing ones of a non-zero class); the
// marks of class zero among them (vowel signs, variation selectors) cling to their character the same way, and
// real text has no more than a handful of them in a row either. The marks are looked up in a table made from
// the Unicode data (markRanges.ts) rather than matched with \p{M}: a regular expression over a long text of
// Chinese took 90 ns a character, and 2.5 s for runs just short of the limit, where this scan takes a few.

import { markRanges } from './markRanges';

/** The most combining marks kept in a row. */
export const markRunLimit = 30;

/** No mark comes before this code point. */
const firstMark = 0x300;

/** One bit per code point up to the last mark, set for the marks; made at the first text that needs it. */
let markBits: Uint8Array | undefined;

function bits(): Uint8Array {
  if (markBits) return markBits;
  const made = new Uint8Array((markRanges[markRanges.length - 1] >> 3) + 1);
  for (let index = 0; index < markRanges.length; index += 2) {
    for (let code = markRanges[index]; code <= markRanges[index + 1]; code++) made[code >> 3] |= 1 << (code & 7);
  }
  markBits = made;
  return made;
}

/** Whether the code point is a combining mark. */
export function isMark(code: number): boolean {
  if (code < firstMark) return false;
  const table = bits();
  const byte = code >> 3;
  return byte < table.length && (table[byte] & (1 << (code & 7))) !== 0;
}

/**
 * The text with every run of more than `markRunLimit` combining marks cut to its first `markRunLimit`. One scan,
 * reading numbers only; a text without such a run is given back as it is, the same string, with nothing copied.
 */
export function cutMarkRuns(text: string): string {
  let kept: string[] | undefined;
  let keptTo = 0;
  let run = 0;
  let index = 0;
  while (index < text.length) {
    const code = text.codePointAt(index) as number;
    const size = code > 0xffff ? 2 : 1;
    if (!isMark(code)) {
      run = 0;
      index += size;
      continue;
    }
    run += 1;
    if (run <= markRunLimit) {
      index += size;
      continue;
    }
    // The first mark past the limit: the rest of the run is left out.
    let end = index + size;
    while (end < text.length) {
      const next = text.codePointAt(end) as number;
      if (!isMark(next)) break;
      end += next > 0xffff ? 2 : 1;
    }
    (kept ??= []).push(text.slice(keptTo, index));
    keptTo = end;
    index = end;
    run = 0;
  }
  if (!kept) return text;
  kept.push(text.slice(keptTo));
  return kept.join('');
}
