// The panel's title bar under the real pointer, over a light desktop: a drag on the bar's padding or on its
// empty width right of "mivo" moves the window while a press on the logo does not, a double click there
// maximises and restores it, "✕" takes the panel off the screen (and the pet brings it back, without the hover
// colour of the click that closed it), and "⏻" ends the program with status 0. The cloud service starts after the app, so the sign-in view first
// shows its failure and "重试".

import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';

import type { FixturePetService } from '../fixture';
import {
  keepScreenshot,
  netWmState,
  mouseDown,
  mouseMove,
  mouseUp,
  startDesktop,
  startDrivenApp,
  waitFor,
  waitForWindowState,
  windowInfo,
  type Desktop,
  type DrivenApp,
} from './harness';
import { clickPanelButton, lookAt, openPanel, panelPoint, startCloud, waitForPanelText } from './panel-support/panelDesk';

let desktop: Desktop;
let cloud: FixturePetService;
let driven: DrivenApp;

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

beforeAll(async () => {
  desktop = await startDesktop({ width: 1280, height: 800, rootColor: '#f4f4f0' });
  // The cloud service comes up after the app here: the first QR request fails.
  driven = await startDrivenApp(desktop);
  await waitForPanelText(driven, '.error', /^获取二维码失败：/);
  cloud = await startCloud();
  cloud.configure({ qr: { waitingPolls: 1_000_000 } });
  // Every press that reaches the panel's page, with its target's class.
  await driven.pages.exec(
    'panel',
    `window.__presses = [];
     document.addEventListener('mousedown', (e) => window.__presses.push(e.target.className), true);`,
  );
});

afterAll(async () => {
  await driven?.stop();
  await desktop?.stop();
  await cloud?.close();
  expect(await desktop?.leftovers()).toEqual([]);
});

afterEach(async ({ task }) => {
  if (task.result?.state === 'fail' && !task.fails) await keepScreenshot(desktop, `panel-titlebar-${task.name}`);
});

/** A point of the bar's empty width: halfway between the end of the word "mivo" and the first item after it. */
async function emptyBarPoint(): Promise<{ x: number; y: number }> {
  const at = await driven.pages.exec<{ dx: number; dy: number }>(
    'panel',
    `const bar = document.querySelector('.titlebar').getBoundingClientRect();
     const logo = document.querySelector('.titlebar .logo');
     const word = document.createRange();
     word.selectNodeContents(logo);
     const next = logo.nextElementSibling.getBoundingClientRect();
     return { dx: (word.getBoundingClientRect().right + next.left) / 2 - bar.left, dy: bar.height / 2 };`,
  );
  return panelPoint(desktop, driven, '.titlebar', at);
}

/** Moves the pointer to a point in small steps, as a hand does. */
async function glideTo(to: { x: number; y: number }): Promise<void> {
  for (let step = 6; step >= 0; step--) await mouseMove(desktop, to.x - step * 4, to.y + step * 3);
}

/** The close button's text colour as the page draws it now. */
const closeColour = () =>
  driven.pages.exec<string>('panel', `return getComputedStyle(document.querySelector('.close-btn')).color;`);

const presses = () => driven.pages.exec<string[]>('panel', 'return window.__presses;');

async function panelWindow() {
  const info = await windowInfo(desktop, driven.windows.panel);
  if (!info) throw new Error('the panel window is gone');
  return info;
}

/** Presses at a point of the panel, moves the pointer by (dx, dy) and lets go. */
async function pressAndMove(at: { x: number; y: number }, dx: number, dy: number): Promise<void> {
  const before = (await presses()).length;
  await mouseMove(desktop, at.x, at.y);
  await mouseDown(desktop);
  await waitFor('the page to take the press', async () => (await presses()).length > before);
  await mouseMove(desktop, at.x + 5, at.y + 5);
  await mouseMove(desktop, at.x + dx, at.y + dy);
  await sleep(300);
  await mouseUp(desktop);
}

