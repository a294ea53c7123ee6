// One answer of the pet service may carry thousands of notices that a resource changed, all alike. Each says no
// more than the first: the client reads the resource again, once, whatever their number. The protocol client,
// though, checks every message it is given against the protocol's forms, which costs about a millisecond a
// message on the page thread that also draws the pet, so a single answer with 2000 of them would still the pet
// for seconds. The repeats are therefore taken out of an answer's text before the protocol client sees it: of the
// notices that a resource changed, the first for each resource stays, in its place among the other messages.

import type { AnswerSyntax } from './answerDepth';

const updatedMethod = 'notifications/resources/updated';

/**
 * The resource a message announces as changed, when the message is such a notice of the plainest form (the
 * members `jsonrpc` "2.0", `method` and `params` with a text `uri`, nothing else), which the protocol client
 * surely takes; undefined for every other message. A notice of another form is never taken out, nor stands for
 * others, since the protocol client might refuse it.
 */
function changedResource(message: unknown): string | undefined {
  if (!message || typeof message !== 'object' || Array.isArray(message)) return undefined;
  const { jsonrpc, method, params, ...others } = message as Record<string, unknown>;
  if (jsonrpc !== '2.0' || method !== updatedMethod || Object.keys(others).length > 0) return undefined;
  if (!params || typeof params !== 'object' || Array.isArray(params)) return undefined;
  const { uri, ...rest } = params as Record<string, unknown>;
  return typeof uri === 'string' && Object.keys(rest).length === 0 ? uri : undefined;
}

/** Whether `message` is a notice for a resource already in `seen`; a first notice is added to it. */
function repeats(message: unknown, seen: Set<string>): boolean {
  const uri = changedResource(message);
  if (uri === undefined) return false;
  if (seen.has(uri)) return true;
  seen.add(uri);
  return false;
}

function parsed(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/**
 * The events of a stream without the repeated notices. Line ends become line feeds first (a stream's reader
 * takes a carriage return, with or without a line feed, as one line end too). An event is dropped only when it
 * is a plain message event (no name or "message", no `id` or `retry` field) whose data is a repeated notice; the
 * last piece, which may be an event the stream never finished, always stays as it is.
 */
function withoutRepeatedEvents(text: string): string {
  const pieces = text.replace(/\r\n?/g, '\n').split(/(\n\n+)/);
  const seen = new Set<string>();
  const kept: string[] = [];
  for (let i = 0; i < pieces.length; i += 2) {
    const event = pieces[i];
    const separator = pieces[i + 1];
    if (separator !== undefined && repeatedEvent(event, seen)) continue;
    kept.push(event, separator ?? '');
  }
  return kept.join('');
}

function repeatedEvent(event: string, seen: Set<string>): boolean {
  if (!event.includes(updatedMethod)) return false;
  const data: string[] = [];
  for (const line of event.split('\n')) {
    if (line.startsWith(':')) continue;
    const colon = line.indexOf(':');
    const field = colon < 0 ? line : line.slice(0, colon);
    let value = colon < 0 ? '' : line.slice(colon + 1);
    if (value.startsWith(' ')) value = value.slice(1);
    if (field === 'data') data.push(value);
    else if (field === 'event' && value !== 'message') return false;
    else if (field === 'id' || field === 'retry') return false;
  }
  return data.length > 0 && repeats(parsed(data.join('\n')), seen);
}

/** A JSON answer's list of messages without the repeated notices; one message, or anything else, stays. */
function withoutRepeatedMessages(text: string): string {
  const value = parsed(text);
  if (!Array.isArray(value)) return text;
  const seen = new Set<string>();
  const kept = value.filter((message) => !repeats(message, seen));
  return kept.length === value.length ? text : JSON.stringify(kept);
}

/**
 * The text of an answer with every notice that a resource changed taken out when an earlier one in the same
 * answer announced the same resource. A text that holds the notice's method at most once is returned untouched,
 * at the cost of one search.
 */
export function withoutRepeatedNotices(text: string, syntax: AnswerSyntax): string {
  const first = text.indexOf(updatedMethod);
  if (first < 0 || text.indexOf(updatedMethod, first + updatedMethod.length) < 0) return text;
  return syntax === 'event-stream' ? withoutRepeatedEvents(text) : withoutRepeatedMessages(text);
}
