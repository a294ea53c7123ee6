// The pet stays where a user can see and click it: a saved place off every monitor (left by a monitor that is
// gone, or by a garbled store) starts the pet whole on the screen, and a monitor turned off or a screen made smaller
// under the pet brings it onto a monitor at once. Each new place is the saved one, so a restart keeps it. Checked by
// the window's geometry from the X server, the jellyfish's pixels in a screenshot and the page's web storage.

import { dirname, join } from 'node:path';

import { describe, expect, it } from 'vitest';

import {
  arrangeMonitors,
  click,
  key,
  near,
  rgb,
  savePng,
  screenshot,
  searchWindows,
  useDesktop,
  useDrivenApp,
  waitFor,
  waitForWindowState,
  windowInfo,
  type Desktop,
  type DrivenApp,
  type WindowInfo,
  testBinary,
} from './harness';
import { readBuildSettings } from '../../pages/buildDefines';

const DESKTOP_COLOUR = '#3366cc';

type Place = { x: number; y: number };

const savedPlace = (driven: DrivenApp) => driven.pages.exec<string | null>('pet', `return localStorage.getItem('mivo_pos');`);

/** Writes the saved place (or anything else) as a stored text, as an older start or a garbled store left it. */
const storeText = (driven: DrivenApp, key: string, text: string) =>
  driven.pages.exec('pet', 'localStorage.setItem(arguments[0], arguments[1]);', key, text);

/** Waits for the pet window at `place`, whole and shown, the same twice in a row (a late move is not missed). */
async function petSettledAt(desktop: Desktop, driven: DrivenApp, place: Place, size = { width: 160, height: 200 }) {
  let last = '';
  return waitForWindowState(desktop, driven.windows.pet, `the pet window at (${place.x}, ${place.y})`, (w) => {
    const seen = JSON.stringify(w && [w.x, w.y, w.width, w.height, w.viewable]);
    const settled = seen === last;
    last = seen;
    return settled && !!w?.viewable && w.x === place.x && w.y === place.y && w.width === size.width && w.height === size.height;
  });
}

/** Waits until the jellyfish is drawn inside the pet window's rectangle on the screen. */
async function jellyfishSeen(desktop: Desktop, pet: WindowInfo): Promise<void> {
  const desk = rgb(DESKTOP_COLOUR);
  await waitFor(`the jellyfish drawn at (${pet.x}, ${pet.y})`, async () => {
    const pixels = (await screenshot(desktop)).region(pet.x, pet.y, pet.width, pet.height);
    const painted = pixels.filter((p) => !near(p, desk, 6)).length;
    if (painted > pixels.length / 8) return true;
    throw new Error(`${painted} of ${pixels.length} pixels differ from the desktop`);
  });
}

async function savedAt(driven: DrivenApp, place: Place): Promise<void> {
  const want = JSON.stringify(place);
  await waitFor(`the place ${want} saved`, async () => {
    const saved = await savedPlace(driven);
    if (saved === want) return true;
    throw new Error(`saved: ${saved}`);
  });
}

/** A screenshot for a person to look at, when MIVO_E2E_SHOTS names a folder. */
async function shot(desktop: Desktop, name: string): Promise<void> {
  const dir = process.env.MIVO_E2E_SHOTS;
  if (dir) await savePng(desktop, join(dir, `pet-on-screen-${name}.png`));
}

