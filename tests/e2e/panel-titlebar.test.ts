// The panel's title bar under the real pointer, over a light desktop: a drag on the bar's padding moves the
// window while a press on the logo does not, "✕" takes the panel off the screen (and the pet brings it back),
// and "⏻" ends the program with status 0. The cloud service starts after the app, so the sign-in view first
// shows its failure and "重试".

import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import type { FixturePetService } from '../fixture';
import {
  dragPointer,
  movePointer,
  mouseDown,
  mouseMove,
  mouseUp,
  useDesktop,
  useDrivenApp,
  waitFor,
  waitForWindowState,
  windowInfo,
} from './harness';
import { clickPanelButton, lookAt, openPanel, panelPoint, startCloud, waitForPanelText } from './panel-support/panelDesk';

const desktop = useDesktop('panel-titlebar', { width: 1280, height: 800, rootColor: '#f4f4f0' });
// The cloud service comes up after the app here: the first QR request fails.
const driven = useDrivenApp(desktop);
let cloud: FixturePetService;

beforeAll(async () => {
  await waitForPanelText(driven, '.error', /^获取二维码失败：/);
  cloud = await startCloud();
  cloud.configure({ qr: { waitingPolls: 1_000_000 } });
  // Every press and release that reaches the panel's page, with its target's class.
  await driven.pages.exec(
    'panel',
    `window.__presses = [];
     window.__releases = 0;
     document.addEventListener('mousedown', (e) => window.__presses.push(e.target.className), true);
     document.addEventListener('mouseup', () => window.__releases++, true);`,
  );
});

afterAll(async () => {
  await cloud?.close();
});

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
