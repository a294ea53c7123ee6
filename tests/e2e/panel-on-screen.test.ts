// The panel stays on the screen and clear of the pet wherever the pet stands: on laptop screens (1280 x 800 and
// 1366 x 768, at GDK's scale 1 and at scale 2 on screens of twice the size), with and without a tray reserving the
// bottom edge, and on the second of two monitors, the pet left at its first place or moved to each edge and
// corner. A real click on the pet opens the panel; its outer rectangle is read from the X server, the jellyfish
// stays in sight on the screen, and the next click on it closes the panel. Every button of the title bar and the
// chat view is then reached by the real pointer: "✕" closes the panel, "👆" and "发送" reach the service, "退出"
// unbinds and "⏻" quits. The pet is never first moved to where the panel would fit above it.

import { beforeAll, describe, expect, it } from 'vitest';

import {
  click,
  mouseMove,
  near,
  outerRect,
  rgb,
  screenshot,
  typeText,
  useCloud,
  useDesktop,
  useDrivenApp,
  waitFor,
  waitForPetPlaced,
  waitForWindowState,
  windowInfo,
  type Monitor,
} from './harness';
import { lookAt, waitForPanelText } from './panel-support/panelDesk';
import { waitForToolCalls } from './panel-support/panelViews';

type Place = [x: number, y: number];
type PanelRect = [x: number, y: number, width: number, height: number];

interface Screen {
  width: number;
  height: number;
  scale: number;
  tray: boolean;
  /** Monitors of their own (Xorg's dummy driver); width and height are then the screen they span. */
  monitors?: Monitor[];
  /** Where the pet stands (null: its own first place) -> the panel's outer rectangle. */
  openings: [string, Place | null, PanelRect][];
}

const DESKTOP_COLOUR = '#1d232a';

// A tray along the bottom reserves 32 pixels there (trayer's strut), which the panel keeps clear of. Where the panel
// fits neither above nor below the pet it stands beside it, on the side with more room (the right one when both have
// as much, as at the pet's first place), centred on the pet as far as the screen lets it.
const SCREENS: Screen[] = [
  {
    width: 1280,
    height: 800,
    scale: 1,
    tray: true,
    openings: [
      ['first place', null, [728, 248, 380, 520]],
      ['top left', [0, 0], [0, 208, 380, 520]],
      ['top right', [1120, 0], [900, 208, 380, 520]],
      ['left', [0, 300], [168, 140, 380, 520]],
      ['right', [1092, 404], [704, 244, 380, 520]],
      ['centre', [560, 270], [728, 110, 380, 520]],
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
      ['first place', null, [771, 248, 380, 520]],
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
      ['first place', null, [1456, 560, 760, 1040]],
      ['top left', [0, 0], [0, 416, 760, 1040]],
      ['top right', [2240, 0], [1800, 416, 760, 1040]],
      ['left', [0, 600], [336, 280, 760, 1040]],
      ['centre', [1120, 540], [1456, 220, 760, 1040]],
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
      ['first place', null, [1542, 464, 760, 1040]],
      ['top right', [2412, 0], [1972, 416, 760, 1040]],
    ],
  },
  {
    // A 1280 x 800 monitor right of a 1920 x 1080 one, their bottom edges level; the pet's first place is on the first.
    width: 3200,
    height: 1080,
    scale: 1,
    tray: false,
    monitors: [
      { width: 1920, height: 1080, x: 0, y: 0 },
      { width: 1280, height: 800, x: 1920, y: 280 },
    ],
    openings: [
      ['first place', null, [770, 272, 380, 520]],
      ['second monitor by its right edge', [3016, 567], [2628, 407, 380, 520]],
      ['second monitor at its left edge', [1920, 580], [2088, 420, 380, 520]],
    ],
  },
];

const cloud = useCloud();