describe('a saved place on a 1280 x 800 screen', () => {
  const desktop = useDesktop('pet-on-screen-saved', { width: 1280, height: 800, rootColor: DESKTOP_COLOUR });
  const driven = useDrivenApp(desktop, {}, { ready: 'placed' });

  it.each([
    // saved text, where the pet starts: the nearest place with the whole window on the screen
    ['far down and right', '{"x":5000,"y":5000}', { x: 1120, y: 600 }],
    ['far up and left', '{"x":-5000,"y":-5000}', { x: 0, y: 0 }],
    ['at the 32-bit limit', '{"x":2147483647,"y":2147483647}', { x: 1120, y: 600 }],
    ['at both 32-bit limits', '{"x":2147483647,"y":-2147483648}', { x: 1120, y: 0 }],
    ['the sliver a smaller screen left', '{"x":1264,"y":780}', { x: 1120, y: 600 }],
  ])('%s (%s) starts the pet whole on the screen and keeps that place', async (_what, saved, place) => {
    await storeText(driven, 'mivo_pos', saved);
    await driven.restart();
    const pet = await petSettledAt(desktop, driven, place);
    await jellyfishSeen(desktop, pet!);
    await savedAt(driven, place);
    await shot(desktop, `1280x800-from-${saved.replace(/\W+/g, '_')}`);
  });

  it.each([
    // Half or more of the window on the screen: the user's choice stays.
    ['the right edge', { x: 1190, y: 300 }],
    ['the top edge', { x: 600, y: -90 }],
  ])('keeps a place partly over %s while most of the pet is on the screen', async (_edge, place) => {
    await storeText(driven, 'mivo_pos', JSON.stringify(place));
    await driven.restart();
    await petSettledAt(desktop, driven, place);
    expect(await savedPlace(driven)).toBe(JSON.stringify(place));
  });

  it.each([
    ['a string', '"far away"'],
    ['coordinates that are strings', '{"x":"1120","y":"600"}'],
    ['a number too large for a double', '{"x":1e999,"y":0}'],
    ['a fraction', '{"x":100.5,"y":20}'],
    ['text that is not JSON', '{x:5000'],
  ])('that is garbage (%s) starts the pet at its first place and loses nothing else', async (_what, saved) => {
    await storeText(driven, 'mivo_pos', saved);
    await storeText(driven, 'mivo_chat_e2e', '[{"role":"user","text":"留着"}]');
    await driven.restart();
    const pet = await petSettledAt(desktop, driven, { x: 560, y: 520 });
    await jellyfishSeen(desktop, pet!);
    const [stored, chat] = await driven.pages.exec<[string | null, string | null]>(
      'pet',
      `return [localStorage.getItem('mivo_pos'), localStorage.getItem('mivo_chat_e2e')];`,
    );
    // The garbage is gone; the first place may be saved by then, as any move of the window is.
    expect([null, '{"x":560,"y":520}']).toContain(stored);
    expect(chat).toBe('[{"role":"user","text":"留着"}]');
  });
});

describe('a saved place far off on a 2560 x 1600 screen at scale 2', () => {
  const desktop = useDesktop('pet-on-screen-scale2', { width: 2560, height: 1600, rootColor: DESKTOP_COLOUR });
  const driven = useDrivenApp(desktop, { env: { GDK_SCALE: '2' } }, { ready: 'placed' });

  it('starts the pet whole in the bottom right corner at its size there, and keeps that place', async () => {
    await storeText(driven, 'mivo_pos', '{"x":5000,"y":5000}');
    await driven.restart();
    const place = { x: 2240, y: 1200 };
    const pet = await petSettledAt(desktop, driven, place, { width: 320, height: 400 });
    await jellyfishSeen(desktop, pet!);
    await savedAt(driven, place);
    await shot(desktop, '2560x1600-scale2-from-5000');
  });
});

describe('a screen that shrinks under the pet', () => {
  const desktop = useDesktop('pet-on-screen-shrink', {
    monitors: [{ width: 1280, height: 800, x: 0, y: 0 }],
    rootColor: DESKTOP_COLOUR,
  });
  const driven = useDrivenApp(desktop, {}, { ready: 'placed' });

  it('brings the pet from the bottom right of 1280 x 800 onto 800 x 600, whole, and a restart keeps it', async () => {
    await driven.pages.invokeOk('pet', 'move_pet_window', { x: 1120, y: 600 });
    await petSettledAt(desktop, driven, { x: 1120, y: 600 });
    await savedAt(driven, { x: 1120, y: 600 });

    await arrangeMonitors(desktop, [{ width: 800, height: 600, x: 0, y: 0 }]);
    const pet = await petSettledAt(desktop, driven, { x: 640, y: 400 });
    await jellyfishSeen(desktop, pet!);
    await savedAt(driven, { x: 640, y: 400 });
    await shot(desktop, 'after-shrink-800x600');

    await driven.restart();
    await petSettledAt(desktop, driven, { x: 640, y: 400 });
  });
});

