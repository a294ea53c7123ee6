// A service that pushes many state notices: the client follows them with one read at a time and one more after
// it, whatever their number, and the page's listener gets the newest state.

import { expect, it, vi } from 'vitest';
import type { HttpFetch } from '$lib/service/nativeFetch';
import type { PetState } from '$lib/service/records';
import { rpcMessages } from '../fixture';
import { loopbackFetch, useServiceFixture } from './serviceHarness';

/**
 * The client's fetch with the replies to state reads held back while the gate is shut, so that a test decides
 * when a read ends; the reply is read whole before it is held, so it holds the state of when it was answered. It
 * counts the reads sent and the reads answered (handed on to the client), and logs both in their order.
 */
function gatedReads(inner: HttpFetch) {
  let open = true;
  let release: () => void = () => undefined;
  let opened = Promise.resolve();
  const gate = {
    sent: 0,
    answered: 0,
    log: [] as Array<'sent' | 'answered'>,
    shut() {
      open = false;
      opened = new Promise((resolve) => (release = resolve));
    },
    open() {
      open = true;
      release();
    },
  };
  const fetcher: HttpFetch = async (url, init) => {
    const isRead = typeof init?.body === 'string' && init.body.includes('"resources/read"');
    if (!isRead) return inner(url, init);
    gate.sent += 1;
    gate.log.push('sent');
    const reply = await inner(url, init);
    const body = await reply.text();
    if (!open) await opened;
    gate.answered += 1;
    gate.log.push('answered');
    return new Response(body, { status: reply.status, headers: reply.headers });
  };
  return { gate, fetcher };
}

let gate: ReturnType<typeof gatedReads>['gate'];

// Every test starts with the client following the pet through a gated fetch, and no request recorded yet.
const { fixture, service } = useServiceFixture({
  async setUp({ fixture, service }) {
    const gated = gatedReads(loopbackFetch());
    gate = gated.gate;
    const { setHttpFetch } = await import('$lib/service/nativeFetch');
    setHttpFetch(gated.fetcher);
    await service.subscribePet('t', 'pet-jelly');
    fixture.clearRequests();
  },
});

const reads = () => rpcMessages(fixture.mcpRequests).filter((m) => m.method === 'resources/read');

function listener() {
  const states: PetState[] = [];
  service.onPetStateChanged((state) => void states.push(state));
  return states;
}

/** A state notice in the answer to a call of its own. */
const notice = () => service.interactWithPet('t', 'pet-jelly', 'poke');

/**
 * Waits until every read sent has been answered and no more can follow, and answers how many were sent. A read
 * asked for begins at most the spacing after the one before it began, so once that has passed twice with every
 * read answered, nothing more is on its way.
 */
async function settledReads(): Promise<number> {
  // A call after them: its answer comes after every answer before it, and any read they set off has been asked for.
  await service.authQrCreate();
  await vi.waitFor(() => expect(gate.answered).toBe(gate.sent));
  await new Promise((resolve) => setTimeout(resolve, 2 * service.noticeReadSpacingMs));
  await vi.waitFor(() => expect(gate.answered).toBe(gate.sent));
  return reads().length;
}

it('follows a burst of notices in separate answers with one read and one more after it', async () => {
  const states = listener();
  gate.shut();
  await Promise.all(Array.from({ length: 40 }, notice));
  await vi.waitFor(() => expect(gate.sent).toBe(1));
  gate.open();
  await vi.waitFor(() => expect(states).toHaveLength(2));
  expect(await settledReads()).toBe(2);
  expect(states).toHaveLength(2);
});

it.each([2000, 20])('follows %i notices ahead of one answer with at most two reads', async (count) => {
  const states = listener();
  fixture.configure({ storm: { burst: { count, target: 'pet_interact' } } });
  await notice();
  await vi.waitFor(() => expect(states.length).toBeGreaterThan(0));
  const sent = await settledReads();
  expect(sent).toBeGreaterThanOrEqual(1);
  expect(sent).toBeLessThanOrEqual(2);
  expect(fixture.world.stormNoticesSent).toBe(count);
});

it('reads exactly once more after a read that notices came during, once it has ended', async () => {
  const states = listener();
  gate.shut();
  await notice();
  await vi.waitFor(() => expect(gate.sent).toBe(1));
  // Two more notices while the read is out: no read of their own while it lasts.
  await notice();
  await notice();
  expect(gate.sent).toBe(1);
  gate.open();
  expect(await settledReads()).toBe(2);
  // The second read was sent only once the first had been answered.
  expect(gate.log).toEqual(['sent', 'answered', 'sent', 'answered']);
  expect(states).toHaveLength(2);
});

it('hands the listener the newest state last', async () => {
  const states = listener();
  gate.shut();
  await notice();
  // The service has answered the first read, with the poked state; the state changes again and is announced
  // while the client still waits for that answer.
  await vi.waitFor(() =>
    expect(fixture.mcpRequests.filter((r) => (r.message as { method?: string })?.method === 'resources/read' && r.status)).toHaveLength(1),
  );
  fixture.world.patchPetState('pet-jelly', { message: '最新的消息', mood: 'sleepy' });
  fixture.scriptNext('auth_qr_create', { kind: 'default', notify: true });
  await service.authQrCreate();
  gate.open();
  await vi.waitFor(() => expect(states).toHaveLength(2));
  expect(states[0]).toMatchObject({ message: '哎呀，被戳了一下！' });
  expect(states[1]).toMatchObject({ message: '最新的消息', mood: 'sleepy' });
});

it('follows later notices after a failed read and after a listener that threw', async () => {
  const states: PetState[] = [];
  let calls = 0;
  service.onPetStateChanged((state) => {
    calls += 1;
    if (calls === 1) throw new Error('listener failed');
    states.push(state);
  });
  fixture.scriptNext('resources/read', { kind: 'rpcError', code: -32603, message: 'read failed' });
  await notice();
  expect(await settledReads()).toBe(1);
  expect(calls).toBe(0);

  await notice();
  await vi.waitFor(() => expect(calls).toBe(1));
  expect(await settledReads()).toBe(2);

  fixture.world.patchPetState('pet-jelly', { message: '还在' });
  fixture.scriptNext('auth_qr_create', { kind: 'default', notify: true });
  await service.authQrCreate();
  await vi.waitFor(() => expect(states).toHaveLength(1));
  expect(states[0]).toMatchObject({ message: '还在' });
});
