// The panel stays on the screen wherever the pet stands: on laptop screens (1280 x 800 and 1366 x 768, at GDK's
// scale 1 and at scale 2 on screens of twice the size), with and without a tray reserving the bottom edge, the
// pet left at its first place or moved to each edge and corner. A real click on the pet opens the panel; its
// outer rectangle is read from the X server, and every button of the title bar and the chat view is then reached
// by the real pointer: "✕" closes the panel, "👆" and "发送" reach the service, "退出" unbinds and "⏻" quits.
// The pet is never first moved to where the panel would fit above it.

import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';

import type { FixturePetService } from '../fixture';
import {
  click,
  keepScreenshot,
  mouseMove,
  outerRect,
  startDesktop,
  startDrivenApp,
  typeText,
  waitFor,
  waitForPetPlaced,
  waitForWindowState,
  windowInfo,
  type Desktop,
  type DrivenApp,
} from './harness';
import { lookAt, startCloud, waitForPanelText } from './panel-support/panelDesk';
import { waitForToolCalls } from './panel-support/panelViews';

type Place = [x: number, y: number];
type PanelRect = [x: number, y: number, width: number, height: number];

interface Screen {
  width: number;
  height: number;
  scale: number;
  tray: boolean;
  /** Where the pet stands (null: its own first place) -> the panel's outer rectangle. */
  openings: [string, Place | null, PanelRect][];
}

// A tray along the bottom reserves 32 pixels there (trayer's strut), which the panel keeps clear of.
const SCREENS: Screen[] = [
  {
    width: 1280,
    height: 800,
    scale: 1,
    tray: true,
    openings: [
      // No room above or below the pet's first place: more above, so the panel ends where the pet begins.
      ['first place', null, [450, 0, 380, 520]],
      ['top left', [0, 0], [0, 208, 380, 520]],
      ['top right', [1120, 0], [900, 208, 380, 520]],
      ['left', [0, 300], [0, 0, 380, 520]],
      ['centre', [560, 270], [450, 248, 380, 520]],
      ['bottom left', [0, 600], [0, 72, 380, 520]],
      ['bottom right', [1120, 600], [900, 72, 380, 520]],
    ],
  },
  {
    width: 1366,
    height: 768,
    scale: 1,
    tray: false,
    openings: [
      ['first place', null, [493, 0, 380, 520]],
      ['top left', [0, 0], [0, 208, 380, 520]],
      ['bottom right', [1206, 568], [986, 40, 380, 520]],
    ],
  },
  {
    width: 2560,
    height: 1600,
    scale: 2,
    tray: false,
    openings: [
      ['first place', null, [900, 0, 760, 1040]],
      ['top left', [0, 0], [0, 416, 760, 1040]],
      ['top right', [2240, 0], [1800, 416, 760, 1040]],
      ['centre', [1120, 540], [900, 560, 760, 1040]],
      ['bottom left', [0, 1200], [0, 144, 760, 1040]],
      ['bottom right', [2240, 1200], [1800, 144, 760, 1040]],
    ],
  },
  {
    width: 2732,
    height: 1536,
    scale: 2,
    tray: true,
    openings: [
      ['first place', null, [986, 0, 760, 1040]],
      ['top right', [2412, 0], [1972, 416, 760, 1040]],
    ],
  },
];

let cloud: FixturePetService;

beforeAll(async () => {
  cloud = await startCloud();
});

afterAll(async () => {
  await cloud?.close();
});

