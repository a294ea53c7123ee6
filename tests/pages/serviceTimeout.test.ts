// The 60-second request time-out, with fake timers so that no test waits for it.

import { expect, it, vi } from 'vitest';
import { failureOf, useServiceFixture } from './serviceHarness';

const { fixture, service } = useServiceFixture();

it('gives up after 60 seconds, tells the service, and does not retry', async () => {
  await service.authQrCreate();
  // Only the timers the protocol client uses are faked; sockets and streams keep their own.
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  fixture.scriptNext('pet_chat', { kind: 'hang' });

  const failure = failureOf(service.chatWithPet('t', 'pet-jelly', 'c', 'hi')[Symbol.asyncIterator]().next());
  const call = await fixture.waitForRequest((r) => (r.message as any)?.params?.name === 'pet_chat');
  await vi.advanceTimersByTimeAsync(59_999);
  expect(fixture.requests.at(-1)).toBe(call);
  await vi.advanceTimersByTimeAsync(1);

  const error = await failure;
  expect(error.name).toBe('McpError');
  expect(error.code).toBe(-32001);
  expect(error.message).toBe('MCP error -32001: Request timed out');
  const cancelled = await fixture.waitForRequest((r) => (r.message as any)?.method === 'notifications/cancelled');
  expect(cancelled.message).toEqual({
    jsonrpc: '2.0',
    method: 'notifications/cancelled',
    params: { requestId: (call.message as any).id, reason: 'McpError: MCP error -32001: Request timed out' },
  });
  const calls = fixture.requests.filter((r) => (r.message as any)?.method === 'tools/call');
  expect(calls).toHaveLength(2);
});
