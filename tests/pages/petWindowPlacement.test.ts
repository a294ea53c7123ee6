// Where the pet window goes at start: the saved place as it is, else bottom-centre of its monitor.
import { describe, expect, it } from 'vitest';
import { loadPetPosition, petPositionKey, savePetPosition, setPetPositionStorage } from '$lib/petWindow/petPosition';
import { defaultPetPosition, placePetWindow } from '$lib/petWindow/placement';
import { useMemoryStorage } from './memoryStorage';
import { bottomCentre, makeFakes, monitorOf, petSize } from './petWindowFakes';

const storage = useMemoryStorage(setPetPositionStorage);

// The move command refuses what is not a pair of integers, as the native side does.
const strictMove = (args: Record<string, unknown>) => {
  if (!Number.isInteger(args.x) || !Number.isInteger(args.y)) throw 'invalid args `x` for command `move_pet_window`';
  return null;
};

const moves = (fakes: ReturnType<typeof makeFakes>) =>
  fakes.log.filter((e) => e[0] === 'invoke' && e[1] === 'move_pet_window').map((e) => e[2]);

describe('placePetWindow', () => {
  it.each([
    // stored text (undefined: none), monitor, ratio, the moves sent
    ['nothing saved, 1920 x 1080 at ratio 1', undefined, [1920, 1080], 1, [bottomCentre(1920, 1080, 1)]],
    ['nothing saved, 2880 x 1620 at ratio 1.5', undefined, [2880, 1620], 1.5, [bottomCentre(2880, 1620, 1.5)]],
    ['nothing saved, 1280 x 800 at ratio 2', undefined, [1280, 800], 2, [bottomCentre(1280, 800, 2)]],
    ['a saved place far off the screen', '{"x":-500,"y":3000}', [1920, 1080], 1, [{ x: -500, y: 3000 }]],
    ['an empty saved object', '{}', [1920, 1080], 1, [{}]],
    ['a saved x that is a string', '{"x":"10","y":5}', [1920, 1080], 1, [{ x: '10', y: 5 }]],
    ['a saved JSON null', 'null', [1920, 1080], 1, [bottomCentre(1920, 1080, 1)]],
    ['a saved text that is not JSON', '{x:1', [1920, 1080], 1, [bottomCentre(1920, 1080, 1)]],
  ])('%s', async (_case, saved, [w, h], ratio, expected) => {
    if (saved !== undefined) storage.items.set(petPositionKey, saved);
    const fakes = makeFakes({ monitor: monitorOf(w, h), ratio, commands: { move_pet_window: strictMove } });
    await expect(placePetWindow(fakes.deps.shell)).resolves.toBeUndefined();
    // JSON drops the missing members, as the bridge to the native side does.
    expect(moves(fakes).map((a) => JSON.parse(JSON.stringify(a)))).toEqual(expected);
    // A saved value is used without asking for the monitor.
    expect(fakes.names().includes('currentMonitor')).toBe(saved === undefined || saved === 'null' || saved === '{x:1');
  });

  it('does nothing without a monitor, and ignores a refused default move', async () => {
    const none = makeFakes({ monitor: null });
    await placePetWindow(none.deps.shell);
    expect(moves(none)).toEqual([]);
    const refused = makeFakes({ commands: { move_pet_window: () => { throw 'no'; } } });
    await expect(placePetWindow(refused.deps.shell)).resolves.toBeUndefined();
    expect(moves(refused)).toEqual([bottomCentre(1920, 1080, 1)]);
  });

  it('rejects when the monitor query fails', async () => {
    const fakes = makeFakes({ monitor: new Error('the window has no native window') });
    await expect(placePetWindow(fakes.deps.shell)).rejects.toBe('the window has no native window');
    expect(moves(fakes)).toEqual([]);
  });

  it('measures from the screen origin, rounding halves upward', () => {
    // Each monitor leaves an odd number of pixels beside the window: half of it is a half pixel.
    const { width, height } = petSize;
    expect(defaultPetPosition(width + 1761, height + 880, 1)).toEqual({ x: 881, y: 800 });
    expect(defaultPetPosition(2 * width + 1041, 2 * height + 560, 2)).toEqual({ x: 521, y: 400 });
    // A monitor smaller than the window puts it partly off the screen, as the formula says.
    expect(defaultPetPosition(width - 61, height, 1)).toEqual({ x: -30, y: -80 });
  });
});

describe('the saved position', () => {
  it('is written as compact JSON, x first, and read back unchanged', () => {
    savePetPosition(1320, -7);
    expect(storage.items.get(petPositionKey)).toBe('{"x":1320,"y":-7}');
    expect(loadPetPosition()).toEqual({ x: 1320, y: -7 });
  });

  it('gives nothing when absent or unreadable, and any JSON value unvalidated', () => {
    expect(loadPetPosition()).toBeNull();
    storage.items.set(petPositionKey, '[1,2]');
    expect(loadPetPosition()).toEqual([1, 2]);
    storage.failing = true;
    expect(loadPetPosition()).toBeNull();
    // A refused write keeps the old value and does not throw.
    expect(() => savePetPosition(1, 2)).not.toThrow();
    storage.failing = false;
    expect(storage.items.get(petPositionKey)).toBe('[1,2]');
  });
});
