// The pet on the desktop, as a user meets it: placed bottom-centre at the first
// start, drawn and swimming on the transparent window, dragged with the real
// pointer to a place that a restart keeps, and clicked to open and close the
// panel beside it with the bubble sound.

import { beforeAll, describe, expect, it } from 'vitest';

import {
  click,
  dragPointer,
  mouseDown,
  mouseUp,
  movePointer,
  near,
  rgb,
  screenshot,
  stays,
  useDesktop,
  useDrivenApp,
  waitFor,
  waitForWindowState,
  windowInfo,
  type Desktop,
  type DrivenApp,
  type WindowInfo,
} from './harness';

const DESKTOP_COLOUR = '#3366cc';

async function infoOf(desktop: Desktop, id: string): Promise<WindowInfo> {
  const info = await windowInfo(desktop, id);
  if (!info) throw new Error(`window ${id} is gone`);
  return info;
}

/** The page's own saved place, as the page stored it. */
const savedPlace = (driven: DrivenApp) => driven.pages.exec<string | null>('pet', `return localStorage.getItem('mivo_pos');`);

describe.each([
  // display scale, where the window must go on the 1280 x 800 screen: centred on
  // the full width, its bottom 80 logical pixels above the screen's bottom
  [1, { x: 560, y: 520, width: 160, height: 200 }],
  [2, { x: 480, y: 240, width: 320, height: 400 }],
])('the first start at display scale %i', (scale, place) => {
  const desktop = useDesktop(`pet-window-scale${scale}`, { rootColor: DESKTOP_COLOUR });
  const driven = useDrivenApp(desktop, { env: { GDK_SCALE: String(scale) } });

  it('puts the window bottom-centre of the screen', async () => {
    await waitForWindowState(desktop, driven.windows.pet, `the pet window at ${JSON.stringify(place)}`, (w) =>
      !!w && w.x === place.x && w.y === place.y && w.width === place.width && w.height === place.height,
    );
    expect(await driven.pages.exec('pet', 'return window.devicePixelRatio')).toBe(scale);
  });

  it('draws the swimming jellyfish with the desktop showing through around it', async () => {
    const pet = await infoOf(desktop, driven.windows.pet);
    const desk = rgb(DESKTOP_COLOUR);
    const inside = async () => (await screenshot(desktop)).region(pet.x, pet.y, pet.width, pet.height);
    const first = await waitFor('the jellyfish on the screen', async () => {
      const pixels = await inside();
      const painted = pixels.filter((p) => !near(p, desk, 6)).length;
      // The bell, halo and tentacles cover a good part of the window, not all of it.
      if (painted > pixels.length / 8 && painted < pixels.length * 0.9) return pixels;
      throw new Error(`${painted} of ${pixels.length} pixels differ from the desktop`);
    });
    // It swims: a later frame differs from the first in many pixels.
    await waitFor('the jellyfish to move', async () => {
      const later = await inside();
      const changed = first.filter((p, i) => !near(p, later[i], 0)).length;
      if (changed > 200) return true;
      throw new Error(`${changed} pixels changed`);
    });
    // The window's corners show the desktop: nothing painted there, no black.
    const shot = await screenshot(desktop);
    const s = scale;
    for (const [x, y] of [
      [pet.x + s, pet.y + pet.height - 2 * s],
      [pet.x + pet.width - 2 * s, pet.y + pet.height - 2 * s],
      [pet.x + s, pet.y + s],
      [pet.x + pet.width - 2 * s, pet.y + s],
    ]) {
      expect(shot.pixel(x, y), `the pixel at (${x}, ${y})`).toSatisfy((p: [number, number, number]) => near(p, desk, 3));
    }
    // The bell blends with the desktop: translucent, so the desktop's blue tints it.
    const centre = shot.pixel(pet.x + pet.width / 2, pet.y + Math.round(pet.height * 0.3));
    expect(near(centre, [0, 0, 0], 30)).toBe(false);
  });
});

