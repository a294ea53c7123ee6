// Where the panel opens beside the pet, as the X server reports the panel's
// outer rectangle, on a small desktop and on a large one: kept on the screen,
// clear of the pet, and the window manager must not move it to a place of its
// own choosing at any opening.

import { describe, expect, it } from 'vitest';

import { outerRect, useDesktop, useDrivenApp, waitFor, windowInfo, type Desktop, type DrivenApp } from './harness';

interface Pet {
  petX: number;
  petY: number;
  petW: number;
  petH: number;
  scale: number;
}
type PanelRect = [x: number, y: number, width: number, height: number];

// The toggle's pet rectangles and page scales, each opening kept on the screen.
const PETS: Pet[] = [
  { petX: 100, petY: 600, petW: 160, petH: 200, scale: 1 },
  { petX: 100, petY: 300, petW: 160, petH: 200, scale: 1 },
  { petX: 100, petY: 528, petW: 160, petH: 200, scale: 1 },
  { petX: 100, petY: 527, petW: 160, petH: 200, scale: 1 },
  { petX: 1000, petY: 800, petW: 200, petH: 250, scale: 1.25 },
  { petX: 500, petY: 700, petW: 176, petH: 220, scale: 1.1 },
  { petX: 300, petY: 900, petW: 280, petH: 350, scale: 1.75 },
];

async function openAndClose(desktop: Desktop, driven: DrivenApp, pet: Pet): Promise<PanelRect> {
  const panel = driven.windows.panel;
  expect(await driven.pages.invoke('pet', 'toggle_pet_panel', pet)).toEqual({ ok: true, value: null });
  // Settled: shown, and the same rectangle twice in a row, so a late move by
  // the window manager is not missed.
  let last = '';
  const rect = await waitFor(`the panel shown for ${JSON.stringify(pet)}`, async () => {
    const r = await outerRect(desktop, panel);
    const seen = r?.viewable ? JSON.stringify([r.x, r.y, r.width, r.height]) : 'hidden';
    const settled = seen !== 'hidden' && seen === last;
    last = seen;
    if (settled) return JSON.parse(seen) as PanelRect;
    throw new Error(`the panel is ${seen}`);
  });
  expect(await driven.pages.invoke('pet', 'toggle_pet_panel', pet)).toEqual({ ok: true, value: null });
  await waitFor('the panel hidden', async () => (await windowInfo(desktop, panel))?.viewable === false);
  return rect;
}

// The panel's outer rectangle (physical pixels) for each of PETS. Centred over the pet, above it when it fits
// there, else below it: on the small screen no panel reaches left of 0 or lies below the bottom edge, one that
// fits neither above nor below stands right of the pet, centred on it as far as the screen lets it, and one taller
// than the screen keeps its title bar at the top; the openings inside the large screen stay as computed.
const SMALL_DESKTOP_OPENINGS: PanelRect[] = [
  [0, 72, 380, 520],
  [268, 140, 380, 520],
  [0, 0, 380, 520],
  [268, 280, 380, 520],
  [805, 140, 475, 650],
  [379, 120, 418, 572],
  [594, 0, 665, 910],
];

// The large desktop runs at GDK's scale 2, where odd physical positions must survive GTK's logical pixels. GTK
// sizes a window there in whole logical pixels, so an odd width or height comes out one physical pixel smaller.
const SCALE_2_OPENINGS: PanelRect[] = [
  [0, 72, 380, 520],
  [0, 508, 380, 520],
  [0, 0, 380, 520],
  [0, 735, 380, 520],
  [863, 140, 474, 650],
  [379, 120, 418, 572],
  [594, 620, 664, 910],
];

for (const [width, height, gdkScale, openings] of [
  [1280, 800, 1, SMALL_DESKTOP_OPENINGS],
  [2560, 1600, 2, SCALE_2_OPENINGS],
] as const) {
  describe(`on a ${width} x ${height} desktop at scale ${gdkScale}`, () => {
    const desktop = useDesktop(`panel-place-${width}`, { width, height });
    const driven = useDrivenApp(desktop, { env: { GDK_SCALE: String(gdkScale) } });

    it('opens the panel at the computed place and size at every opening', async () => {
      const seen: [Pet, PanelRect][] = [];
      for (const pet of PETS) seen.push([pet, await openAndClose(desktop, driven, pet)]);
      expect(seen).toEqual(PETS.map((pet, i) => [pet, openings[i]]));
      // None lies over the pet that it was opened from.
      for (const [pet, [x, y, w, h]] of seen) {
        const apart = x + w <= pet.petX || pet.petX + pet.petW <= x || y + h <= pet.petY || pet.petY + pet.petH <= y;
        expect(apart, `the panel at ${[x, y, w, h].join(', ')} beside ${JSON.stringify(pet)}`).toBe(true);
      }
    });
  });
}
