// The pet on the desktop, as a user meets it: placed bottom-centre at the first
// start, drawn and swimming on the transparent window, dragged with the real
// pointer to a place that a restart keeps, and clicked to open and close the
// panel beside it with the bubble sound.

import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';

import {
  click,
  keepScreenshot,
  mouseDown,
  mouseMove,
  mouseUp,
  near,
  rgb,
  screenshot,
  sleep,
  startDesktop,
  restartDrivenApp,
  startDrivenApp,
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
  let desktop: Desktop;
  let driven: DrivenApp;

  beforeAll(async () => {
    desktop = await startDesktop({ rootColor: DESKTOP_COLOUR });
    driven = await startDrivenApp(desktop, { env: { GDK_SCALE: String(scale) } });
  });

  afterAll(async () => {
    await driven?.stop();
    await desktop?.stop();
    expect(await desktop?.leftovers()).toEqual([]);
  });

  afterEach(async ({ task }) => {
    if (task.result?.state === 'fail') await keepScreenshot(desktop, `pet-window-scale${scale}-${task.name}`);
  });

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
    await sleep(300);
    const second = await inside();
    const changed = first.filter((p, i) => !near(p, second[i], 0)).length;
    expect(changed).toBeGreaterThan(200);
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
  let desktop: Desktop;
  let driven: DrivenApp;

  // Counts the audio contexts the page makes and the tones it starts, before
  // any press can make the page's one context.
  const recordAudio = `
    window.__audio = { contexts: [], tones: 0 };
    const Base = window.AudioContext;
    window.AudioContext = class extends Base {
      constructor(...args) { super(...args); window.__audio.contexts.push(this); }
    };
    const create = Base.prototype.createOscillator;
    Base.prototype.createOscillator = function (...args) { window.__audio.tones++; return create.apply(this, args); };`;
  type Audio = { contexts: number; states: string[]; tones: number };
  const audio = () =>
    driven.pages.exec<Audio>(
      'pet',
      `return { contexts: window.__audio.contexts.length, states: window.__audio.contexts.map((c) => c.state),
                tones: window.__audio.tones };`,
    );

  beforeAll(async () => {
    desktop = await startDesktop({ width: 1920, height: 1080, rootColor: DESKTOP_COLOUR });
    driven = await startDrivenApp(desktop);
    await driven.pages.exec('pet', recordAudio);
    await waitForWindowState(desktop, driven.windows.pet, 'the pet window bottom-centre', (w) => w?.x === 880 && w?.y === 800);
  });

  afterAll(async () => {
    await driven?.stop();
    await desktop?.stop();
    expect(await desktop?.leftovers()).toEqual([]);
  });

  afterEach(async ({ task }) => {
    if (task.result?.state === 'fail') await keepScreenshot(desktop, `pet-window-hands-${task.name}`);
  });

  it('does nothing on a right click: no sound, no panel, no menu', async () => {
    await click(desktop, 960, 900, 'right');
    await sleep(500);
    expect(await infoOf(desktop, driven.windows.panel)).toMatchObject({ viewable: false });
    expect(await audio()).toEqual({ contexts: 0, states: [], tones: 0 });
    // The web engine's menu would open beside the pointer, over the desktop.
    const shot = await screenshot(desktop);
    const beside = shot.region(1045, 905, 120, 120);
    expect(beside.filter((p) => !near(p, rgb(DESKTOP_COLOUR), 6))).toEqual([]);
  });

  it('plays the bubble sound and opens the panel beside the pet on a click, and closes it on the next', async () => {
    const pet = await infoOf(desktop, driven.windows.pet);
    await click(desktop, pet.x + 80, pet.y + 100);
    // Centred on the pet, 8 pixels above it.
    await waitForWindowState(desktop, driven.windows.panel, 'the panel shown above the pet', (w) =>
      !!w?.viewable && w.x === 770 && w.y === 272 && w.width === 380 && w.height === 520,
    );
    const heard = await waitFor('the sound to play', async () => {
      const a = await audio();
      if (a.tones > 0 && a.states[0] === 'running') return a;
      throw new Error(JSON.stringify(a));
    });
    expect(heard.contexts).toBe(1);
    expect(await infoOf(desktop, driven.windows.pet)).toMatchObject({ x: pet.x, y: pet.y });

    // A press that moves 4 pixels before the release is still a click.
    await mouseMove(desktop, pet.x + 60, pet.y + 90);
    await mouseDown(desktop);
    await mouseMove(desktop, pet.x + 64, pet.y + 94);
    await mouseUp(desktop);
    await waitForWindowState(desktop, driven.windows.panel, 'the panel hidden', (w) => !!w && !w.viewable);
    await waitFor('the second sound', async () => (await audio()).tones > heard.tones);
    expect((await audio()).contexts).toBe(1);
    expect(await infoOf(desktop, driven.windows.pet)).toMatchObject({ x: pet.x, y: pet.y });
  });

  it('follows the pointer in a drag, saves where it was left, and goes there at the next start', async () => {
    const before = await infoOf(desktop, driven.windows.pet);
    const [x, y] = [before.x + 80, before.y + 120];
    await mouseMove(desktop, x, y);
    await mouseDown(desktop);
    await sleep(100);
    await mouseMove(desktop, x - 5, y);
    await mouseMove(desktop, x - 150, y - 100);
    await mouseMove(desktop, x - 300, y - 200);
    await sleep(300);
    await mouseUp(desktop);
    // The window manager takes the drag from where the pointer was when the
    // page handed it over, 5 pixels into the move.
    const target = { x: before.x - 295, y: before.y - 200 };
    await waitForWindowState(desktop, driven.windows.pet, `the pet window at ${JSON.stringify(target)}`, (w) =>
      !!w && w.x === target.x && w.y === target.y,
    );
    await waitFor('the new place saved', async () => (await savedPlace(driven)) === JSON.stringify(target));
    // A drag is no click: the panel stays closed.
    expect(await infoOf(desktop, driven.windows.panel)).toMatchObject({ viewable: false });

    driven = await restartDrivenApp(desktop, driven);
    await waitForWindowState(desktop, driven.windows.pet, `the pet window back at ${JSON.stringify(target)}`, (w) =>
      !!w && w.x === target.x && w.y === target.y,
    );
    // It stays there: no default placement follows the saved one.
    await sleep(500);
    expect(await infoOf(desktop, driven.windows.pet)).toMatchObject(target);
  });
});
