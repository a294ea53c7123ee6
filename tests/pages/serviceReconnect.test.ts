// The one-shot reconnect rule and the endpoint switch, against the fixture pet service.

import { expect, it } from 'vitest';
import { malformed, rpcMessages } from '../fixture';
import { failureOf, useServiceFixture } from './serviceHarness';

const { fixture, service } = useServiceFixture();

const methods = () => rpcMessages(fixture.mcpRequests).map((m) => m.method);

it('reconnects once when the service has lost the session, and repeats the call', async () => {
  await service.subscribePet('t', 'pet-jelly');
  const [first] = fixture.sessionIds;
  fixture.scriptNext('pet_subscribe', { kind: 'sessionNotFound' });
  fixture.clearRequests();

  await service.subscribePet('t', 'pet-jelly');

  expect(methods()).toEqual(['tools/call', 'initialize', 'notifications/initialized', 'tools/call']);
  expect(fixture.mcpRequests[0].status).toBe(404);
  expect(fixture.sessionIds).toHaveLength(1);
  expect(fixture.sessionIds).not.toContain(first);
});

it('passes the second "session not found" to the caller', async () => {
  fixture.scriptNext('pet_subscribe', { kind: 'sessionNotFound' }, 2);

  const error = await failureOf(service.subscribePet('t', 'pet-jelly'));
  expect(error.message).toBe(
    'Streamable HTTP error: Error POSTing to endpoint: {"jsonrpc":"2.0","error":{"code":-32001,"message":"Session not found"},"id":null}',
  );
  expect(error.code).toBe(404);
  expect(methods().filter((m) => m === 'initialize')).toHaveLength(2);
});

it('reconnects once when a restarted service answers the old session with a bare 404, and repeats the call', async () => {
  await service.selectPet('t', 'pet-jelly', 'd');
  const [old] = fixture.sessionIds;
  fixture.configure({ unknownSession: 'bare404' });
  await fixture.restart();
  fixture.clearRequests();

  await service.selectPet('t', 'pet-jelly', 'd');

  expect(methods()).toEqual(['tools/call', 'initialize', 'notifications/initialized', 'tools/call']);
  const [lost, initialize] = fixture.mcpRequests;
  expect(lost).toMatchObject({ status: 404, body: expect.stringContaining('pet_select') });
  expect(lost.headers['mcp-session-id']).toBe(old);
  expect(initialize.headers['mcp-session-id']).toBeUndefined();
  expect(fixture.sessionIds).toHaveLength(1);
  expect(fixture.sessionIds).not.toContain(old);
});

it('passes the second bare 404 to the caller', async () => {
  await service.selectPet('t', 'pet-jelly', 'd');
  fixture.scriptNext('pet_select', { kind: 'http', status: 404, body: '' }, 2);
  fixture.clearRequests();

  const error = await failureOf(service.selectPet('t', 'pet-jelly', 'd'));
  expect(error.message).toBe('Streamable HTTP error: Error POSTing to endpoint: ');
  expect(error.code).toBe(404);
  expect(methods()).toEqual(['tools/call', 'initialize', 'notifications/initialized', 'tools/call']);
});

it('does not reconnect on a 404 to a request that carried no session id', async () => {
  // A service that keeps no sessions: its initialize answer names none, so no request carries one.
  fixture.scriptNext('initialize', {
    kind: 'http',
    status: 200,
    body: '{"jsonrpc":"2.0","id":{{id}},"result":{"protocolVersion":"2025-06-18","capabilities":{},"serverInfo":{"name":"sessionless","version":"1"}}}',
  });
  fixture.scriptNext('notifications/initialized', { kind: 'http', status: 202 });
  fixture.scriptNext('pet_select', { kind: 'http', status: 404, body: '' });

  const error = await failureOf(service.selectPet('t', 'pet-jelly', 'd'));
  expect(error.code).toBe(404);
  expect(methods()).toEqual(['initialize', 'notifications/initialized', 'tools/call']);
  expect(fixture.mcpRequests.every((r) => r.headers['mcp-session-id'] === undefined)).toBe(true);
});

