// Where the pet window goes at start: the saved place (the native side keeps it on a monitor), else bottom-centre
// of its monitor; a saved value that is no place is reported and gives way to the first place.
import { describe, expect, it } from 'vitest';
import { loadPetPosition, petPositionKey, savePetPosition, setPetPositionStorage } from '$lib/petWindow/petPosition';
import { defaultPetPosition, keepAnnouncedPlace, placePetWindow, savedPlaceIgnoredText } from '$lib/petWindow/placement';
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
    ['an empty saved object', '{}', [1920, 1080], 1, [bottomCentre(1920, 1080, 1)]],
    ['a saved x that is a string', '{"x":"10","y":5}', [1920, 1080], 1, [bottomCentre(1920, 1080, 1)]],
    ['a saved JSON null', 'null', [1920, 1080], 1, [bottomCentre(1920, 1080, 1)]],
    ['a saved text that is not JSON', '{x:1', [1920, 1080], 1, [bottomCentre(1920, 1080, 1)]],
  ])('%s', async (_case, saved, [w, h], ratio, expected) => {
    if (saved !== undefined) storage.items.set(petPositionKey, saved);
    const fakes = makeFakes({ monitor: monitorOf(w, h), ratio, commands: { move_pet_window: strictMove } });
    await expect(placePetWindow(fakes.deps.shell)).resolves.toBeUndefined();
    // JSON drops the missing members, as the bridge to the native side does.
    expect(moves(fakes).map((a) => JSON.parse(JSON.stringify(a)))).toEqual(expected);
    // A saved value is used without asking for the monitor.
    expect(fakes.names().includes('currentMonitor')).toBe(saved !== '{"x":-500,"y":3000}');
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

describe('a saved place far off or at the limits', () => {
  it.each([
    // stored text, the move sent (the native side then keeps the window on a monitor)
    ['{"x":5000,"y":5000}', { x: 5000, y: 5000 }],
    ['{"x":-5000,"y":-5000}', { x: -5000, y: -5000 }],
    ['{"x":2147483647,"y":-2147483648}', { x: 2147483647, y: -2147483648 }],
    // Beyond 32 bits a place saturates at the limit instead of wrapping around.
    ['{"x":2147483648,"y":-2147483649}', { x: 2147483647, y: -2147483648 }],
    ['{"x":9007199254740991,"y":-9007199254740991}', { x: 2147483647, y: -2147483648 }],
    ['{"x":12,"y":34,"extra":"kept"}', { x: 12, y: 34 }],
  ])('%s', async (saved, move) => {
    storage.items.set(petPositionKey, saved);
    const fakes = makeFakes({ commands: { move_pet_window: strictMove } });
    await placePetWindow(fakes.deps.shell, fakes.deps.logError);
    expect(moves(fakes)).toEqual([move]);
    expect(fakes.names()).not.toContain('console.error');
    expect(storage.items.get(petPositionKey)).toBe(saved);
  });
});

describe('a saved value that is no place', () => {
  it.each([
    ['not JSON', '{x:1'],
    ['NaN, which JSON has not', '{"x":NaN,"y":0}'],
    ['JSON null', 'null'],
    ['a number', '42'],
    ['a string', '"560,520"'],
    ['an array', '[1,2]'],
    ['an empty object', '{}'],
    ['no y', '{"x":5}'],
    ['a string x', '{"x":"10","y":5}'],
    ['a null y', '{"x":10,"y":null}'],
    ['a boolean x', '{"x":true,"y":5}'],
    ['a fraction', '{"x":1.5,"y":2}'],
    ['a number too large to be exact', '{"x":1e20,"y":0}'],
    ['a number too large for a double (read as Infinity)', '{"x":1e999,"y":0}'],
    ['a nested place', '{"x":{"x":1},"y":2}'],
  ])('%s: reported, removed, and the pet starts at its first place, nothing else lost', async (_case, saved) => {
    storage.items.set(petPositionKey, saved);
    storage.items.set('mivo_binding', '{"token":"t"}');
    storage.items.set('mivo_chat_p1', '[{"role":"user","text":"hi"}]');
    const fakes = makeFakes({ monitor: monitorOf(1280, 800), commands: { move_pet_window: strictMove } });
    await placePetWindow(fakes.deps.shell, fakes.deps.logError);
    expect(moves(fakes)).toEqual([bottomCentre(1280, 800, 1)]);
    const reports = fakes.log.filter((e) => e[0] === 'console.error');
    expect(reports).toHaveLength(1);
    expect(reports[0][1]).toBe(savedPlaceIgnoredText);
    expect(String(reports[0][2])).toContain(saved);
    expect(storage.items.has(petPositionKey)).toBe(false);
    expect(storage.items.get('mivo_binding')).toBe('{"token":"t"}');
    expect(storage.items.get('mivo_chat_p1')).toBe('[{"role":"user","text":"hi"}]');
  });

  it('is shown cut short in the report when it is long', async () => {
    const saved = JSON.stringify({ x: 'a'.repeat(100_000), y: 1 });
    storage.items.set(petPositionKey, saved);
    const fakes = makeFakes();
    await placePetWindow(fakes.deps.shell, fakes.deps.logError);
    const [, , why] = fakes.log.find((e) => e[0] === 'console.error')!;
    expect(String(why).length).toBeLessThan(300);
    expect(String(why)).toContain(`(${saved.length} characters)`);
  });
});

describe('a place the native side announces', () => {
  it('is saved when it is a place, and passed over otherwise', () => {
    keepAnnouncedPlace({ x: 1120, y: 568 });
    expect(storage.items.get(petPositionKey)).toBe('{"x":1120,"y":568}');
    for (const payload of [null, undefined, 'x', { x: 1 }, { x: Number.NaN, y: 1 }, { x: 1, y: 1e20 }]) {
      keepAnnouncedPlace(payload);
    }
    expect(storage.items.get(petPositionKey)).toBe('{"x":1120,"y":568}');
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
