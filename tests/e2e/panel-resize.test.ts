// The undecorated panel resized with the real pointer at its edges and
// corners, while presses just inside the edges still reach its page.

import { beforeEach, describe, expect, it } from 'vitest';

import {
  click,
  dragPointer,
  useDesktop,
  useDrivenApp,
  waitFor,
  waitForWindowState,
  windowInfo,
  type WindowInfo,
} from './harness';

// Opens the panel at (290, 72), 380 x 520.
const PET = { petX: 400, petY: 600, petW: 160, petH: 200, scale: 1 };
const PANEL = { x: 290, y: 72, width: 380, height: 520 };

const desktop = useDesktop('panel-resize');
const driven = useDrivenApp(desktop);

describe('the panel', () => {
  // Every case starts from a freshly opened panel: each opening puts it back
  // at its computed place and size.
  beforeEach(async () => {
    if ((await windowInfo(desktop, driven.windows.panel))?.viewable) {
      await driven.pages.invokeOk('pet', 'toggle_pet_panel', PET);
      await waitForWindowState(desktop, driven.windows.panel, 'the panel hidden', (w) => !w?.viewable);
    }
    await driven.pages.invokeOk('pet', 'toggle_pet_panel', PET);
    await waitForWindowState(
      desktop,
      driven.windows.panel,
      'the panel open at its place',
      (w) => !!w?.viewable && w.x === PANEL.x && w.y === PANEL.y && w.width === PANEL.width && w.height === PANEL.height,
    );
  });

  const right = PANEL.x + PANEL.width;
  const bottom = PANEL.y + PANEL.height;
  const midX = PANEL.x + PANEL.width / 2;
  const midY = PANEL.y + PANEL.height / 2;
  it.each<[string, [number, number], [number, number], Omit<WindowInfo, 'id' | 'viewable' | 'overrideRedirect'>]>([
    ['right edge', [right - 2, midY], [60, 0], { ...PANEL, width: 440 }],
    ['left edge', [PANEL.x + 1, midY], [-50, 0], { ...PANEL, x: 240, width: 430 }],
    ['bottom edge', [midX, bottom - 2], [0, 40], { ...PANEL, height: 560 }],
    ['top edge', [midX, PANEL.y + 1], [0, -30], { ...PANEL, y: 42, height: 550 }],
    ['bottom-right corner', [right - 3, bottom - 3], [50, 40], { ...PANEL, width: 430, height: 560 }],
    ['top-left corner', [PANEL.x + 3, PANEL.y + 3], [-50, -30], { x: 240, y: 42, width: 430, height: 550 }],
  ])('resizes from its %s', async (_name, from, by, expected) => {
    // The press on the edge hands the resize to the window manager; the
    // button goes up once the window has followed the pointer.
    const start = { x: from[0], y: from[1] };
    const drag = await dragPointer(desktop, start, { x: start.x + by[0], y: start.y + by[1] }, {
      window: driven.windows.panel,
      until: (w) => w.x === expected.x && w.y === expected.y && w.width === expected.width && w.height === expected.height,
    });
    expect(drag.handOver).toEqual(start);
    // The release ends the resize where it was.
    await waitForWindowState(
      desktop,
      driven.windows.panel,
      `the panel resized to ${JSON.stringify(expected)}`,
      (w) => !!w && w.x === expected.x && w.y === expected.y && w.width === expected.width && w.height === expected.height,
    );
  });

  it('leaves presses just inside its edges to the page', async () => {
    await driven.pages.exec(
      'panel',
      `window.__presses = [];
       document.addEventListener('mousedown', (e) => window.__presses.push([e.clientX, e.clientY]), true);`,
    );
    const inside: [number, number][] = [
      [right - 8, midY],
      [PANEL.x + 8, midY],
      [midX, bottom - 8],
      [midX, PANEL.y + 8],
      [right - 14, bottom - 14],
    ];
    for (const [x, y] of inside) await click(desktop, x, y);
    await waitFor('the page to see every press', async () => {
      const presses = await driven.pages.exec<[number, number][]>('panel', 'return window.__presses;');
      if (presses.length === inside.length) return true;
      throw new Error(`presses seen: ${JSON.stringify(presses)}`);
    });
    expect(await driven.pages.exec('panel', 'return window.__presses;')).toEqual(
      inside.map(([x, y]) => [x - PANEL.x, y - PANEL.y]),
    );
    // And the panel kept its size.
    expect(await windowInfo(desktop, driven.windows.panel)).toMatchObject(PANEL);
  });
});
