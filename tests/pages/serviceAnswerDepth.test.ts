// The one measure of how deeply a text of the pet service nests, taken before any of it is parsed.

import { expect, it } from 'vitest';
import { maxAnswerDepth, nestsTooDeep, parseAnswerJson, type AnswerSyntax } from '$lib/service/answerDepth';

const open = (n: number) => '['.repeat(n);
const close = (n: number) => ']'.repeat(n);
const lists = (n: number) => open(n) + close(n);
const objects = (n: number) => '{"a":'.repeat(n - 1) + '{}' + '}'.repeat(n - 1);

it('allows 64 levels', () => {
  expect(maxAnswerDepth).toBe(64);
});

it.each<[string, string, AnswerSyntax, boolean]>([
  ['an empty object', '{}', 'json', false],
  ['64 lists', lists(64), 'json', false],
  ['65 lists', lists(65), 'json', true],
  ['65 objects', objects(65), 'json', true],
  ['64 levels of lists and objects, twice in a row', `[${objects(63)},${objects(63)}]`, 'json', false],
  ['100 000 lists', lists(100_000), 'json', true],
  ['brackets inside a string', `{"a":"${open(100)}"}`, 'json', false],
  ['brackets after an escaped quote, still inside the string', `{"a":"\\"${open(100)}"}`, 'json', false],
  ['brackets after an escaped backslash, outside the string', `["\\\\",${lists(65)}]`, 'json', true],
  ['brackets after a line break, which no string holds', `"abc\n${open(65)}`, 'json', true],
  ['a pretty-printed text', `{\n  "a": ${lists(62)}\n}`, 'json', false],
  ['a stream message 65 deep', `event: message\ndata: ${lists(65)}\n\n`, 'event-stream', true],
  ['a stream message 64 deep', `event: message\ndata: ${lists(64)}\n\n`, 'event-stream', false],
  ['a message split over data lines', `data: ${open(40)}\ndata: ${open(40)}${close(80)}\n\n`, 'event-stream', true],
  ['closing brackets in a comment do not hide depth', `data: ${open(40)}\n: ${close(40)}\ndata:${open(40)}\n\n`, 'event-stream', true],
  ['closing brackets in an event name do not hide depth', `data: ${open(40)}\r\nevent: ${close(40)}\r\ndata: ${open(40)}\r\n\r\n`, 'event-stream', true],
  ['brackets outside data fields do not count', `: ${open(100)}\nevent: ${open(100)}\ndatax: ${open(100)}\ndata: {}\n\n`, 'event-stream', false],
  ['the same lines read as JSON', `: ${open(100)}\ndata: {}\n`, 'json', true],
  ['many messages, each shallow', `data: ${lists(60)}\n\n`.repeat(100), 'event-stream', false],
])('%s', (_what, text, syntax, deep) => {
  expect(nestsTooDeep(text, syntax)).toBe(deep);
});

it('parses a text within the limit and refuses a deeper one as the JSON reader refuses a text', () => {
  expect(parseAnswerJson(`{"a":${lists(63)}}`)).toEqual({ a: JSON.parse(lists(63)) });
  for (const text of [lists(65), lists(1_000_000)]) {
    expect(() => parseAnswerJson(text)).toThrow(new SyntaxError('answer nested deeper than 64 levels'));
  }
  expect(() => parseAnswerJson('not json')).toThrow(SyntaxError);
});