describe('a monitor that goes away under the pet', () => {
  // Two 1280 x 800 monitors side by side.
  const desktop = useDesktop('pet-on-screen-monitor-off', {
    monitors: [
      { width: 1280, height: 800, x: 0, y: 0 },
      { width: 1280, height: 800, x: 1280, y: 0 },
    ],
    rootColor: DESKTOP_COLOUR,
  });
  const driven = useDrivenApp(desktop);

  it('brings the pet from the second monitor onto the first, whole, and a restart keeps it', async () => {
    // The page's own first place, bottom-centre of the first monitor, comes before a move of the test.
    await petSettledAt(desktop, driven, { x: 560, y: 520 });
    await driven.pages.invokeOk('pet', 'move_pet_window', { x: 2000, y: 300 });
    await petSettledAt(desktop, driven, { x: 2000, y: 300 });
    await savedAt(driven, { x: 2000, y: 300 });

    await desktop.check('xrandr', ['--output', 'DUMMY1', '--off']);
    // The nearest place on the first monitor: its right edge, at the same height.
    const pet = await petSettledAt(desktop, driven, { x: 1120, y: 300 });
    await jellyfishSeen(desktop, pet!);
    await savedAt(driven, { x: 1120, y: 300 });

    await driven.restart();
    await petSettledAt(desktop, driven, { x: 1120, y: 300 });
  });
});

describe('the tray’s "显示宠物"', () => {
  const desktop = useDesktop('pet-on-screen-tray', { width: 1280, height: 800, tray: true, rootColor: DESKTOP_COLOUR });
  const driven = useDrivenApp(desktop, {}, { ready: 'placed' });

  it('brings back a pet that another program moved almost off the screen, whole and clear of the tray', async () => {
    // Another program (here xdotool) moves the window almost wholly off the bottom right corner; the page saves
    // that place as it saves any move.
    await desktop.check('xdotool', ['windowmove', driven.windows.pet, '1270', '790']);
    const off = await waitForWindowState(desktop, driven.windows.pet, 'the pet moved almost off the screen', (w) =>
      !!w && w.x >= 1200 && w.y >= 700,
    );
    await savedAt(driven, { x: off!.x, y: off!.y });
    await driven.pages.recordPushes('pet');

    const pid = String(driven.app.pid);
    const icon = await waitFor('the working tray icon embedded', async () => {
      const [id] = await searchWindows(desktop, ['--all', '--pid', pid, '--classname', `^${pid}-[0-9]+$`]);
      const info = id ? await windowInfo(desktop, id) : undefined;
      return info?.viewable ? info : undefined;
    });
    await click(desktop, icon.x + Math.floor(icon.width / 2), icon.y + Math.floor(icon.height / 2), 'right');
    const menuOpen = async () => {
      const ids = await searchWindows(desktop, ['--all', '--pid', pid, '--onlyvisible', '--classname', '^mivo$']);
      for (const id of ids) {
        if (id === driven.windows.pet || id === driven.windows.panel) continue;
        if ((await windowInfo(desktop, id))?.overrideRedirect) return true;
      }
      return false;
    };
    await waitFor('the tray menu to open', menuOpen);
    await key(desktop, 'Down', 'Return'); // "显示宠物"

    // The tray reserves the bottom 32 pixels: the pet stands right above it, at the right edge.
    const pet = await petSettledAt(desktop, driven, { x: 1120, y: 568 });
    await jellyfishSeen(desktop, pet!);
    await savedAt(driven, { x: 1120, y: 568 });
    // The native side said where it put the window, which is what the page keeps.
    const { petPlacedEvent } = readBuildSettings(join(dirname(testBinary()), 'build_settings.json'));
    const announced = (await driven.pages.pushes('pet')).filter(
      (p) => p.kind === 'event' && (p.payload as { event?: string }).event === petPlacedEvent,
    );
    expect(announced.map((p) => (p.payload as { payload: unknown }).payload)).toContainEqual({ x: 1120, y: 568 });
  });
});