for (const screen of SCREENS) {
  const { width, height, scale, tray } = screen;
  describe(`on a ${width} x ${height} screen at scale ${scale}${tray ? ' with a tray' : ''}`, () => {
    let desktop: Desktop;
    let driven: DrivenApp;

    beforeAll(async () => {
      await cloud.reset();
      desktop = await startDesktop({ width, height, tray, rootColor: '#1d232a' });
      driven = await startDrivenApp(desktop, { env: { GDK_SCALE: String(scale) } });
      // The fixture's sign-in finishes by itself while the panel is hidden, with one pet: the chat view.
      await waitFor('the chat view', async () => {
        if (await inPanel<boolean>('!!document.querySelector(".chat .send")')) return true;
        throw new Error('not yet');
      }, { timeoutMs: 30_000 });
    });

    afterAll(async () => {
      await driven?.stop();
      await desktop?.stop();
      expect(await desktop?.leftovers()).toEqual([]);
    });

    afterEach(async ({ task }) => {
      if (task.result?.state === 'fail' && !task.fails) await keepScreenshot(desktop, `panel-on-screen-${width}-${task.name}`);
    });

    function inPanel<T>(expression: string, ...args: unknown[]): Promise<T> {
      return driven.pages.exec<T>('panel', `return (${expression});`, ...args);
    }

    /** Moves the pointer to a point in two steps from where it was, as a hand does. */
    let pointer = { x: 0, y: 0 };
    async function moveTo(x: number, y: number): Promise<void> {
      await mouseMove(desktop, Math.round((pointer.x + x) / 2), Math.round((pointer.y + y) / 2));
      await mouseMove(desktop, x, y);
      pointer = { x, y };
    }

    async function clickPet(): Promise<void> {
      const pet = await windowInfo(desktop, driven.windows.pet);
      if (!pet) throw new Error('the pet window is gone');
      const x = pet.x + Math.round(pet.width / 2);
      const y = pet.y + Math.round(pet.height / 2);
      await moveTo(x, y);
      await click(desktop, x, y);
    }

    /** The panel's outer rectangle once it is shown and has stood still for two looks. */
    async function settledPanel(): Promise<PanelRect> {
      let last = '';
      return waitFor('the panel shown and settled', async () => {
        const r = await outerRect(desktop, driven.windows.panel);
        const seen = r?.viewable ? JSON.stringify([r.x, r.y, r.width, r.height]) : 'hidden';
        const settled = seen !== 'hidden' && seen === last;
        last = seen;
        if (settled) return JSON.parse(seen) as PanelRect;
        throw new Error(`the panel is ${seen}`);
      }, { timeoutMs: 30_000 });
    }

    /** The screen point (physical pixels) at the centre of an element of the panel's page (CSS pixels). */
    async function centreOf(selector: string): Promise<{ x: number; y: number }> {
      const r = await inPanel<{ x: number; y: number } | null>(
        `(() => {
           const e = document.querySelector(arguments[0]);
           if (!e) return null;
           const r = e.getBoundingClientRect();
           return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
         })()`,
        selector,
      );
      if (!r) throw new Error(`the panel shows no ${selector}`);
      const win = await windowInfo(desktop, driven.windows.panel);
      if (!win?.viewable) throw new Error('the panel is not on the screen');
      return { x: Math.round(win.x + r.x * scale), y: Math.round(win.y + r.y * scale) };
    }

    /** A button of the panel, found by its text, is on the screen and the real pointer reaches it. */
    async function pointAt(text: string): Promise<{ x: number; y: number }> {
      const found = await inPanel<boolean>(
        `(() => {
           for (const e of document.querySelectorAll('[data-e2e-target]')) e.removeAttribute('data-e2e-target');
           const b = [...document.querySelectorAll('button')].find((e) => e.textContent.trim() === arguments[0]);
           if (b) b.setAttribute('data-e2e-target', '');
           return !!b;
         })()`,
        text,
      );
      if (!found) throw new Error(`the panel shows no "${text}"`);
      const p = await centreOf('[data-e2e-target]');
      expect(p.x, `"${text}" across the screen`).toBeGreaterThanOrEqual(0);
      expect(p.x, `"${text}" across the screen`).toBeLessThan(width);
      expect(p.y, `"${text}" down the screen`).toBeGreaterThanOrEqual(0);
      expect(p.y, `"${text}" down the screen`).toBeLessThan(height);
      await moveTo(p.x, p.y);
      // A motion that reaches the window before its page has first reached the screen passes unseen by the page; a hand
      // on the mouse keeps moving a little, and so does the pointer here until the page sees it.
      let nudge = 0;
      await waitFor(`the pointer over "${text}"`, async () => {
        if (await inPanel<boolean>('document.querySelector("[data-e2e-target]").matches(":hover")')) return true;
        nudge = nudge === 0 ? 1 : 0;
        await mouseMove(desktop, p.x + nudge, p.y);
        throw new Error('the page sees no pointer over it');
      }, { timeoutMs: 30_000 });
      return p;
    }

    async function clickButton(text: string): Promise<void> {
      const p = await pointAt(text);
      await click(desktop, p.x, p.y);
    }

    async function closeWithCross(): Promise<void> {
      await clickButton('✕');
      await waitForWindowState(desktop, driven.windows.panel, 'the panel hidden by "✕"', (w) => w?.viewable === false);
    }

    async function openAt(place: Place | null): Promise<PanelRect> {
      // A failed test before this one may have left the panel open.
      if ((await windowInfo(desktop, driven.windows.panel))?.viewable) {
        await driven.pages.invokeOk('panel', 'close_pet_panel');
        await waitForWindowState(desktop, driven.windows.panel, 'the panel hidden', (w) => w?.viewable === false);
      }
      if (place === null) {
        await waitForPetPlaced(desktop, driven);
      } else {
        const [x, y] = place;
        await driven.pages.invokeOk('pet', 'move_pet_window', { x, y });
        await waitForWindowState(desktop, driven.windows.pet, `the pet at (${x}, ${y})`, (w) => w?.x === x && w?.y === y);
      }
      await clickPet();
      const rect = await settledPanel();
      await waitForPanelText(driven, '.chat .send', '发送');
      return rect;
    }

    const [first, ...others] = screen.openings;

    it(`opens at the pet's ${first[0]} wholly on the screen, where "👆", "发送" and "✕" work`, async () => {
      expect(await openAt(first[1])).toEqual(first[2]);
      await lookAt(desktop, `panel-on-screen-${width}x${height}-first-place`);
      const pokes = (await waitForToolCalls(cloud, 'pet_interact', 0)).length;
      await clickButton('👆');
      await waitForToolCalls(cloud, 'pet_interact', pokes + 1);

      const chats = (await waitForToolCalls(cloud, 'pet_chat', 0)).length;
      const field = await centreOf('.chat textarea');
      await moveTo(field.x, field.y);
      await click(desktop, field.x, field.y);
      await waitFor('the keyboard in the chat field', async () => {
        if (await inPanel<boolean>('document.hasFocus() && document.activeElement === document.querySelector(".chat textarea")')) return true;
        throw new Error('not yet');
      });
      await typeText(desktop, 'hi');
      await waitFor('"发送" enabled', async () => {
        if (await inPanel<boolean>('!document.querySelector(".chat .send").disabled')) return true;
        throw new Error('still disabled');
      });
      await clickButton('发送');
      await waitForToolCalls(cloud, 'pet_chat', chats + 1);
      await waitFor('the reply', async () => {
        if (await inPanel<boolean>('!document.querySelector(".chat textarea").disabled')) return true;
        throw new Error('the exchange is still under way');
      });
      await closeWithCross();
    });

    for (const [name, place, rect] of others) {
      it(`opens with the pet at the ${name} wholly on the screen, every button under the pointer`, async () => {
        expect(await openAt(place)).toEqual(rect);
        for (const text of ['退出', '✕', '⏻', '👆', '发送']) await pointAt(text);
        await closeWithCross();
      });
    }

    it('takes "退出" and then "⏻" at the last place', async () => {
      const [, place, rect] = screen.openings.at(-1)!;
      expect(await openAt(place)).toEqual(rect);
      await clickButton('退出');
      await waitFor('the sign-in view after "退出"', async () => {
        if (await inPanel<boolean>('!document.querySelector(".chat")')) return true;
        throw new Error('the chat view is still there');
      });
      await clickButton('⏻');
      expect(await driven.app.waitExit(10_000)).toEqual({ code: 0, signal: null });
    });
  });
}
