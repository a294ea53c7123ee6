// A request that the protocol client gives up on is cancelled in the shell, not left running until the service
// ends it.

import { expect, it, vi } from 'vitest';
import { sendAbandonable } from '$lib/service/abandonedRequests';
import { failureOf, freshPetService, loopbackFetch, useServiceFixture } from './serviceHarness';

const { fixture } = useServiceFixture();

it('aborts the HTTP request of a request that timed out', async () => {
  const fetcher = loopbackFetch();
  const signals: { body: unknown; signal: AbortSignal | null | undefined }[] = [];
  const service = await freshPetService(async (url, init) => {
    signals.push({ body: init?.body, signal: init?.signal });
    return fetcher(url, init);
  }, fixture.url);
  await service.authQrCreate();
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  fixture.scriptNext('auth_qr_poll', { kind: 'hang' });

  const failure = failureOf(service.authQrPoll('scene'));
  await fixture.waitForRequest((r) => (r.message as any)?.params?.name === 'auth_qr_poll');
  const poll = signals.find((s) => String(s.body).includes('auth_qr_poll'))!;
  expect(poll.signal?.aborted).toBe(false);
  await vi.advanceTimersByTimeAsync(60_000);

  expect((await failure).message).toBe('MCP error -32001: Request timed out');
  expect(poll.signal?.aborted).toBe(true);
  // The other requests of the client were not touched.
  const others = signals.filter((s) => s !== poll && s.signal);
  expect(others.length).toBeGreaterThan(0);
  expect(others.every((s) => !s.signal!.aborted)).toBe(true);
});

it('tells the requests of different clients apart by their transport signal', async () => {
  const seen = new Map<string, AbortSignal>();
  const send = (name: string) => async (init: RequestInit) => {
    seen.set(name, init.signal!);
    return new Promise<Response>((resolve) => init.signal!.addEventListener('abort', () => resolve(new Response())));
  };
  const first = new AbortController();
  const second = new AbortController();
  const request = JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'tools/call', params: {} });
  const cancel = JSON.stringify({ jsonrpc: '2.0', method: 'notifications/cancelled', params: { requestId: 1 } });
  const pending = sendAbandonable({ method: 'POST', body: request, signal: first.signal }, send('first'));
  void sendAbandonable({ method: 'POST', body: request, signal: second.signal }, send('second'));
  const notice = await sendAbandonable({ method: 'POST', body: cancel, signal: second.signal }, async () => {
    return new Response(null, { status: 202 });
  });
  expect(notice.status).toBe(202);
  expect(seen.get('second')!.aborted).toBe(true);
  expect(seen.get('first')!.aborted).toBe(false);

  // The transport's own signal still ends its requests (a closed client).
  first.abort('closed');
  await pending;
  expect(seen.get('first')!.aborted).toBe(true);
});
