// Reading tool answers, and the words that make a failed operation worth a new session.

import { describe, expect, it } from 'vitest';
import { StreamableHTTPError } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { worthReconnecting } from '$lib/service/reconnectRule';
import { chatReplyTexts, contentTexts, replyTextsFromJson, toolJson } from '$lib/service/toolResults';

const text = (t: string) => ({ type: 'text', text: t });

describe('contentTexts', () => {
  it.each([
    [[text('a'), { type: 'image', data: '' }, text('b')], ['a', 'b']],
    [[{ type: 'text', text: 5 }, null, 'a', { type: 'text' }], []],
    [{ type: 'text', text: 'a' }, []],
    [undefined, []],
  ])('%j gives %j', (value, texts) => {
    expect(contentTexts(value)).toEqual(texts);
  });
});

describe('replyTextsFromJson', () => {
  it.each([
    ['[{"type":"text","text":"a"},{"type":"text","text":"b"}]', ['a', 'b']],
    ['{"messages":[{"type":"text","text":"m"}]}', ['m']],
    ['[]', null],
    ['{"messages":[]}', null],
    ['null', null],
    ['7', null],
    ['plain', null],
  ])('%s gives %j', (json, texts) => {
    expect(replyTextsFromJson(json)).toEqual(texts);
  });
});

describe('chatReplyTexts', () => {
  it.each([
    [{ structuredContent: { messages: [text('s')] }, content: [text('c')] }, ['s']],
    [{ structuredContent: { messages: [] }, content: [text('c')] }, ['c']],
    [{ content: [text('[{"type":"text","text":"j"}]')] }, ['j']],
    [{ content: [text('[1,2]')] }, ['[1,2]']],
    [{ content: [text('a'), text('[{"type":"text","text":"j"}]')] }, ['a', '[{"type":"text","text":"j"}]']],
    [{ content: [] }, []],
    [{}, []],
  ])('%j gives %j', (result, texts) => {
    expect(chatReplyTexts(result)).toEqual(texts);
  });
});

describe('toolJson', () => {
  it('parses the first text and ignores everything else', () => {
    expect(toolJson({ content: [{ type: 'image' }, text('{"a":1}'), text('x')], isError: true } as any)).toEqual({ a: 1 });
  });

  it.each([[[]], [[text('')]], [undefined]])('fails on %j with "missing tool result content"', (content) => {
    expect(() => toolJson({ content })).toThrow(new Error('missing tool result content'));
  });

  it('fails with the JSON reader error on text that is not JSON', () => {
    expect(() => toolJson({ content: [text('nope')] })).toThrow(SyntaxError);
  });
});

describe('worthReconnecting', () => {
  const bare404 = new StreamableHTTPError(404, 'Error POSTing to endpoint: ');
  it.each([
    ['Session not found', true, true],
    [new Error('Streamable HTTP error: Error POSTing to endpoint: {"message":"Session not found"}'), true, true],
    [new Error('MCP error -32000: Connection closed'), true, true],
    [new Error('invalid session id'), true, true],
    [new Error('SESSION'), true, false],
    [new Error('MCP error -32001: Request timed out'), true, false],
    ['url not allowed on the configured scope: https://x/mcp', true, false],
    [{ message: 42 }, true, false],
    [null, true, false],
    [bare404, true, true],
    [bare404, false, false],
    [new StreamableHTTPError(404, 'Error POSTing to endpoint: not here'), true, true],
    [new StreamableHTTPError(410, 'Error POSTing to endpoint: '), true, false],
    [new StreamableHTTPError(-1, 'Unexpected content type: text/plain'), true, false],
    [Object.assign(new Error('Streamable HTTP error: Error POSTing to endpoint: '), { code: 404 }), true, false],
  ])('%j, a request that named a session %s: %s', (error, carriedSession, expected) => {
    expect(worthReconnecting(error, carriedSession)).toBe(expected);
  });
});
