// The speech bubble shows one line of about ten characters, but a service may
// send a message of any length. Laying out a line of a million characters
// (and repainting it under the bubble's blur) kept the pet's web process busy
// for good, so the bubble gets only the beginning of a long message: more
// characters than its line can show, ended by "…", at the same cost whatever
// the length. Combining marks are cut to a few in a row as well (see
// `cutMarkRuns`): a run of them piles onto one character, however few
// characters there are.

import { cutMarkRuns } from '$lib/text/streamSafe';

/** More than the bubble's line can show of even the narrowest characters. */
export const bubbleTextLimit = 64;

const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;
const isLowSurrogate = (code: number) => code >= 0xdc00 && code <= 0xdfff;

/**
 * The message as the bubble lays it out: unchanged up to `bubbleTextLimit`
 * characters (code points), else its first ones and "…", with runs of
 * combining marks cut. Only the part kept is read, and a surrogate pair is
 * never split.
 */
export function bubbleText(message: string, limit = bubbleTextLimit): string {
  let end = 0;
  for (let count = 0; count < limit && end < message.length; count++) {
    const pair = isHighSurrogate(message.charCodeAt(end)) && isLowSurrogate(message.charCodeAt(end + 1));
    end += pair ? 2 : 1;
  }
  return cutMarkRuns(end >= message.length ? message : `${message.slice(0, end)}…`);
}