describe('the title bar', () => {
  it('"重试" after a failed QR request brings the code, its image trusted although the service came late', async () => {
    await openPanel(desktop, driven);
    await lookAt(desktop, 'panel-qr-error-light');
    // The web engine takes up the service's certificate within two seconds of the service listening.
    await sleep(2500);
    await clickPanelButton(desktop, driven, '重试');
    await waitForPanelText(driven, '.tip', /^扫码后自动跳转/);
    const width = await waitFor('the QR image', async () => {
      const loaded = await driven.pages.exec<number | null>(
        'panel',
        `const i = document.querySelector('img.qr-img'); return i && i.complete ? i.naturalWidth : null;`,
      );
      if (loaded === null) throw new Error('not loaded yet');
      return loaded;
    });
    expect(width).toBeGreaterThan(0);
    await lookAt(desktop, 'panel-qr-light');
  });

  it('moves the window by a drag on its padding, not by a press on the logo', async () => {
    const start = await panelWindow();

    await pressAndMove(await panelPoint(desktop, driven, '.logo'), 90, 50);
    expect((await presses()).at(-1)).toMatch(/\blogo\b/);
    await sleep(300);
    expect(await panelWindow()).toMatchObject({ x: start.x, y: start.y });

    // 7 px into the bar's 10 px top padding, over the logo's column (the
    // window's top 5 px are its resize edge).
    await pressAndMove(await panelPoint(desktop, driven, '.titlebar', { dx: 30, dy: 7 }), 90, 50);
    expect((await presses()).at(-1)).toMatch(/\btitlebar\b/);
    await waitForWindowState(desktop, driven.windows.panel, 'the panel 90, 50 further', (w) =>
      !!w && w.x === start.x + 90 && w.y === start.y + 50,
    );
  });

  it('moves the window by a drag on the bar right of "mivo"', async () => {
    const start = await panelWindow();
    await pressAndMove(await emptyBarPoint(), -60, 40);
    expect((await presses()).at(-1)).toMatch(/\btitlebar\b/);
    await waitForWindowState(desktop, driven.windows.panel, 'the panel 60 to the left and 40 lower', (w) =>
      !!w && w.x === start.x - 60 && w.y === start.y + 40,
    );
  });

  it('maximises the window with a double click on the bar right of "mivo", and restores it with another', async () => {
    const start = await panelWindow();
    const doubleClick = async () => {
      const p = await emptyBarPoint();
      await mouseMove(desktop, p.x, p.y);
      await desktop.check('xdotool', ['click', '--repeat', '2', '--delay', '90', '1']);
    };
    await doubleClick();
    await waitFor('the panel maximised', async () => {
      const state = await netWmState(desktop, driven.windows.panel);
      if (!state.includes('MAXIMIZED_VERT')) throw new Error(state.join(' '));
      return true;
    });
    await doubleClick();
    await waitForWindowState(desktop, driven.windows.panel, 'the panel back at its place and size', (w) =>
      !!w && w.x === start.x && w.y === start.y && w.width === start.width && w.height === start.height,
    );
    expect(await netWmState(desktop, driven.windows.panel)).not.toContain('MAXIMIZED_VERT');
  });

  it('"✕" does not keep its hover colour when the panel comes back', async () => {
    await glideTo(await panelPoint(desktop, driven, '.close-btn'));
    await waitFor('the hover colour of "✕"', async () => (await closeColour()) === 'rgb(102, 102, 102)');
    await mouseDown(desktop);
    await mouseUp(desktop);
    await waitForWindowState(desktop, driven.windows.panel, 'the panel hidden', (w) => w?.viewable === false);
    // The hand goes away from where the panel comes back, and the panel opens again as a click on the pet opens it.
    await glideTo({ x: 40, y: desktop.height - 40 });
    await openPanel(desktop, driven);
    expect(await closeColour()).toBe('rgb(187, 187, 187)');
    await glideTo(await panelPoint(desktop, driven, '.close-btn'));
    await waitFor('the hover colour of "✕" again', async () => (await closeColour()) === 'rgb(102, 102, 102)');
  });

  it('"✕" takes the panel off the screen, and the pet opens it again', async () => {
    await clickPanelButton(desktop, driven, '✕');
    await waitForWindowState(desktop, driven.windows.panel, 'the panel hidden', (w) => w?.viewable === false);
    // The panel page lives on: its sign-in view is the same one.
    expect(await driven.pages.exec<string>('panel', `return document.querySelector('.body').dataset.view;`)).toBe('qr');
    await openPanel(desktop, driven);
  });

  it('"⏻" ends the program with status 0', async () => {
    await clickPanelButton(desktop, driven, '⏻');
    expect(await driven.app.waitExit(10_000)).toEqual({ code: 0, signal: null });
  });
});