for (const screen of SCREENS) {
  const { width, height, scale, tray, monitors } = screen;
  const where = monitors ? `two monitors (${width} x ${height})` : `a ${width} x ${height} screen`;
  describe(`on ${where} at scale ${scale}${tray ? ' with a tray' : ''}`, () => {
    beforeAll(async () => {
      await cloud.reset();
    });
    const desktop = useDesktop(`panel-on-screen-${monitors ? 'monitors' : width}`, {
      width,
      height,
      tray,
      monitors,
      rootColor: DESKTOP_COLOUR,
    });
    const driven = useDrivenApp(desktop, { env: { GDK_SCALE: String(scale) } });
    beforeAll(async () => {
      // The fixture's sign-in finishes by itself while the panel is hidden, with one pet: the chat view.
      await waitFor('the chat view', async () => {
        if (await inPanel<boolean>('!!document.querySelector(".chat .send")')) return true;
        throw new Error('not yet');
      }, { timeoutMs: 30_000 });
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

    /** The pet page's own first place: bottom-centre on the monitor that holds it, measured from the origin. */
    async function waitForFirstPlace(): Promise<void> {
      if (!monitors) return waitForPetPlaced(desktop, driven);
      const [first] = monitors;
      const x = Math.round((first.width - 160 * scale) / 2);
      const y = Math.round(first.height - 280 * scale);
      await waitForWindowState(desktop, driven.windows.pet, `the pet at its first place (${x}, ${y})`, (w) => w?.x === x && w?.y === y);
    }

    /**
     * The panel does not lie over the pet, the jellyfish shows on the screen (some of its window painted, the desktop
     * showing through the rest), and the next click on the pet closes the panel and the one after opens it again at
     * the same place.
     */
    async function expectPetInSight(panel: PanelRect): Promise<void> {
      const pet = await windowInfo(desktop, driven.windows.pet);
      if (!pet?.viewable) throw new Error('the pet window is not on the screen');
      const [x, y, w, h] = panel;
      const apart = x + w <= pet.x || pet.x + pet.width <= x || y + h <= pet.y || pet.y + pet.height <= y;
      expect(apart, `the panel at ${panel.join(', ')} clear of the pet at ${pet.x}, ${pet.y}, ${pet.width}, ${pet.height}`).toBe(true);
      const desk = rgb(DESKTOP_COLOUR);
      await waitFor('the jellyfish in sight beside the panel', async () => {
        const shot = await screenshot(desktop);
        const left = Math.max(0, pet.x);
        const top = Math.max(0, pet.y);
        const pixels = shot.region(left, top, Math.min(width, pet.x + pet.width) - left, Math.min(height, pet.y + pet.height) - top);
        const painted = pixels.filter((p) => !near(p, desk, 6)).length;
        if (painted > pixels.length / 8 && painted < pixels.length * 0.9) return true;
        throw new Error(`${painted} of ${pixels.length} pixels of the pet window differ from the desktop`);
      });
      await clickPet();
      await waitForWindowState(desktop, driven.windows.panel, 'the panel hidden by a click on the pet', (w) => w?.viewable === false);
      await clickPet();
      expect(await settledPanel()).toEqual(panel);
      await waitForPanelText(driven, '.chat .send', '发送');
    }

    async function openAt(place: Place | null): Promise<PanelRect> {
      // A failed test before this one may have left the panel open.
      if ((await windowInfo(desktop, driven.windows.panel))?.viewable) {
        await driven.pages.invokeOk('panel', 'close_pet_panel');
        await waitForWindowState(desktop, driven.windows.panel, 'the panel hidden', (w) => w?.viewable === false);
      }
      if (place === null) {
        await waitForFirstPlace();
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

    it(`opens at the pet's ${first[0]} wholly on the screen and beside the pet, where "👆", "发送" and "✕" work`, async () => {
      expect(await openAt(first[1])).toEqual(first[2]);
      await lookAt(desktop, `panel-on-screen-${width}x${height}-first-place`);
      await expectPetInSight(first[2]);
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
      it(`opens with the pet at the ${name} wholly on the screen and beside the pet, every button under the pointer`, async () => {
        expect(await openAt(place)).toEqual(rect);
        await lookAt(desktop, `panel-on-screen-${width}x${height}-${name.replaceAll(' ', '-')}`);
        await expectPetInSight(rect);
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
