// The web engine's process behind both windows: the pet's and the panel's
// pages share one, and when it is lost (a crash, the memory limit) both pages
// come back in a new one while the app goes on running.

import { beforeAll, describe, expect, it } from 'vitest';

import {
  click,
  engineProcesses,
  near,
  rgb,
  screenshot,
  sleep,
  useApp,
  useDesktop,
  waitFor,
  waitForWindowState,
  windowInfo,
  type App,
  type Desktop,
  type WindowInfo,
} from './harness';

const DESKTOP_COLOUR = '#3366cc';
// Bottom-centre of a 1920 x 1080 screen, where the pet page puts its window;
// the panel opens above it there.
const PET_PLACE = { x: 880, y: 800 };
// The machine may be busy: a web process starts and draws within seconds.
const SLOW = { timeoutMs: 60_000 };

/** The app's web processes (not its network process). */
function webProcesses(app: App): number[] {
  return [...engineProcesses(app.pid)].filter(([, command]) => command === 'WebKitWebProcess').map(([pid]) => pid);
}

async function infoOf(desktop: Desktop, id: string): Promise<WindowInfo> {
  const info = await windowInfo(desktop, id);
  if (!info) throw new Error(`window ${id} is gone`);
  return info;
}

/** Waits until the jellyfish swims in the pet window: drawn, and moving. */
async function waitForSwimmingPet(desktop: Desktop, pet: WindowInfo): Promise<void> {
  const desk = rgb(DESKTOP_COLOUR);
  const inside = async () => (await screenshot(desktop)).region(pet.x, pet.y, pet.width, pet.height);
  await waitFor(
    'the jellyfish drawn and moving',
    async () => {
      const first = await inside();
      const painted = first.filter((p) => !near(p, desk, 6)).length;
      if (painted < first.length / 8) throw new Error(`${painted} of ${first.length} pixels differ from the desktop`);
      await sleep(200);
      const second = await inside();
      const changed = first.filter((p, i) => !near(p, second[i], 0)).length;
      if (changed < 200) throw new Error(`${changed} pixels changed in 200 ms`);
      return true;
    },
    SLOW,
  );
}

describe('the web process of both windows', () => {
  const desktop = useDesktop('web-process', { width: 1920, height: 1080, rootColor: DESKTOP_COLOUR });
  const app = useApp(desktop, {}, SLOW);

  beforeAll(async () => {
    await waitForWindowState(desktop, app.windows.pet, 'the pet placed bottom-centre', (w) =>
      !!w && w.x === PET_PLACE.x && w.y === PET_PLACE.y, SLOW);
  });

  it('is one process for the pet and the panel', async () => {
    await waitForSwimmingPet(desktop, await infoOf(desktop, app.windows.pet));
    // Both pages are loaded by now: the panel's loads with the pet's.
    expect(webProcesses(app)).toHaveLength(1);
  }, 90_000);

  it('comes back when it is lost: the pet swims again and the panel opens on a click', async () => {
    const [lost] = webProcesses(app);
    process.kill(lost, 'SIGKILL');
    const fresh = await waitFor(
      'a new web process',
      () => {
        const now = webProcesses(app);
        return now.length === 1 && now[0] !== lost ? now[0] : undefined;
      },
      SLOW,
    );
    const pet = await infoOf(desktop, app.windows.pet);
    await waitForSwimmingPet(desktop, pet);
    expect(app.proc.alive()).toBe(true);
    expect(webProcesses(app)).toEqual([fresh]);

    await click(desktop, pet.x + 80, pet.y + 100);
    const panel = await waitForWindowState(desktop, app.windows.panel, 'the panel shown', (w) => !!w?.viewable, SLOW);
    // The panel's page draws again in the new process: more than a blank window.
    await waitFor(
      'the panel page drawn',
      async () => {
        const pixels = (await screenshot(desktop)).region(panel!.x, panel!.y, panel!.width, panel!.height);
        const colours = new Set(pixels.map((p) => p.join(','))).size;
        if (colours < 8) throw new Error(`${colours} colours in the panel`);
        return true;
      },
      SLOW,
    );
  }, 240_000);
});
