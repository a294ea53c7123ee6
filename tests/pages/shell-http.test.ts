import { afterEach, describe, expect, it } from 'vitest';
import { bodyTooLargeText, maxBodyBytes, shellFetch } from '$lib/shell/http';
import { base64, installFakeNative, removeFakeNative, type NativeCall } from './shell-native';

interface Head {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
}

// A native side that answers one request with `head` and a body in `pieces` (each read answers the next piece,
// then "" for the end).
function nativeAnswering(head: Partial<Head>, body: string | string[] = '', rid = 7) {
  const fullHead: Head = { status: 200, statusText: 'OK', url: 'https://mivo.im/mcp', headers: [], ...head };
  const pieces = (typeof body === 'string' ? [body] : body).filter((piece) => piece !== '');
  return installFakeNative(({ cmd }) => {
    if (cmd === 'http:fetch') return rid;
    if (cmd === 'http:fetch_send') return fullHead;
    if (cmd === 'http:fetch_read_body') return base64(pieces.shift() ?? '');
    return null;
  });
}

afterEach(removeFakeNative);

describe('shellFetch', () => {
  it('sends method, headers and body and answers a standard Response', async () => {
    const calls = nativeAnswering(
      {
        statusText: 'OK',
        url: 'https://mivo.im/mcp/final',
        headers: [
          ['content-type', 'application/json'],
          ['mcp-session-id', 'abc'],
          ['x-twice', 'one'],
          ['x-twice', 'two'],
        ],
      },
      '{"ok":true}',
    );
    const headers = new Headers({ 'content-type': 'application/json', Accept: 'application/json, text/event-stream' });
    const reply = await shellFetch('https://mivo.im/mcp', { method: 'post', headers, body: '{"a":"米沃"}' });

    expect(calls).toEqual([
      {
        cmd: 'http:fetch',
        args: {
          url: 'https://mivo.im/mcp',
          method: 'POST',
          headers: [
            ['accept', 'application/json, text/event-stream'],
            ['content-type', 'application/json'],
          ],
          body: '{"a":"米沃"}',
        },
      },
      { cmd: 'http:fetch_send', args: { rid: 7 } },
      { cmd: 'http:fetch_read_body', args: { rid: 7 } },
      { cmd: 'http:fetch_read_body', args: { rid: 7 } },
    ]);
    expect(reply).toBeInstanceOf(Response);
    expect(reply.status).toBe(200);
    expect(reply.statusText).toBe('OK');
    expect(reply.url).toBe('https://mivo.im/mcp/final');
    expect(reply.headers.get('mcp-session-id')).toBe('abc');
    expect(reply.headers.get('x-twice')).toBe('one, two');
    expect(await reply.json()).toEqual({ ok: true });
  });

  it('passes each kind of body and method as documented', async () => {
    const cases: { init: RequestInit; expected: Record<string, unknown> }[] = [
      { init: {}, expected: { method: 'GET', headers: [] } },
      { init: { method: 'patch', body: 'x' }, expected: { method: 'patch', headers: [], body: 'x' } },
      { init: { method: 'DELETE' }, expected: { method: 'DELETE', headers: [] } },
      {
        init: { method: 'PUT', body: new Uint8Array([0, 1, 255]) },
        expected: { method: 'PUT', headers: [], bodyBase64: 'AAH/' },
      },
      {
        init: { method: 'POST', body: new Uint8Array([1, 255]).buffer },
        expected: { method: 'POST', headers: [], bodyBase64: 'Af8=' },
      },
      {
        init: { method: 'POST', body: new Uint8Array([9, 1, 255]).subarray(1) },
        expected: { method: 'POST', headers: [], bodyBase64: 'Af8=' },
      },
      {
        init: { method: 'POST', body: new URLSearchParams({ a: '1', b: 'é' }) },
        expected: {
          method: 'POST',
          headers: [['content-type', 'application/x-www-form-urlencoded;charset=UTF-8']],
          bodyBase64: base64('a=1&b=%C3%A9'),
        },
      },
      {
        init: { method: 'POST', headers: { 'Content-Type': 'text/x-mine' }, body: new Blob(['hi'], { type: 'text/plain' }) },
        expected: { method: 'POST', headers: [['content-type', 'text/x-mine']], bodyBase64: base64('hi') },
      },
    ];
    for (const { init, expected } of cases) {
      const calls = nativeAnswering({});
      await shellFetch(new URL('http://127.0.0.1:18789/mcp'), init);
      expect(calls[0]).toEqual({ cmd: 'http:fetch', args: { url: 'http://127.0.0.1:18789/mcp', ...expected } });
    }
  });

  it('reads the body piece by piece until the end and joins the pieces', async () => {
    const calls = nativeAnswering({}, ['data: 米', '沃\n', '\n']);
    const reply = await shellFetch('https://mivo.im/mcp', { method: 'POST' });
    expect(await reply.text()).toBe('data: 米沃\n\n');
    expect(calls.filter((c) => c.cmd === 'http:fetch_read_body')).toHaveLength(4);
  });

  it('cancels a body that grows beyond the limit and rejects with a bare text', async () => {
    const pieceBytes = 4 * 1024 * 1024;
    const piece = base64('x'.repeat(pieceBytes));
    let reads = 0;
    const calls = installFakeNative(({ cmd }) => {
      if (cmd === 'http:fetch') return 5;
      if (cmd === 'http:fetch_send') return { status: 200, statusText: 'OK', url: '', headers: [] };
      if (cmd === 'http:fetch_read_body') return reads++ < 1000 ? piece : '';
      return null;
    });
    await expect(shellFetch('https://mivo.im/mcp', { method: 'POST' })).rejects.toBe(bodyTooLargeText);
    expect(reads).toBe(maxBodyBytes / pieceBytes + 1);
    expect(calls.at(-1)).toEqual({ cmd: 'http:fetch_cancel', args: { rid: 5 } });
  }, 30_000);

  it('gives bodiless statuses no body and passes error statuses through', async () => {
    nativeAnswering({ status: 204, statusText: 'No Content' }, '');
    const empty = await shellFetch('https://mivo.im/mcp', { method: 'POST' });
    expect(empty.status).toBe(204);
    expect(empty.body).toBeNull();

    nativeAnswering({ status: 404, statusText: 'Not Found' }, 'session not found');
    const missing = await shellFetch('https://mivo.im/mcp', { method: 'POST' });
    expect(missing.ok).toBe(false);
    expect(await missing.text()).toBe('session not found');
  });

  it('rejects with the bare native text', async () => {
    const refusal = 'url not allowed on the configured scope: http://localhost:18789/mcp';
    const calls = installFakeNative(({ cmd }) => {
      if (cmd === 'http:fetch') throw refusal;
      return null;
    });
    await expect(shellFetch('http://localhost:18789/mcp', { method: 'POST' })).rejects.toBe(refusal);
    expect(calls.map((c) => c.cmd)).toEqual(['http:fetch']);

    installFakeNative(({ cmd }) => {
      if (cmd === 'http:fetch') return 1;
      throw 'Failed to connect to 127.0.0.1 port 18789: Connection refused';
    });
    await expect(shellFetch('http://127.0.0.1:18789/mcp', { method: 'POST' })).rejects.toBe(
      'Failed to connect to 127.0.0.1 port 18789: Connection refused',
    );
  });

  it('cancels the native request when the signal aborts', async () => {
    // Already aborted: nothing is sent.
    const early = installFakeNative(() => 1);
    const done = new AbortController();
    done.abort('stop');
    await expect(shellFetch('https://mivo.im/mcp', { method: 'POST', signal: done.signal })).rejects.toBe('stop');
    expect(early).toEqual([]);

    // Aborted while waiting for the head: the request is cancelled and the promise rejects.
    let releaseSend: (v: unknown) => void = () => {};
    const waiting = installFakeNative(({ cmd }: NativeCall) => {
      if (cmd === 'http:fetch') return 3;
      if (cmd === 'http:fetch_send') return new Promise((resolve) => (releaseSend = resolve));
      return null;
    });
    const controller = new AbortController();
    const pending = shellFetch('https://mivo.im/mcp', { method: 'POST', signal: controller.signal });
    await waitFor(() => waiting.some((c) => c.cmd === 'http:fetch_send'));
    controller.abort();
    await expect(pending).rejects.toMatchObject({ name: 'AbortError' });
    await waitFor(() => waiting.some((c) => c.cmd === 'http:fetch_cancel'));
    expect(waiting.find((c) => c.cmd === 'http:fetch_cancel')?.args).toEqual({ rid: 3 });
    releaseSend({ status: 200, statusText: 'OK', url: '', headers: [] });
    await new Promise((r) => setTimeout(r, 5));
    expect(waiting.map((c) => c.cmd)).toEqual(['http:fetch', 'http:fetch_send', 'http:fetch_cancel']);

    // Aborted while the request is being started: it is cancelled once its id is known.
    let releaseFetch: (v: unknown) => void = () => {};
    const starting = installFakeNative(({ cmd }: NativeCall) => {
      if (cmd === 'http:fetch') return new Promise((resolve) => (releaseFetch = resolve));
      return null;
    });
    const second = new AbortController();
    const started = shellFetch('https://mivo.im/mcp', { method: 'POST', signal: second.signal });
    await waitFor(() => starting.length === 1);
    second.abort('gone');
    await expect(started).rejects.toBe('gone');
    releaseFetch(9);
    await waitFor(() => starting.some((c) => c.cmd === 'http:fetch_cancel'));
    expect(starting.map((c) => c.cmd)).toEqual(['http:fetch', 'http:fetch_cancel']);
    expect(starting[1].args).toEqual({ rid: 9 });
  });
});

// Waits for a condition that the fake native side reaches asynchronously.
async function waitFor(condition: () => boolean): Promise<void> {
  for (let i = 0; i < 100 && !condition(); i++) await new Promise((r) => setTimeout(r, 1));
  expect(condition()).toBe(true);
}
