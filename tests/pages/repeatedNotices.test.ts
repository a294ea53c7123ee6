// Repeated notices that a resource changed are taken out of an answer before the protocol client checks each.

import { expect, it } from 'vitest';
import { withoutRepeatedNotices } from '$lib/service/repeatedNotices';

const notice = (uri: string) => JSON.stringify({ jsonrpc: '2.0', method: 'notifications/resources/updated', params: { uri } });
const answer = JSON.stringify({ jsonrpc: '2.0', id: 3, result: { content: [] } });
const event = (data: string, extra = '') => `${extra}event: message\ndata: ${data}\n\n`;
const state = notice('pet://current/state');
const other = notice('pet://other');

it.each([
  ['keeps one answer alone', event(answer), event(answer)],
  ['keeps a single notice', event(state) + event(answer), event(state) + event(answer)],
  ['keeps the first of many alike, in its place', event(state).repeat(2000) + event(answer), event(state) + event(answer)],
  [
    'keeps the first for each resource',
    event(state) + event(other) + event(state) + event(other) + event(answer),
    event(state) + event(other) + event(answer),
  ],
  ['reads carriage returns as line ends', `data: ${state}\r\n\r\ndata: ${state}\r\r${event(answer)}`, `data: ${state}\n\n${event(answer)}`],
  [
    'keeps notices of other forms, and does not count them',
    event(JSON.stringify({ jsonrpc: '2.0', method: 'notifications/resources/updated', params: { uri: 'pet://current/state' }, x: 1 })) +
      event(state) +
      event(state),
    event(JSON.stringify({ jsonrpc: '2.0', method: 'notifications/resources/updated', params: { uri: 'pet://current/state' }, x: 1 })) +
      event(state),
  ],
  ['keeps events with an id or of another name', event(state) + event(state, 'id: 7\n') + event(state, 'event: other\n'), event(state) + event(state, 'id: 7\n') + event(state, 'event: other\n')],
  ['keeps an event the stream never finished', event(state) + `data: ${state}`, event(state) + `data: ${state}`],
])('an event stream: %s', (_, text, expected) => {
  expect(withoutRepeatedNotices(text, 'event-stream')).toBe(expected);
});

it('takes the repeats out of a JSON list of messages and leaves one message alone', () => {
  const list = `[${state},${state},${other},${answer},${state}]`;
  expect(JSON.parse(withoutRepeatedNotices(list, 'json'))).toEqual([JSON.parse(state), JSON.parse(other), JSON.parse(answer)]);
  expect(withoutRepeatedNotices(state, 'json')).toBe(state);
  expect(withoutRepeatedNotices(`[${state},${other}]`, 'json')).toBe(`[${state},${other}]`);
});
