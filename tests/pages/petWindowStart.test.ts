// The pet window page's start-up sequence: its order, its failure rules and its teardown.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { petPositionKey, setPetPositionStorage } from '$lib/petWindow/petPosition';
import { refreshIntervalMs } from '$lib/petWindow/petStateSync';
import { startPetWindow } from '$lib/petWindow/petWindowStart';
import { petPlacedEvent } from '$lib/petWindow/placement';
import type { PetState } from '$lib/service/records';
import { useMemoryStorage } from './memoryStorage';
import { bottomCentre, cloudBinding, makeFakes, settle, stateOf } from './petWindowFakes';

const storage = useMemoryStorage(setPetPositionStorage);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function start(overrides: Parameters<typeof makeFakes>[0] = {}) {
  const fakes = makeFakes(overrides);
  const states: (PetState | null)[] = [];
  const run = startPetWindow(fakes.deps, (s) => states.push(s));
  return { fakes, states, run };
}

const reads = (fakes: ReturnType<typeof makeFakes>) => fakes.names().filter((n) => n === 'readPetState').length;

describe('the start-up sequence', () => {
  it('runs its steps in order, placing the window before it asks the service, past the refused background colour', async () => {
    const { fakes, states, run } = start({ binding: cloudBinding });
    await run.started;
    expect(fakes.log).toEqual([
      ['setBackgroundColor', [0, 0, 0, 0]],
      ['onPetStateChanged'],
      ['listen', 'binding-updated'],
      ['listen', petPlacedEvent],
      ['currentMonitor'],
      ['invoke', 'move_pet_window', bottomCentre(1920, 1080, 1)],
      ['listen', 'shell:window-moved'],
      ['loadBinding'],
      ['subscribePet', 'tok-1', 'pet-jelly'],
      ['readPetState'],
    ]);
    expect(states).toEqual([stateOf()]);
    // The refresh starts after the first read: its first tick comes 5 s on.
    await vi.advanceTimersByTimeAsync(refreshIntervalMs);
    expect(reads(fakes)).toBe(2);
    run.teardown();
  });

  it('ends at a failed binding-updated listen: no read, no refresh, no placement, no saving', async () => {
    const { fakes, run } = start({ binding: cloudBinding, listenFails: true });
    await run.started;
    await vi.advanceTimersByTimeAsync(3 * refreshIntervalMs);
    expect(fakes.names()).toEqual(['setBackgroundColor', 'onPetStateChanged', 'listen']);
  });

  it('does without the window-moved listener after a failed monitor query, and still follows the service', async () => {
    const { fakes, states, run } = start({ binding: cloudBinding, monitor: new Error('the window has no native window') });
    await run.started;
    expect(fakes.names().slice(4)).toEqual(['currentMonitor', 'loadBinding', 'subscribePet', 'readPetState']);
    expect(fakes.listeners.has('shell:window-moved')).toBe(false);
    expect(states).toEqual([stateOf()]);
    await vi.advanceTimersByTimeAsync(refreshIntervalMs);
    expect(reads(fakes)).toBe(2);
    run.teardown();
  });

  it('places the window without a binding too, and a failed subscribe does not stop it', async () => {
    const subscribeFails = start({
      binding: cloudBinding,
      subscribe: async () => {
        throw new Error('boom');
      },
    });
    await subscribeFails.run.started;
    expect(subscribeFails.fakes.names().slice(4)).toEqual([
      'currentMonitor',
      'invoke',
      'listen',
      'loadBinding',
      'subscribePet',
      'console.error',
    ]);
    subscribeFails.run.teardown();

    const unbound = start();
    await unbound.run.started;
    expect(unbound.fakes.names()).toEqual([
      'setBackgroundColor',
      'onPetStateChanged',
      'listen',
      'listen',
      'currentMonitor',
      'invoke',
      'listen',
      'loadBinding',
    ]);
    unbound.run.teardown();
  });

  it('places the window and saves its moves while the first subscribe has not answered', async () => {
    let answerSubscribe: () => void = () => {};
    const { fakes, states, run } = start({
      binding: cloudBinding,
      outerPosition: { x: 640, y: 300 },
      subscribe: () => new Promise<void>((resolve) => (answerSubscribe = resolve)),
    });
    await settle();
    expect(fakes.log).toContainEqual(['invoke', 'move_pet_window', bottomCentre(1920, 1080, 1)]);
    expect(fakes.names().at(-1)).toBe('subscribePet');
    // A drag while the service is silent is remembered.
    fakes.fire('shell:window-moved');
    await settle();
    expect(storage.items.get(petPositionKey)).toBe('{"x":640,"y":300}');
    answerSubscribe();
    await run.started;
    expect(states).toEqual([stateOf()]);
    run.teardown();
  });

  it('saves the window’s own outer position on every move of any window', async () => {
    const { fakes, run } = start({ outerPosition: { x: 12, y: -3 } });
    await run.started;
    fakes.fire('shell:window-moved');
    await settle();
    expect(storage.items.get(petPositionKey)).toBe('{"x":12,"y":-3}');
    // A failed position query saves nothing for that move.
    fakes.world.outerPosition = new Error('the window has no native window');
    fakes.fire('shell:window-moved');
    await settle();
    expect(storage.items.get(petPositionKey)).toBe('{"x":12,"y":-3}');
    fakes.world.outerPosition = { x: 500, y: 40 };
    fakes.fire('shell:window-moved');
    await settle();
    expect(storage.items.get(petPositionKey)).toBe('{"x":500,"y":40}');
    run.teardown();
  });

  it('keeps the place the native side announces when it moves the window onto a monitor', async () => {
    // The announcement can come during the start's own move, so the page listens before it moves.
    const { fakes, run } = start({
      commands: { move_pet_window: () => fakes.fire(petPlacedEvent, { x: 1120, y: 568 }) },
    });
    await run.started;
    expect(storage.items.get(petPositionKey)).toBe('{"x":1120,"y":568}');
    fakes.fire(petPlacedEvent, { x: 0, y: 30 });
    expect(storage.items.get(petPositionKey)).toBe('{"x":0,"y":30}');
    // A payload that is no place changes nothing.
    for (const payload of [null, undefined, { x: '1', y: 2 }, { x: 1.5, y: 2 }, [1, 2]]) fakes.fire(petPlacedEvent, payload);
    expect(storage.items.get(petPositionKey)).toBe('{"x":0,"y":30}');
    run.teardown();
  });

  it('subscribes and reads again on each binding-updated, and takes pushed states', async () => {
    const { fakes, states, run } = start();
    await run.started;
    expect(states).toEqual([]);
    fakes.world.binding = cloudBinding;
    fakes.fire('binding-updated');
    await settle();
    expect(fakes.names().filter((n) => n === 'subscribePet')).toHaveLength(1);
    expect(states).toEqual([stateOf()]);
    const pushed = stateOf({ activity: 'walk', mood: 'excited', message: '哎呀，被戳了一下！' });
    fakes.pushState(pushed);
    expect(states.at(-1)).toEqual(pushed);
    run.teardown();
  });

  it('stops the refresh and releases the binding-updated listener on teardown, keeping the move listener', async () => {
    const { fakes, run } = start({ binding: cloudBinding });
    await run.started;
    run.teardown();
    expect(fakes.log.slice(-3)).toEqual([
      ['release', 'binding-updated'],
      ['release', 'storage:mivo_binding'],
      ['release', petPlacedEvent],
    ]);
    await vi.advanceTimersByTimeAsync(3 * refreshIntervalMs);
    expect(reads(fakes)).toBe(1);
    expect(fakes.listeners.get('binding-updated')).toEqual([]);
    expect(fakes.listeners.get('shell:window-moved')).toHaveLength(1);
  });

  it('starts no refresh when torn down during start-up', async () => {
    let finishRead: (s: PetState | null) => void = () => {};
    const { fakes, run } = start({ binding: cloudBinding, read: () => new Promise((r) => (finishRead = r)) });
    await settle();
    run.teardown();
    finishRead(stateOf());
    await run.started;
    await vi.advanceTimersByTimeAsync(3 * refreshIntervalMs);
    expect(reads(fakes)).toBe(1);
  });
});

