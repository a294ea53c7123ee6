// The mouse on the pet: a click plays the sound and toggles the panel, a move past 4 px drags the window.
import { describe, expect, it } from 'vitest';
import { createPetMouseDown, type PointerPress, type PointerTarget } from '$lib/petWindow/petPointer';
import { makeFakes, settle } from './petWindowFakes';

type Listener = (event: PointerPress) => void;

/** The page's window object: its listeners, and a way to send it moves and releases. */
class FakeWindow implements PointerTarget {
  readonly listeners = new Map<string, Set<Listener>>();
  addEventListener(type: string, listener: Listener) {
    if (!this.listeners.has(type)) this.listeners.set(type, new Set());
    this.listeners.get(type)!.add(listener);
  }
  removeEventListener(type: string, listener: Listener) {
    this.listeners.get(type)?.delete(listener);
  }
  send(type: 'mousemove' | 'mouseup', screenX: number, screenY: number) {
    for (const l of [...(this.listeners.get(type) ?? [])]) l({ button: 0, screenX, screenY });
  }
  count() {
    return [...this.listeners.values()].reduce((n, s) => n + s.size, 0);
  }
}

function setup(overrides: Parameters<typeof makeFakes>[0] = {}) {
  const fakes = makeFakes({ outerPosition: { x: 881, y: 801 }, outerSize: { width: 320, height: 400 }, ratio: 2, ...overrides });
  const win = new FakeWindow();
  const press = createPetMouseDown(fakes.deps, win);
  return { fakes, win, press };
}

const toggles = (fakes: ReturnType<typeof makeFakes>) =>
  fakes.log.filter((e) => e[0] === 'invoke' && e[1] === 'toggle_pet_panel').map((e) => e[2]);

describe('a press on the pet', () => {
  it.each([
    // the pointer's path after the press at (100, 100), and whether it drags
    ['no move', [], false],
    ['4 px right', [[104, 100]], false],
    ['4 px up and 4 px left', [[96, 96]], false],
    ['5 px right', [[105, 100]], true],
    ['5 px down, after small moves', [[101, 101], [103, 102], [100, 105]], true],
    ['5 px left', [[95, 100]], true],
  ] as [string, [number, number][], boolean][])('%s', async (_case, path, drags) => {
    const { fakes, win, press } = setup();
    press({ button: 0, screenX: 100, screenY: 100 });
    for (const [x, y] of path) win.send('mousemove', x, y);
    const [lastX, lastY] = path.at(-1) ?? [100, 100];
    win.send('mouseup', lastX, lastY);
    await settle();
    if (drags) {
      expect(fakes.names()).toEqual(['prime', 'startDragging']);
    } else {
      expect(fakes.names()).toEqual(['prime', 'play', 'outerPosition', 'outerSize', 'invoke']);
      expect(toggles(fakes)).toEqual([{ petX: 881, petY: 801, petW: 320, petH: 400, scale: 2 }]);
    }
    // Either way the page stops listening.
    expect(win.count()).toBe(0);
  });

  it('starts one drag however far the pointer goes on', async () => {
    const { fakes, win, press } = setup();
    press({ button: 0, screenX: 10, screenY: 10 });
    win.send('mousemove', 30, 30);
    win.send('mousemove', 60, 60);
    win.send('mouseup', 60, 60);
    await settle();
    expect(fakes.names().filter((n) => n === 'startDragging')).toHaveLength(1);
  });

  it.each([1, 2])('ignores button %i: no sound, no listeners, no panel', async (button) => {
    const { fakes, win, press } = setup();
    press({ button, screenX: 100, screenY: 100 });
    win.send('mouseup', 100, 100);
    await settle();
    expect(fakes.log).toEqual([]);
    expect(win.count()).toBe(0);
  });

  it('reports a refused toggle on the console and goes on', async () => {
    const { fakes, win, press } = setup({
      commands: {
        toggle_pet_panel: () => {
          throw 'invalid args `petW` for command `toggle_pet_panel`';
        },
      },
    });
    press({ button: 0, screenX: 0, screenY: 0 });
    win.send('mouseup', 0, 0);
    await settle();
    expect(fakes.log.at(-1)).toEqual([
      'console.error',
      '[pet] toggle_pet_panel error:',
      'invalid args `petW` for command `toggle_pet_panel`',
    ]);
    // The next click works as the first did.
    press({ button: 0, screenX: 0, screenY: 0 });
    win.send('mouseup', 0, 0);
    await settle();
    expect(toggles(fakes)).toHaveLength(2);
  });

  it.each([
    ['the outer position', { outerPosition: new Error('the window has no native window') }],
    ['the outer size', { outerSize: new Error('the window has no native window') }],
  ])('sends no toggle when %s cannot be read, and says nothing', async (_case, overrides) => {
    const { fakes, win, press } = setup(overrides);
    press({ button: 0, screenX: 0, screenY: 0 });
    win.send('mouseup', 0, 0);
    await settle();
    expect(fakes.names()).not.toContain('invoke');
    expect(fakes.names()).not.toContain('console.error');
    // The sound is played before the window is asked.
    expect(fakes.names().slice(0, 2)).toEqual(['prime', 'play']);
  });
});
