// Ctrl+C, a logout or `kill` aimed at the app's whole process group ends the app as its "quit" does, and
// what the pages wrote to web storage just before is there at the next start: a new binding, the last chat
// exchange, the place where a drag left the pet. Each signal goes to the group at once after the write is
// seen in the page, so that it also reaches the web engine's helper processes.

import { describe, expect, it } from 'vitest';

import {
  key,
  liveGroupMembers,
  makeHome,
  typeText,
  useCloud,
  useDesktop,
  useDrivenApp,
  waitFor,
  waitForGroupEnd,
  waitForPetPlaced,
  waitForWindowState,
  windowInfo,
  type DrivenApp,
} from './harness';
import { PanelWindow } from './panel-support/panelViews';

const desktop = useDesktop('quit-signals', { width: 1280, height: 800 });
const cloud = useCloud();
// Each test starts the app twice on one home, watching it from the start on.
const driven = useDrivenApp(desktop, {}, { start: 'test', ready: 'session' });

const stored = (d: DrivenApp, label: 'pet' | 'panel', storageKey: string) =>
  d.pages.exec<string | null>(label, 'return localStorage.getItem(arguments[0]);', storageKey);

/** A write the pages make, done as a user does it; answers what the page then holds and where. */
interface Write {
  label: 'pet' | 'panel';
  key: string;
  make(d: DrivenApp): Promise<string>;
}

// The panel stores the binding twice on a sign-in: the chosen pet first, then that pet as its first state
// read describes it (the fixture's state adds its role). The second is the sign-in's last write; a signal
// sent between the two could keep either.
const signedIn = (d: DrivenApp) =>
  waitFor(
    'the sign-in to store the binding of its first state read',
    async () => {
      const binding = await stored(d, 'panel', 'mivo_binding');
      if (binding === null) throw new Error('no binding yet');
      const pet = (JSON.parse(binding) as { active_pet?: { viewer_role?: unknown } }).active_pet;
      if (pet?.viewer_role === undefined) throw new Error(`not yet refreshed from the state: ${binding}`);
      return binding;
    },
    { timeoutMs: 30_000 },
  );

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
      await waitFor('the chat input ready', () =>
        panel.exec<boolean>('const t = document.querySelector(".chat textarea"); return !!t && !t.disabled;'),
      { timeoutMs: 30_000 });
      // The window manager hands the keyboard to the panel a moment after a click; on a busy machine the
      // first click can come before the panel takes it.
      await waitFor(
        'the keyboard at the chat input',
        async () => {
          const focused = await panel.exec<boolean>(
            'return document.hasFocus() && document.activeElement === document.querySelector(".chat textarea");',
          );
          if (focused) return true;
          await panel.clickOn('.chat textarea');
          throw new Error('not yet');
        },
        { timeoutMs: 30_000, intervalMs: 1000 },
      );
      await typeText(desktop, 'good night');
      await key(desktop, 'Return');
      return waitFor('the exchange stored', async () => {
        const history = await stored(d, 'panel', 'mivo_chat_pet-jelly');
        if (!history?.includes('米沃听到你说「good night」')) throw new Error(`stored: ${history}`);
        return history;
      });
    },
  },

  // The window manager moves the window in small steps, as during a drag; the pet page saves each place.
  drag: {
    label: 'pet',
    key: 'mivo_pos',
    async make(d) {
      await waitForPetPlaced(desktop, d);
      const start = await windowInfo(desktop, d.windows.pet);
      if (!start) throw new Error('the pet window is gone');
      for (let step = 1; step <= 20; step++) {
        await desktop.check('xdotool', ['windowmove', d.windows.pet, String(start.x - step * 12), String(start.y - step * 8)]);
      }
      const end = { x: start.x - 240, y: start.y - 160 };
      await waitForWindowState(desktop, d.windows.pet, `the pet at ${JSON.stringify(end)}`, (w) =>
        !!w && w.x === end.x && w.y === end.y,
      );
      return waitFor('the place where the move ended stored', async () => {
        const place = await stored(d, 'pet', 'mivo_pos');
        if (place !== JSON.stringify(end)) throw new Error(`stored ${place}`);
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
    await driven.start({ home });
    const written = await make(driven);
    const pgid = driven.app.pid;
    process.kill(-pgid, signal);

    const exit = await driven.app.waitExit();
    // The engine's helpers outlived the signal and end on their own once the app has gone.
    await waitForGroupEnd(pgid);
    expect(liveGroupMembers(pgid)).toEqual([]);
    await driven.stop();

    await driven.start({ home });
    expect(await stored(driven, label, storageKey)).toBe(written);
    if (write === 'drag') {
      const place = JSON.parse(written) as { x: number; y: number };
      await waitForWindowState(
        desktop,
        driven.windows.pet,
        `the pet back at ${written}`,
        (w) => !!w && w.x === place.x && w.y === place.y,
        { timeoutMs: 30_000 },
      );
    }
    expect(exit).toEqual({ code: 0, signal: null });
  }, 180_000);
});
