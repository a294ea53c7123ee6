// Keeping the pet state current: the subscribe and read, and the five-second refresh.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPetStateSync, refreshIntervalMs } from '$lib/petWindow/petStateSync';
import type { PetState } from '$lib/service/records';
import { adopterBinding, cloudBinding, makeFakes, settle, stateOf } from './petWindowFakes';

function setup(overrides: Parameters<typeof makeFakes>[0] = {}) {
  const fakes = makeFakes(overrides);
  const states: (PetState | null)[] = [];
  const sync = createPetStateSync(fakes.deps, (s) => states.push(s));
  return { fakes, states, sync };
}

describe('subscribeAndRead', () => {
  it('does nothing without a binding', async () => {
    const { fakes, states, sync } = setup();
    await sync.subscribeAndRead();
    expect(fakes.names()).toEqual(['loadBinding']);
    expect(states).toEqual([]);
  });

  it.each([
    ['a cloud binding', cloudBinding],
    ['an adoption-mode binding (still at the cloud service)', adopterBinding],
  ])('subscribes and then reads with %s', async (_case, binding) => {
    const { fakes, states, sync } = setup({ binding });
    await sync.subscribeAndRead();
    expect(fakes.log).toEqual([['loadBinding'], ['subscribePet', 'tok-1', 'pet-jelly'], ['readPetState']]);
    expect(states).toEqual([stateOf()]);
  });

  it('clears the state when the read fails', async () => {
    const { states, sync } = setup({ binding: cloudBinding, read: async () => null });
    await sync.subscribeAndRead();
    expect(states).toEqual([null]);
  });

  it('reports a failed subscribe and reads nothing', async () => {
    const { fakes, states, sync } = setup({
      binding: cloudBinding,
      subscribe: async () => {
        throw new Error('Session not found');
      },
    });
    await expect(sync.subscribeAndRead()).resolves.toBeUndefined();
    expect(fakes.log.at(-1)).toEqual(['console.error', '[pet] subscribe/read failed:', new Error('Session not found')]);
    expect(fakes.names()).not.toContain('readPetState');
    expect(states).toEqual([]);
  });
});

describe('the refresh', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('reads every 5000 ms, the first time one interval after the start, and stops when told', async () => {
    const { fakes, states, sync } = setup({ binding: cloudBinding });
    sync.startStatePolling();
    await vi.advanceTimersByTimeAsync(refreshIntervalMs - 1);
    expect(fakes.log).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(fakes.names()).toEqual(['loadBinding', 'readPetState']);
    await vi.advanceTimersByTimeAsync(refreshIntervalMs);
    expect(states).toHaveLength(2);
    // A restart replaces the running timer rather than adding one.
    sync.startStatePolling();
    await vi.advanceTimersByTimeAsync(refreshIntervalMs);
    expect(states).toHaveLength(3);
    sync.stopStatePolling();
    await vi.advanceTimersByTimeAsync(3 * refreshIntervalMs);
    expect(states).toHaveLength(3);
    // It never subscribes.
    expect(fakes.names()).not.toContain('subscribePet');
  });

  it.each([
    ['in adoption mode', adopterBinding],
    ['once the binding is removed', null],
  ])('skips the read %s, leaving the state as it is', async (_case, binding) => {
    const { fakes, states, sync } = setup({ binding });
    await sync.refreshPetState();
    expect(fakes.names()).toEqual(['loadBinding']);
    expect(states).toEqual([]);
  });

  it('keeps the state when a read fails and takes the next one that succeeds', async () => {
    let answer: PetState | null = null;
    const { states, sync } = setup({ binding: cloudBinding, read: async () => answer });
    await sync.refreshPetState();
    expect(states).toEqual([]);
    answer = stateOf({ message: '又来了' });
    await sync.refreshPetState();
    expect(states).toEqual([answer]);
  });

  it('reads the binding afresh on every tick', async () => {
    const { fakes, states, sync } = setup({ binding: cloudBinding });
    sync.startStatePolling();
    await vi.advanceTimersByTimeAsync(refreshIntervalMs);
    fakes.world.binding = adopterBinding;
    await vi.advanceTimersByTimeAsync(refreshIntervalMs);
    fakes.world.binding = cloudBinding;
    await vi.advanceTimersByTimeAsync(refreshIntervalMs);
    sync.stopStatePolling();
    expect(fakes.names().filter((n) => n === 'loadBinding')).toHaveLength(3);
    expect(states).toHaveLength(2);
  });

  it('does not wait for a slow read before the next tick; the last read to finish wins', async () => {
    const pending: ((s: PetState) => void)[] = [];
    const { states, sync } = setup({
      binding: cloudBinding,
      read: () => new Promise<PetState>((resolve) => pending.push(resolve)),
    });
    sync.startStatePolling();
    await vi.advanceTimersByTimeAsync(2 * refreshIntervalMs);
    sync.stopStatePolling();
    expect(pending).toHaveLength(2);
    pending[1](stateOf({ message: 'second' }));
    pending[0](stateOf({ message: 'first' }));
    await settle();
    expect(states.map((s) => s?.message)).toEqual(['second', 'first']);
  });
});