describe('a user’s hands on the pet, on a 1920 x 1080 screen', () => {
  const desktop = useDesktop('pet-window-hands', { width: 1920, height: 1080, rootColor: DESKTOP_COLOUR });
  const driven = useDrivenApp(desktop);

  // Counts the audio contexts the page makes and the tones it starts, before
  // any press can make the page's one context, and the buttons whose release
  // and menu request the page has heard.
  const recordAudio = `
    window.__audio = { contexts: [], tones: 0 };
    const Base = window.AudioContext;
    window.AudioContext = class extends Base {
      constructor(...args) { super(...args); window.__audio.contexts.push(this); }
    };
    const create = Base.prototype.createOscillator;
    Base.prototype.createOscillator = function (...args) { window.__audio.tones++; return create.apply(this, args); };
    window.__heard = [];
    for (const type of ['mouseup', 'contextmenu']) {
      window.addEventListener(type, (e) => window.__heard.push(type + ' ' + e.button), true);
    }`;
  type Audio = { contexts: number; states: string[]; tones: number };
  const audio = () =>
    driven.pages.exec<Audio>(
      'pet',
      `return { contexts: window.__audio.contexts.length, states: window.__audio.contexts.map((c) => c.state),
                tones: window.__audio.tones };`,
    );
  const heard = () => driven.pages.exec<string[]>('pet', 'return window.__heard;');

  beforeAll(async () => {
    await driven.pages.exec('pet', recordAudio);
    await waitForWindowState(desktop, driven.windows.pet, 'the pet window bottom-centre', (w) => w?.x === 880 && w?.y === 800);
  });

  it('does nothing on a right click: no sound, no panel, no menu', async () => {
    await click(desktop, 960, 900, 'right');
    await waitFor('the page to hear the right button’s release and menu request', async () => {
      const seen = await heard();
      if (seen.includes('mouseup 2') && seen.includes('contextmenu 2')) return true;
      throw new Error(`heard ${JSON.stringify(seen)}`);
    });
    // Nothing announces a menu or a panel that does not come: watch for a while.
    await stays(
      'no sound, no panel and no menu',
      async () => {
        if ((await infoOf(desktop, driven.windows.panel)).viewable) return 'the panel is shown';
        const a = await audio();
        if (a.contexts !== 0 || a.tones !== 0) return `audio ${JSON.stringify(a)}`;
        // The web engine's menu would open beside the pointer, over the desktop.
        const beside = (await screenshot(desktop)).region(1045, 905, 120, 120);
        const painted = beside.filter((p) => !near(p, rgb(DESKTOP_COLOUR), 6)).length;
        return painted === 0 || `${painted} pixels beside the pointer are painted`;
      },
      { forMs: 1000 },
    );
  });

  it('plays the bubble sound and opens the panel beside the pet on a click, and closes it on the next', async () => {
    const pet = await infoOf(desktop, driven.windows.pet);
    await click(desktop, pet.x + 80, pet.y + 100);
    // Centred on the pet, 8 pixels above it.
    await waitForWindowState(desktop, driven.windows.panel, 'the panel shown above the pet', (w) =>
      !!w?.viewable && w.x === 770 && w.y === 272 && w.width === 380 && w.height === 520,
    );
    const sounded = await waitFor('the sound to play', async () => {
      const a = await audio();
      if (a.tones > 0 && a.states[0] === 'running') return a;
      throw new Error(JSON.stringify(a));
    });
    expect(sounded.contexts).toBe(1);
    expect(await infoOf(desktop, driven.windows.pet)).toMatchObject({ x: pet.x, y: pet.y });

    // A press that moves 4 pixels before the release is still a click.
    const from = { x: pet.x + 60, y: pet.y + 90 };
    await movePointer(desktop, { x: pet.x + 80, y: pet.y + 100 }, from);
    await mouseDown(desktop);
    await movePointer(desktop, from, { x: from.x + 4, y: from.y + 4 }, 4);
    await mouseUp(desktop);
    await waitForWindowState(desktop, driven.windows.panel, 'the panel hidden', (w) => !!w && !w.viewable);
    await waitFor('the second sound', async () => (await audio()).tones > sounded.tones);
    expect((await audio()).contexts).toBe(1);
    expect(await infoOf(desktop, driven.windows.pet)).toMatchObject({ x: pet.x, y: pet.y });
  });

  it('follows the pointer in a drag, saves where it was left, and goes there at the next start', async () => {
    const before = await infoOf(desktop, driven.windows.pet);
    const from = { x: before.x + 80, y: before.y + 120 };
    const to = { x: from.x - 300, y: from.y - 200 };
    // The page hands the window to the window manager once the pointer has
    // gone more than 4 pixels, and the window manager moves it from there.
    const drag = await dragPointer(desktop, from, to, { window: driven.windows.pet, threshold: 4 });
    expect(drag.handOver).toEqual({ x: from.x - 5, y: from.y - 3 });
    const target = { x: before.x - 295, y: before.y - 197 };
    expect(drag.after).toMatchObject(target);
    await waitFor('the new place saved', async () => (await savedPlace(driven)) === JSON.stringify(target));
    // A drag is no click: the panel stays closed.
    expect(await infoOf(desktop, driven.windows.panel)).toMatchObject({ viewable: false });

    await driven.restart();
    await waitForWindowState(desktop, driven.windows.pet, `the pet window back at ${JSON.stringify(target)}`, (w) =>
      !!w && w.x === target.x && w.y === target.y,
    );
    // It stays there: no default placement follows the saved one.
    await stays(
      'the pet window at its saved place',
      async () => {
        const now = await infoOf(desktop, driven.windows.pet);
        return (now.x === target.x && now.y === target.y) || `it is at (${now.x}, ${now.y})`;
      },
      { forMs: 1000 },
    );
  });
});
