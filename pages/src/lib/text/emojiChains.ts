// Places to break a line inside an over-long chain of emoji joined by ZWJ, for showing a text only. The engine
// takes a whole chain as one character and breaks no line inside it, whatever the styles say, so a chain that a
// service sends without end runs as one line out of its bubble. The longest sequences that fonts draw as one
// picture (a family of four, a couple with a heart) join four pictographs with three joiners; a chain gets a
// zero-width space after every fourth joiner, which leaves every such sequence whole and lets the rest wrap.
// The text kept and sent stays as it came.

const zeroWidthJoiner = '\u200d';
const zeroWidthSpace = '\u200b';

/** Four pictographs in a row, each with its variation selector or skin tones and the joiner after it. */
const fourJoined = /(?:\p{Extended_Pictographic}[\u{fe0f}\u{1f3fb}-\u{1f3ff}]*\u200d){4}/gu;

/** The text with a place to break after every fourth joiner of a chain; a text without a joiner as it is. */
export function breakableEmojiChains(text: string): string {
  if (!text.includes(zeroWidthJoiner)) return text;
  return text.replace(fourJoined, (run) => run + zeroWidthSpace);
}
