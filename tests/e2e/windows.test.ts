// The release executable on a real X server: its two windows and the
// single-instance rule.

import { describe, expect, it } from 'vitest';

import {
  frameExtents,
  near,
  netWmState,
  rgb,
  screenshot,
  sizeHints,
  SINGLE_INSTANCE_PORT,
  useApp,
  useDesktop,
  useHeldPort,
  waitFor,
  windowInfo,
  type AppWindows,
  type WindowInfo,
} from './harness';

const DESKTOP_COLOUR = '#3366cc';

const desktop = useDesktop('windows', { rootColor: DESKTOP_COLOUR });

async function petInfo(windows: AppWindows): Promise<WindowInfo> {
  const info = await windowInfo(desktop, windows.pet);
  if (!info) throw new Error('the pet window is gone');
  return info;
}

describe('a running instance', () => {
  const app = useApp(desktop);
  // A start a test makes beside the running instance, which holds the single-instance port.
  const second = useApp(desktop, { waitForFreePort: false }, { start: 'test', ready: 'process' });

  it('shows the pet window at 160 x 200, unframed, fixed in size, above others and off the taskbar and pager', async () => {
    expect(await petInfo(app.windows)).toMatchObject({ width: 160, height: 200, viewable: true });
    expect(await netWmState(desktop, app.windows.pet)).toEqual(
      expect.arrayContaining(['ABOVE', 'SKIP_TASKBAR', 'SKIP_PAGER']),
    );
    expect(await frameExtents(desktop, app.windows.pet)).toEqual([0, 0, 0, 0]);
    expect(await sizeHints(desktop, app.windows.pet)).toEqual({
      min: { width: 160, height: 200 },
      max: { width: 160, height: 200 },
    });
  });

  it('lets the desktop show through the pet window where its page paints nothing, with no shadow around it', async () => {
    // Until the page has drawn, an empty window proves nothing: wait for the
    // first pixels of the page inside the window.
    await waitFor(
      'the pet page to paint inside its window',
      async () => {
        const pet = await petInfo(app.windows);
        const shot = await screenshot(desktop);
        return shot.region(pet.x, pet.y, pet.width, pet.height).some((p) => !near(p, rgb(DESKTOP_COLOUR)));
      },
      { timeoutMs: 20_000 },
    );
    // The placeholder page and the pet view leave the window's corners empty.
    // Repainting the desktop in another colour shows that those pixels come
    // from the desktop behind, not from the page.
    for (const colour of [DESKTOP_COLOUR, '#d0a020']) {
      await desktop.setRootColor(colour);
      await waitFor(`the desktop colour ${colour} in and around the pet window`, async () => {
        const pet = await petInfo(app.windows);
        const shot = await screenshot(desktop);
        const inside: [number, number][] = [
          [pet.x + 2, pet.y + pet.height - 3],
          [pet.x + pet.width - 3, pet.y + pet.height - 3],
          [pet.x + pet.width - 3, pet.y + 2],
        ];
        const outside: [number, number][] = [
          [pet.x - 2, pet.y + pet.height / 2],
          [pet.x + pet.width + 1, pet.y + pet.height / 2],
          [pet.x + pet.width / 2, pet.y + pet.height + 1],
        ];
        const seen = [...inside, ...outside].map(([x, y]) => shot.pixel(x, y));
        if (seen.every((p) => near(p, rgb(colour)))) return true;
        throw new Error(`pixels seen: ${JSON.stringify(seen)}`);
      });
    }
    await desktop.setRootColor(DESKTOP_COLOUR);
  });

  it('creates the panel window at 380 x 520 without showing it', async () => {
    expect(await windowInfo(desktop, app.windows.panel)).toMatchObject({ width: 380, height: 520, viewable: false });
  });

  it('lets a second start end at once with status 0 and no output, and goes on unchanged', async () => {
    const before = await app.topLevels();
    await second.start();
    expect(await second.waitExit()).toEqual({ code: 0, signal: null });
    expect(second.proc.stdout + second.proc.stderr).toBe('');
    expect(app.proc.alive()).toBe(true);
    expect(await app.topLevels()).toEqual(before);
  });
});

describe('the single-instance guard', () => {
  useHeldPort(SINGLE_INSTANCE_PORT);
  // The app, started by the test while the port is held.
  const app = useApp(desktop, { waitForFreePort: false }, { start: 'test', ready: 'process' });

  it('keeps the app from starting while another program holds its port', async () => {
    await app.start();
    expect(await app.waitExit()).toEqual({ code: 0, signal: null });
    expect(app.proc.stdout + app.proc.stderr).toBe('');
  });
});
