// The panel's title bar under the real pointer, over a light desktop: a drag on the bar's padding moves the
// window while a press on the logo does not, "✕" takes the panel off the screen (and the pet brings it back),
// and "⏻" ends the program with status 0. The cloud service starts after the app, so the sign-in view first
// shows its failure and "重试".

import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';

import type { FixturePetService } from '../fixture';
import {
  keepScreenshot,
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

    // 4 px into the bar's 10 px top padding, over the logo's column.
    await pressAndMove(await panelPoint(desktop, driven, '.titlebar', { dx: 30, dy: 4 }), 90, 50);
    expect((await presses()).at(-1)).toMatch(/\btitlebar\b/);
    await waitForWindowState(desktop, driven.windows.panel, 'the panel 90, 50 further', (w) =>
      !!w && w.x === start.x + 90 && w.y === start.y + 50,
    );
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
