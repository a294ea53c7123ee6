// Pushed state updates: a resources-updated notice inside an answer makes the client re-read the pet state and
// hand it to the page's one listener.

import { expect, it } from 'vitest';
import { rpcMessages } from '../fixture';
import { useServiceFixture } from './serviceHarness';
import type { PetState } from '$lib/service/records';

// Every test starts with the client following the pet, and with no request recorded yet.
const { fixture, service } = useServiceFixture({
  async setUp({ fixture, service }) {
    await service.subscribePet('t', 'pet-jelly');
    fixture.clearRequests();
  },
});

const reads = () => rpcMessages(fixture.mcpRequests).filter((m) => m.method === 'resources/read');

/** A listener that remembers what it got, and a promise of the first state. */
function listener() {
  const states: PetState[] = [];
  let first!: (state: PetState) => void;
  const arrived = new Promise<PetState>((resolve) => (first = resolve));
  const callback = (state: PetState) => {
    states.push(state);
    first(state);
  };
  return { states, arrived, callback };
}

it('re-reads the state on a notice inside an answer and calls the listener once', async () => {
  const { states, arrived, callback } = listener();
  service.onPetStateChanged(callback);

  await service.interactWithPet('t', 'pet-jelly', 'poke');
  await expect(arrived).resolves.toMatchObject({ id: 'pet-jelly', mood: 'excited', message: '哎呀，被戳了一下！' });

  await service.authQrCreate();
  expect(reads()).toHaveLength(1);
  expect(states).toHaveLength(1);
  expect(fixture.mcpRequests.some((r) => r.method === 'GET')).toBe(false);
});

it('ignores a notice about another resource, and every notice while no listener is registered', async () => {
  await service.interactWithPet('t', 'pet-jelly', 'poke');
  fixture.scriptNext('pet_select', { kind: 'default', notify: 'pet://someone/else' });
  service.onPetStateChanged(() => undefined);
  await service.selectPet('t', 'pet-jelly', 'd');

  await service.authQrCreate();
  expect(reads()).toHaveLength(0);
});

it('calls only the listener registered last', async () => {
  const earlier = listener();
  const later = listener();
  service.onPetStateChanged(earlier.callback);
  service.onPetStateChanged(later.callback);

  await service.interactWithPet('t', 'pet-jelly', 'poke');
  await later.arrived;
  await service.authQrCreate();
  expect(earlier.states).toHaveLength(0);
  expect(later.states).toHaveLength(1);
});
