// How deeply an answer of the pet service may nest. No record of the service nests more than a few levels, but a
// value nested many thousands of levels deep costs every walk over it dearly: the engine's JSON writer spends over
// a second on a member nested 100 000 deep before it gives up with a stack overflow (the panel writes each state
// into the stored binding), and both windows' pages share one web process, so the pet's frames stop with it.
// Every text of the service is therefore measured before it is parsed, by a scan that neither recurses nor
// allocates, and a text that nests deeper than the limit is refused whole, as a failed read.

/** The deepest nesting of lists and objects that a text of the service may have, its JSON-RPC envelope included. */
export const maxAnswerDepth = 64;

export const answerTooDeepText = `answer nested deeper than ${maxAnswerDepth} levels`;

/**
 * How the text is written: one JSON text, or an event stream whose `data` fields carry the JSON. Only the `data`
 * fields of a stream count, so that the stream's other lines (comments, event names) can neither add to the
 * depth nor hide some of it.
 */
export type AnswerSyntax = 'json' | 'event-stream';

const backslash = 0x5c;
const quote = 0x22;
const lineFeed = 0x0a;
const carriageReturn = 0x0d;
const colon = 0x3a;
const space = 0x20;
const openList = 0x5b;
const closeList = 0x5d;
const openObject = 0x7b;
const closeObject = 0x7d;

function isLineBreak(c: number): boolean {
  return c === lineFeed || c === carriageReturn;
}

/** Where the value of a stream line that begins at `start` begins, when it is a `data` field; -1 otherwise. */
function dataValueStart(text: string, start: number): number {
  if (!text.startsWith('data', start)) return -1;
  const after = start + 4;
  if (after === text.length || isLineBreak(text.charCodeAt(after))) return after;
  if (text.charCodeAt(after) !== colon) return -1;
  return text.charCodeAt(after + 1) === space ? after + 2 : after + 1;
}

/**
 * Whether a text of the service nests lists and objects deeper than `maxAnswerDepth`. Brackets inside JSON
 * strings do not count. A JSON string cannot hold a line break, so each line break ends any string, which keeps
 * the count exact for every text that the JSON reader would take.
 */
export function nestsTooDeep(text: string, syntax: AnswerSyntax = 'json'): boolean {
  const stream = syntax === 'event-stream';
  let depth = 0;
  let inString = false;
  let i = 0;
  while (i < text.length) {
    if (stream) {
      // At the start of a line: skip every line but a data field.
      const value = dataValueStart(text, i);
      if (value < 0) {
        while (i < text.length && !isLineBreak(text.charCodeAt(i))) i += 1;
        i += 1;
        continue;
      }
      i = value;
    }
    for (; i < text.length; i += 1) {
      const c = text.charCodeAt(i);
      if (isLineBreak(c)) break;
      if (inString) {
        if (c === quote) inString = false;
        // An escape takes the next character, unless that ends the line.
        else if (c === backslash && i + 1 < text.length && !isLineBreak(text.charCodeAt(i + 1))) i += 1;
      } else if (c === quote) {
        inString = true;
      } else if (c === openList || c === openObject) {
        depth += 1;
        if (depth > maxAnswerDepth) return true;
      } else if ((c === closeList || c === closeObject) && depth > 0) {
        depth -= 1;
      }
    }
    inString = false;
    i += 1;
  }
  return false;
}

/** The JSON value of a text of the service; a text nested too deeply fails as the JSON reader's own refusals do. */
export function parseAnswerJson(text: string): unknown {
  if (nestsTooDeep(text)) throw new SyntaxError(answerTooDeepText);
  return JSON.parse(text);
}
