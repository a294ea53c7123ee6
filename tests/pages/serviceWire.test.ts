// What the client puts on the wire, against the fixture pet service over real loopback HTTP.

import { describe, expect, it } from 'vitest';
import { rpcMessages } from '../fixture';
import { failureOf, useServiceFixture } from './serviceHarness';
import { readBuildSettings } from '../../pages/buildDefines';

const { fixture, fetcher, service } = useServiceFixture();

describe('the first operation of a page', () => {
  it('sends initialize, the initialized notification and the call, and no GET reaches the network', async () => {
    await service.authQrCreate();

    const requests = fixture.mcpRequests;
    expect(requests.map((r) => r.method)).toEqual(['POST', 'POST', 'POST']);
    const [initialize, initialized, call] = rpcMessages(requests);
    expect(initialize).toEqual({
      jsonrpc: '2.0',
      id: 0,
      method: 'initialize',
      params: {
        protocolVersion: '2025-11-25',
        capabilities: {},
        clientInfo: { name: 'mivo-desktop', version: readBuildSettings().version },
      },
    });
    expect(initialized).toEqual({ jsonrpc: '2.0', method: 'notifications/initialized' });
    expect(call).toEqual({
      jsonrpc: '2.0',
      id: 1,
      method: 'tools/call',
      params: { name: 'auth_qr_create', arguments: {} },
    });
    expect(requests[1].status).toBe(202);
    // The transport did ask for the standing stream, and was answered locally.
    expect(fetcher.calls.map((c) => c.method)).toEqual(['POST', 'POST', 'POST']);
  });

  it('carries the session and version headers once known, and no other header of its own', async () => {
    await service.authQrCreate();
    await service.authQrCreate();

    const [session] = fixture.sessionIds;
    expect(fetcher.calls.map((c) => c.headers)).toEqual([
      { 'content-type': 'application/json', accept: 'application/json, text/event-stream' },
      ...[1, 2, 3].map(() => ({
        'content-type': 'application/json',
        accept: 'application/json, text/event-stream',
        'mcp-session-id': session,
        'mcp-protocol-version': '2025-11-25',
      })),
    ]);
    expect(fixture.mcpRequests.every((r) => r.headers.authorization === undefined)).toBe(true);
  });

  it('sends a later call as one POST with the next id', async () => {
    await service.authQrCreate();
    fixture.clearRequests();
    await service.authQrPoll('scene-1');

    expect(rpcMessages(fixture.mcpRequests)).toEqual([
      { jsonrpc: '2.0', id: 2, method: 'tools/call', params: { name: 'auth_qr_poll', arguments: { scene_id: 'scene-1' } } },
    ]);
  });
});

it('passes tool arguments in order and unchanged', async () => {
  const cases: Array<[() => Promise<unknown>, string, Record<string, unknown>]> = [
    [() => service.authQrPoll({ any: ['json'] }), 'auth_qr_poll', { scene_id: { any: ['json'] } }],
    [() => service.authGoogleStart('g-1'), 'auth_google_start', { session_id: 'g-1' }],
    [() => service.authGooglePoll('g-1'), 'auth_google_poll', { session_id: 'g-1' }],
    [() => service.selectPet('t', 'pet-jelly', 'd'), 'pet_select', { token: 't', pet_id: 'pet-jelly', device_id: 'd' }],
    [() => service.adoptPet('t', 7, 'd'), 'pet_adopt', { token: 't', pet_id: 7, device_id: 'd' }],
    [() => service.subscribePet('t', 'pet-jelly'), 'pet_subscribe', { token: 't', pet_id: 'pet-jelly' }],
    [() => service.interactWithPet('t', 'pet-jelly', 'poke'), 'pet_interact', { token: 't', pet_id: 'pet-jelly', type: 'poke' }],
  ];
  for (const [run, name, args] of cases) {
    fixture.clearRequests();
    await run();
    const call = rpcMessages(fixture.mcpRequests).find((m) => m.method === 'tools/call');
    expect(call?.params).toEqual({ name, arguments: args });
    expect(Object.keys(call?.params.arguments)).toEqual(Object.keys(args));
  }
});

it('accepts a notification answered with 204', async () => {
  fixture.scriptNext('notifications/initialized', { kind: 'http', status: 204 });
  await expect(service.authQrCreate()).resolves.toMatchObject({ scene_id: 'scene-1' });
});

it('refuses an endpoint outside the HTTP scope without retrying or caching, and tries again next time', async () => {
  const outside = 'https://elsewhere.example/mcp';
  await service.setEndpoint(outside);

  const refusal = await failureOf(service.authQrCreate());
  expect(refusal).toBe(`url not allowed on the configured scope: ${outside}`);
  expect(fetcher.calls).toHaveLength(1);

  await failureOf(service.subscribePet('t', 'pet-jelly'));
  expect(fetcher.calls).toHaveLength(2);
  expect(fetcher.calls.every((c) => (c.body as string).includes('"initialize"'))).toBe(true);
  expect(fixture.requests).toHaveLength(0);
});

it('gives no pet state while the service is unreachable', async () => {
  await service.setEndpoint('http://127.0.0.1:9/mcp');
  await expect(service.readPetState()).resolves.toBeNull();
});

it('connects twice when two first calls run at once, and keeps one client', async () => {
  const [a, b] = await Promise.all([service.authQrCreate(), service.authQrCreate()]);
  expect([a.scene_id, b.scene_id].sort()).toEqual(['scene-1', 'scene-2']);
  expect(fixture.sessionIds).toHaveLength(2);
  expect(rpcMessages(fixture.mcpRequests).filter((m) => m.method === 'initialize')).toHaveLength(2);

  fixture.clearRequests();
  await service.authQrCreate();
  expect(rpcMessages(fixture.mcpRequests).map((m) => m.method)).toEqual(['tools/call']);
});
