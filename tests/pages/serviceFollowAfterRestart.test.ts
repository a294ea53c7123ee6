// A session opened in place of a lost one follows the bound pet again: after the pet service restarts, the
// client subscribes to the bound pet on its new session before it reads, once per new session.

import { expect, it } from 'vitest';
import { rpcMessages } from '../fixture';
import { MemoryStorage } from './memoryStorage';
import { useServiceFixture } from './serviceHarness';

/** The values of the web storage that the client's binding store reads. */
let stored: Map<string, string>;

const binding = { token: 'tok-1', active_pet_id: 'pet-jelly', active_pet: { id: 'pet-jelly', name: '米沃', appearance: {} } };

const { fixture, service } = useServiceFixture({
  async setUp() {
    // The fresh module copy reads the binding through its own copy of the store.
    const store = await import('$lib/service/bindingStore');
    const storage = new MemoryStorage();
    stored = storage.items;
    store.setBindingStorage(storage);
  },
});

const sent = () =>
  rpcMessages(fixture.mcpRequests).map((m) => (m.method === 'tools/call' ? `${m.method} ${m.params.name}` : m.method));

async function boundAndFollowing(): Promise<void> {
  stored.set('mivo_binding', JSON.stringify(binding));
  await service.subscribePet(binding.token, binding.active_pet_id);
  expect((await service.readPetState())?.id).toBe('pet-jelly');
}

it.each(['sessionNotFound', 'bare404'] as const)(
  'subscribes the bound pet on the new session after a restart that answers the old one with %s, and reads its state again',
  async (unknownSession) => {
    await boundAndFollowing();
    fixture.configure({ unknownSession });
    await fixture.restart();
    fixture.world.patchPetState('pet-jelly', { message: '我回来啦' });
    fixture.clearRequests();

    expect((await service.readPetState())?.message).toBe('我回来啦');
    expect(sent()).toEqual([
      'resources/read',
      'initialize',
      'notifications/initialized',
      'tools/call pet_subscribe',
      'resources/read',
    ]);
    expect(rpcMessages(fixture.mcpRequests)[3].params.arguments).toEqual({ token: 'tok-1', pet_id: 'pet-jelly' });

    // The new session stays: later reads neither reconnect nor subscribe again.
    fixture.clearRequests();
    for (let n = 0; n < 3; n += 1) expect(await service.readPetState()).not.toBeNull();
    expect(sent()).toEqual(['resources/read', 'resources/read', 'resources/read']);
    expect(fixture.sessionIds).toHaveLength(1);
  },
);

it('follows the pet again on a session whose service forgot what it followed', async () => {
  await boundAndFollowing();
  // The sessions stay, what they follow does not: the read fails with a text that names the session.
  fixture.world.forgetFollowing();
  fixture.clearRequests();

  expect(await service.readPetState()).not.toBeNull();
  expect(sent()).toEqual([
    'resources/read',
    'initialize',
    'notifications/initialized',
    'tools/call pet_subscribe',
    'resources/read',
  ]);
  fixture.clearRequests();
  expect(await service.readPetState()).not.toBeNull();
  expect(sent()).toEqual(['resources/read']);
});

it('sends one subscribe when the operation on the new session is the subscribe itself', async () => {
  await boundAndFollowing();
  await fixture.restart();
  fixture.clearRequests();

  await service.subscribePet(binding.token, binding.active_pet_id);
  expect(sent()).toEqual(['tools/call pet_subscribe', 'initialize', 'notifications/initialized', 'tools/call pet_subscribe']);
});

it('subscribes nothing without a binding, and a failed subscribe leaves the read to fail on its own', async () => {
  await boundAndFollowing();
  stored.clear();
  await fixture.restart();
  fixture.clearRequests();
  expect(await service.readPetState()).toBeNull();
  expect(sent().filter((m) => m?.startsWith('tools/call'))).toEqual([]);

  stored.set('mivo_binding', JSON.stringify({ ...binding, active_pet_id: 'no-such-pet' }));
  await fixture.restart();
  fixture.clearRequests();
  expect(await service.readPetState()).toBeNull();
  expect(sent()).toEqual([
    'resources/read',
    'initialize',
    'notifications/initialized',
    'tools/call pet_subscribe',
    'resources/read',
  ]);
});

it('subscribes the bound pet on the first session after a failed connect', async () => {
  stored.set('mivo_binding', JSON.stringify(binding));
  fixture.scriptNext('initialize', { kind: 'http', status: 503, contentType: 'text/plain', body: 'starting' });
  expect(await service.readPetState()).toBeNull();
  fixture.clearRequests();

  expect(await service.readPetState()).not.toBeNull();
  expect(sent()).toEqual(['initialize', 'notifications/initialized', 'tools/call pet_subscribe', 'resources/read']);
});