describe('a binding-updated that overtakes its binding', () => {
  const subscribes = (fakes: ReturnType<typeof makeFakes>) => fakes.names().filter((n) => n === 'subscribePet').length;

  it('reads again once when the announced binding arrives in this window’s storage shortly after', async () => {
    const { fakes, states, run } = start();
    await run.started;
    // The event comes first and finds no binding yet.
    fakes.fire('binding-updated');
    await settle();
    expect(subscribes(fakes)).toBe(0);
    await vi.advanceTimersByTimeAsync(60);
    fakes.world.binding = cloudBinding;
    fakes.fire('storage:mivo_binding');
    await settle();
    expect(subscribes(fakes)).toBe(1);
    expect(states).toEqual([stateOf()]);
    // Later writes of the binding (a refreshed state, adoption mode) announce nothing.
    fakes.fire('storage:mivo_binding');
    await settle();
    expect(subscribes(fakes)).toBe(1);
    run.teardown();
    expect(fakes.listeners.get('storage:mivo_binding')).toEqual([]);
  });

  it('does not read on a binding write without an event, nor long after the event', async () => {
    const { fakes, run } = start({ binding: cloudBinding });
    await run.started;
    expect(subscribes(fakes)).toBe(1);
    fakes.fire('storage:mivo_binding');
    await settle();
    expect(subscribes(fakes)).toBe(1);
    fakes.fire('binding-updated');
    await settle();
    expect(subscribes(fakes)).toBe(2);
    await vi.advanceTimersByTimeAsync(2500);
    fakes.fire('storage:mivo_binding');
    await settle();
    expect(subscribes(fakes)).toBe(2);
    run.teardown();
  });
});