it('reconnects on a JSON-RPC error that names the session or the code -32000, and on nothing else', async () => {
  const cases: Array<[{ code: number; message: string }, boolean]> = [
    [{ code: -32000, message: 'gone' }, true],
    [{ code: -32603, message: 'Invalid session' }, true],
    [{ code: -32603, message: 'Session expired' }, true],
    [{ code: -32603, message: 'SESSION lost' }, false],
    [{ code: -32602, message: 'bad token' }, false],
  ];
  for (const [error, retried] of cases) {
    fixture.clearRequests();
    fixture.scriptNext('pet_select', { kind: 'rpcError', ...error });
    const outcome = await service.selectPet('t', 'pet-jelly', 'd').then(
      () => 'ok',
      (e: Error) => e.message,
    );
    expect(outcome).toBe(retried ? 'ok' : `MCP error ${error.code}: ${error.message}`);
    expect(methods().filter((m) => m === 'tools/call')).toHaveLength(retried ? 2 : 1);
  }
});

it('does not retry a failed connect, and the next operation connects again', async () => {
  fixture.scriptNext('initialize', malformed.unsupportedVersion);

  const error = await failureOf(service.authQrCreate());
  expect(error.message).toBe("Server's protocol version is not supported: 1999-01-01");
  expect(methods()).toEqual(['initialize']);

  await service.authQrCreate();
  expect(methods()).toEqual(['initialize', 'initialize', 'notifications/initialized', 'tools/call']);
});

it('runs a call that was in flight during an endpoint switch once more on a new client', async () => {
  await service.authQrCreate();
  fixture.scriptNext('pet_subscribe', { kind: 'default', delayMs: 2000 });
  fixture.clearRequests();

  const call = service.subscribePet('t', 'pet-jelly');
  await fixture.waitForRequest((r) => (r.message as any)?.params?.name === 'pet_subscribe');
  await service.setEndpoint(`${fixture.url}?switched`);
  await call;

  // The first try on the closed client, then a new session at the new endpoint for the repeat.
  expect(fixture.mcpRequests.map((r) => `${r.url} ${(r.message as any).method}`)).toEqual([
    '/mcp tools/call',
    '/mcp?switched initialize',
    '/mcp?switched notifications/initialized',
    '/mcp?switched tools/call',
  ]);
  fixture.clearRequests();
  await service.authQrCreate();
  expect(fixture.mcpRequests.map((r) => r.url)).toEqual(['/mcp?switched']);
});

it('passes the failure of the repeat after an endpoint switch to the caller', async () => {
  // The closed client's pending request fails with code -32000 and is repeated; the repeat's own error counts.
  await service.authQrCreate();
  fixture.scriptNext('pet_chat', { kind: 'default', delayMs: 2000 });
  fixture.scriptNext('pet_chat', { kind: 'rpcError', code: -32602, message: 'no such pet' });

  const chat = service.chatWithPet('t', 'pet-jelly', 'c', 'hi')[Symbol.asyncIterator]().next();
  await fixture.waitForRequest((r) => (r.message as any)?.params?.name === 'pet_chat');
  await service.setEndpoint(fixture.url);
  const error = await failureOf(chat);
  expect(error.message).toBe('MCP error -32602: no such pet');
});

it('does not keep a client that finished connecting to the old endpoint after a switch', async () => {
  fixture.scriptNext('initialize', { kind: 'default', delayMs: 200 });

  const first = service.authQrCreate();
  await fixture.waitForRequest((r) => (r.message as any)?.method === 'initialize');
  await service.setEndpoint(`${fixture.url}?switched`);
  await first;
  fixture.clearRequests();

  await service.authQrCreate();
  expect(fixture.mcpRequests.map((r) => r.url)).toEqual(['/mcp?switched', '/mcp?switched', '/mcp?switched']);
});
