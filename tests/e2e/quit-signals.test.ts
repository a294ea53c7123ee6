// Ctrl+C, a logout or `kill` aimed at the app's whole process group ends the app as its "quit" does, and
// what the pages wrote to web storage just before is there at the next start: a new binding, the last chat
// exchange, the place where a drag left the pet. Each signal goes to the group at once after the write is
// seen in the page, so that it also reaches the web engine's helper processes.

import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';

import type { FixturePetService } from '../fixture';
import {
  key,
  keepScreenshot,
  liveGroupMembers,
  makeHome,
  mouseDown,
  mouseMove,
  mouseUp,
  startDesktop,
  startDrivenApp,
  typeText,
  waitFor,
  waitForGroupEnd,
  waitForPetPlaced,
  waitForWindowState,
  windowInfo,
  type Desktop,
  type DrivenApp,
} from './harness';
import { startCloud } from './panel-support/panelDesk';
import { PanelWindow } from './panel-support/panelViews';

let desktop: Desktop;
let cloud: FixturePetService;
let driven: DrivenApp | undefined;

beforeAll(async () => {
  desktop = await startDesktop({ width: 1280, height: 800 });
  cloud = await startCloud();
});

afterAll(async () => {
  await driven?.stop();
  await cloud?.close();
  await desktop?.stop();
  expect(await desktop?.leftovers()).toEqual([]);
});

afterEach(async ({ task }) => {
  if (task.result?.state === 'fail' && !task.fails) await keepScreenshot(desktop, `quit-signals-${task.name}`);
  await driven?.stop();
  driven = undefined;
});

const stored = (d: DrivenApp, label: 'pet' | 'panel', storageKey: string) =>
  d.pages.exec<string | null>(label, 'return localStorage.getItem(arguments[0]);', storageKey);

/** A write the pages make, done as a user does it; answers what the page then holds and where. */
interface Write {
  label: 'pet' | 'panel';
  key: string;
  make(d: DrivenApp): Promise<string>;
}

const signedIn = (d: DrivenApp) =>
  waitFor('the sign-in to store its binding', async () => {
    const binding = await stored(d, 'panel', 'mivo_binding');
    if (binding === null) throw new Error('no binding yet');
    return binding;
  });

const writes: Record<string, Write> = {
  // The fixture's first QR sign-in finishes by itself with its one pet, which the panel then binds.
  binding: { label: 'panel', key: 'mivo_binding', make: signedIn },

  'chat exchange': {
    label: 'panel',
    key: 'mivo_chat_pet-jelly',
    async make(d) {
      await signedIn(d);
      const panel = new PanelWindow(desktop, d);
      await panel.open();
      await waitFor('the chat view', () => panel.exec<boolean>('return !!document.querySelector(".chat textarea");'));
      await panel.focusOn('.chat textarea');
      await typeText(desktop, 'good night');
      await key(desktop, 'Return');
      return waitFor('the exchange stored', async () => {
        const history = await stored(d, 'panel', 'mivo_chat_pet-jelly');
        if (!history?.includes('米沃听到你说「good night」')) throw new Error(`stored: ${history}`);
        return history;
      });
    },
  },

  drag: {
    label: 'pet',
    key: 'mivo_pos',
    async make(d) {
      await waitForPetPlaced(desktop, d);
      const before = await windowInfo(desktop, d.windows.pet);
      if (!before) throw new Error('the pet window is gone');
      const [x, y] = [before.x + 80, before.y + 120];
      await mouseMove(desktop, x, y);
      await mouseDown(desktop);
      // Small steps, as a hand moves, each one waited for once the window manager has the drag.
      for (let step = 1; step <= 30; step++) {
        await mouseMove(desktop, x - step * 10, y - step * 6);
        if (step > 1) {
          const expected = { x: before.x - step * 10 + 5, y: before.y - step * 6 };
          await waitForWindowState(desktop, d.windows.pet, 'the pet following the pointer', (w) =>
            !!w && Math.abs(w.x - expected.x) <= 10 && Math.abs(w.y - expected.y) <= 6,
          );
        }
      }
      await mouseUp(desktop);
      return waitFor('the place where the drag ended stored', async () => {
        const now = await windowInfo(desktop, d.windows.pet);
        const place = await stored(d, 'pet', 'mivo_pos');
        if (!now || place !== JSON.stringify({ x: now.x, y: now.y })) {
          throw new Error(`window at ${now?.x},${now?.y}, stored ${place}`);
        }
        return place;
      });
    },
  },
};

const cases = (['SIGINT', 'SIGTERM', 'SIGHUP'] as const).flatMap((signal) =>
  Object.keys(writes).map((write) => ({ signal, write })),
);

describe('a quit signal to the whole process group', () => {
  it.each(cases)('$signal right after a $write ends the app as quit does and keeps the write', async ({ signal, write }) => {
    const { label, key: storageKey, make } = writes[write];
    await cloud.reset();
    const home = makeHome(desktop);
    driven = await startDrivenApp(desktop, { home });
    const written = await make(driven);
    const pgid = driven.app.pid;
    process.kill(-pgid, signal);

    expect(await driven.app.waitExit()).toEqual({ code: 0, signal: null });
    // The engine's helpers outlived the signal and end on their own once the app has gone.
    await waitForGroupEnd(pgid);
    expect(liveGroupMembers(pgid)).toEqual([]);
    await driven.stop();

    driven = await startDrivenApp(desktop, { home });
    expect(await stored(driven, label, storageKey)).toBe(written);
    if (write === 'drag') {
      const place = JSON.parse(written) as { x: number; y: number };
      await waitForWindowState(desktop, driven.windows.pet, `the pet back at ${written}`, (w) =>
        !!w && w.x === place.x && w.y === place.y,
      );
    }
  });
});
