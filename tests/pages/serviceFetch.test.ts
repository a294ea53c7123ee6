// The transport's fetch: GETs answered locally, everything else through the shell's fetch, replies rebuilt from
// their whole body.

import { afterEach, expect, it } from 'vitest';
import { nativeFetch, setHttpFetch } from '$lib/service/nativeFetch';

interface Seen {
  url: string;
  init?: RequestInit;
}

function fakeShell(reply: () => Response | Promise<Response>): Seen[] {
  const seen: Seen[] = [];
  setHttpFetch(async (url, init) => {
    seen.push({ url, init });
    return reply();
  });
  return seen;
}

afterEach(() => setHttpFetch(undefined));

it('answers GET and method-less requests with a local 405 and sends nothing', async () => {
  const seen = fakeShell(() => new Response('never'));
  for (const init of [undefined, {}, { method: 'GET' }, { method: 'get' }]) {
    const reply = await nativeFetch('http://127.0.0.1:18789/mcp', init);
    expect(reply.status).toBe(405);
    expect(await reply.text()).toBe('');
  }
  expect(seen).toHaveLength(0);
});

it('hands the URL as text and the options unchanged to the shell', async () => {
  const seen = fakeShell(() => new Response('{}'));
  const controller = new AbortController();
  const init: RequestInit = {
    method: 'POST',
    headers: new Headers({ 'content-type': 'application/json', 'mcp-session-id': 's' }),
    body: '{"jsonrpc":"2.0"}',
    signal: controller.signal,
  };
  await nativeFetch(new URL('http://127.0.0.1:18789/mcp'), init);
  await nativeFetch(new Request('https://mivo.im/mcp?x=1'), init);

  expect(seen.map((s) => s.url)).toEqual(['http://127.0.0.1:18789/mcp', 'https://mivo.im/mcp?x=1']);
  expect(seen[0].init).toBe(init);
});

it('rebuilds the reply from its status, headers and whole body, without status text', async () => {
  fakeShell(
    () =>
      new Response('event: message\ndata: {}\n\n', {
        status: 200,
        statusText: 'Fine',
        headers: { 'content-type': 'text/event-stream', 'mcp-session-id': 'abc', 'x-other': '1' },
      }),
  );
  const reply = await nativeFetch('http://127.0.0.1:18789/mcp', { method: 'POST' });
  expect(reply.status).toBe(200);
  expect(reply.statusText).toBe('');
  expect(Object.fromEntries(reply.headers)).toEqual({
    'content-type': 'text/event-stream',
    'mcp-session-id': 'abc',
    'x-other': '1',
  });
  expect(await reply.text()).toBe('event: message\ndata: {}\n\n');
});

it('gives no body for statuses that admit none', async () => {
  for (const status of [101, 103, 204, 205, 304]) {
    const shellReply = new Response(null, { status: 200, headers: { 'x-status': String(status) } });
    Object.defineProperty(shellReply, 'status', { value: status });
    fakeShell(() => shellReply);
    const reply = await nativeFetch('http://127.0.0.1:18789/mcp', { method: 'POST' });
    expect(reply.status).toBe(status);
    expect(reply.ok).toBe(status >= 200 && status < 300);
    expect(reply.body).toBeNull();
    expect(reply.headers.get('x-status')).toBe(String(status));
  }
});

it("passes the shell's refusal on as the bare text it is", async () => {
  setHttpFetch(async (url) => {
    throw `url not allowed on the configured scope: ${url}`;
  });
  await expect(nativeFetch('https://elsewhere.example/mcp', { method: 'POST' })).rejects.toBe(
    'url not allowed on the configured scope: https://elsewhere.example/mcp',
  );
});
