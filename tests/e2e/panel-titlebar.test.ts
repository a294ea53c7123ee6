// The panel's title bar under the real pointer, over a light desktop: a drag on the bar's padding or on its
// empty width right of "mivo" moves the window while a press on the logo does not, a double click there
// maximises and restores it, "✕" takes the panel off the screen (and the pet brings it back, without the hover
// colour of the click that closed it), and "⏻" ends the program with status 0. The cloud service starts after the app, so the sign-in view first
// shows its failure and "重试".

import { beforeAll, describe, expect, it } from 'vitest';

import {
  dragPointer,
  movePointer,
  netWmState,
  mouseDown,
  mouseMove,
  mouseUp,
  useCloud,
  useDesktop,
  useDrivenApp,
  waitFor,
  waitForWindowState,
  windowInfo,
} from './harness';
import { clickPanelButton, lookAt, openPanel, panelPoint, waitForPanelText } from './panel-support/panelDesk';

const desktop = useDesktop('panel-titlebar', { width: 1280, height: 800, rootColor: '#f4f4f0' });
// The cloud service comes up after the app here: the first QR request fails.
const driven = useDrivenApp(desktop);
beforeAll(async () => {
  await waitForPanelText(driven, '.error', /^获取二维码失败：/);
});
const cloud = useCloud((c) => c.configure({ qr: { waitingPolls: 1_000_000 } }));

beforeAll(async () => {
  // Every press and release that reaches the panel's page, with its target's class.
  await driven.pages.exec(
    'panel',
    `window.__presses = [];
     window.__releases = 0;
     document.addEventListener('mousedown', (e) => window.__presses.push(e.target.className), true);
     document.addEventListener('mouseup', () => window.__releases++, true);`,
  );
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
const releases = () => driven.pages.exec<number>('panel', 'return window.__releases;');

async function panelWindow() {
  const info = await windowInfo(desktop, driven.windows.panel);
  if (!info) throw new Error('the panel window is gone');
  return info;
}

/**
 * Waits until the web engine trusts the late cloud service's certificate: an
 * image of the service loads in the panel's page. It takes the certificate up
 * a moment after the service listens.
 */
async function waitForCloudTrusted(): Promise<void> {
  let attempt = 0;
  await waitFor(
    'the web engine to trust the cloud service',
    async () => {
      const loaded = await driven.pages.execAsync<boolean>(
        'panel',
        `const done = arguments[arguments.length - 1];
         const image = new Image();
         image.onload = () => done(image.naturalWidth > 0);
         image.onerror = () => done(false);
         image.src = arguments[0];`,
        `${cloud.origin}/qr/trust-${attempt++}.svg`,
      );
      if (loaded) return true;
      throw new Error(`${attempt} tries, none loaded`);
    },
    { timeoutMs: 20_000, intervalMs: 250 },
  );
}

describe('the title bar', () => {
  it('"重试" after a failed QR request brings the code, its image trusted although the service came late', async () => {
    await openPanel(desktop, driven);
    await lookAt(desktop, 'panel-qr-error-light');
    await waitForCloudTrusted();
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

    // The page hears the release of a press that it kept: the window manager
    // never took the pointer, so the window cannot have moved with it.
    const logo = await panelPoint(desktop, driven, '.logo');
    const [pressed, released] = [(await presses()).length, await releases()];
    await mouseMove(desktop, logo.x, logo.y);
    await mouseDown(desktop);
    await movePointer(desktop, logo, { x: logo.x + 90, y: logo.y + 50 }, 10);
    await mouseUp(desktop);
    await waitFor('the page to hear the press and the release', async () =>
      (await presses()).length > pressed && (await releases()) > released,
    );
    expect((await presses()).at(-1)).toMatch(/\blogo\b/);
    expect(await panelWindow()).toMatchObject({ x: start.x, y: start.y });

    // 7 px into the bar's 10 px top padding, over the logo's column (the
    // window's top 5 px are its resize edge).
    const bar = await panelPoint(desktop, driven, '.titlebar', { dx: 30, dy: 7 });
    const drag = await dragPointer(desktop, bar, { x: bar.x + 90, y: bar.y + 50 }, { window: driven.windows.panel });
    expect((await presses()).at(-1)).toMatch(/\btitlebar\b/);
    expect(drag.handOver).toEqual(bar);
    expect(drag.after).toMatchObject({ x: start.x + 90, y: start.y + 50 });
  });

  it('moves the window by a drag on the bar right of "mivo"', async () => {
    const start = await panelWindow();
    const from = await emptyBarPoint();
    const drag = await dragPointer(desktop, from, { x: from.x - 60, y: from.y + 40 }, { window: driven.windows.panel });
    expect((await presses()).at(-1)).toMatch(/\btitlebar\b/);
    expect(drag.after).toMatchObject({ x: start.x - 60, y: start.y + 40 });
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
