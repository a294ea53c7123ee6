// What the panel's end-to-end tests share: a recording system browser, a stand-in model runner, opening the panel
// beside the pet, reading and clicking the panel's page as a user would, and screenshots of the panel window.

import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import {
  click,
  near,
  rgb,
  screenshot,
  savePng,
  waitFor,
  waitForWindowState,
  windowInfo,
  type AppHome,
  type Desktop,
  type DrivenApp,
  type WindowInfo,
} from '../harness';

/**
 * A stand-in for Ollama in the home's `bin` folder (which is not on the app's PATH by itself): the app only asks
 * whether the command is on its PATH. Answers its path, to take it away and back again.
 */
export function installModelRunner(home: AppHome): string {
  const binDir = join(home.home, 'bin');
  mkdirSync(binDir, { recursive: true });
  const runner = join(binDir, 'ollama');
  writeFileSync(runner, '#!/bin/sh\nexit 0\n');
  chmodSync(runner, 0o755);
  return runner;
}

export interface RecordingBrowser {
  /** Put first on the app's PATH. */
  binDir: string;
  /** The URLs handed over so far, oldest first. */
  opened(): string[];
}

/**
 * A recording `xdg-open` first on the app's PATH, made the desktop's handler of web addresses in the app's
 * private XDG folders: every URL the app opens in "the system browser" is written to a file and goes nowhere.
 */
export function installRecordingBrowser(home: AppHome): RecordingBrowser {
  const binDir = join(home.home, 'bin');
  mkdirSync(binDir, { recursive: true });
  const log = join(home.home, 'opened.txt');
  const script = join(binDir, 'xdg-open');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$@" >> '${log}'\n`);
  chmodSync(script, 0o755);
  const apps = join(home.dataHome, 'applications');
  mkdirSync(apps, { recursive: true });
  const schemes = ['http', 'https'].map((s) => `x-scheme-handler/${s}`);
  writeFileSync(
    join(apps, 'mivo-e2e-open.desktop'),
    `[Desktop Entry]\nType=Application\nName=e2e open\nExec=xdg-open %u\nNoDisplay=true\nMimeType=${schemes.join(';')};\n`,
  );
  writeFileSync(
    join(home.configHome, 'mimeapps.list'),
    `[Default Applications]\n${schemes.map((s) => `${s}=mivo-e2e-open.desktop`).join('\n')}\n`,
  );
  return {
    binDir,
    opened: () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []),
  };
}

/** The app's PATH with `dir` first. */
export function pathWith(dir: string): string {
  return `${dir}:${process.env.PATH ?? '/usr/local/bin:/usr/bin:/bin'}`;
}

export const petRect = { petX: 500, petY: 560, petW: 160, petH: 200, scale: 1 };

/**
 * Opens the panel as a click on the pet does, and waits until it is on the screen with its page painted (the
 * title bar's white, where an unpainted window shows the toolkit's grey).
 */
export async function openPanel(desktop: Desktop, driven: DrivenApp): Promise<WindowInfo> {
  const now = await windowInfo(desktop, driven.windows.panel);
  if (!now?.viewable) await driven.pages.invokeOk('pet', 'toggle_pet_panel', petRect);
  const shown = await waitForWindowState(desktop, driven.windows.panel, 'the panel on the screen', (w) => w?.viewable === true);
  if (!shown) throw new Error('the panel window is gone');
  await waitFor(
    'the panel page painted on the screen',
    async () => {
      const seen = (await screenshot(desktop)).pixel(shown.x + shown.width / 2, shown.y + 3);
      if (near(seen, rgb('#ffffff'))) return true;
      throw new Error(`the title bar shows ${seen.join(', ')}`);
    },
    // A web process starved by a busy machine may take long to paint a page that was hidden.
    { timeoutMs: 40_000 },
  );
  return shown;
}

/** Runs an expression in the panel page and answers its value. */
export function inPanel<T>(driven: DrivenApp, expression: string): Promise<T> {
  return driven.pages.exec<T>('panel', `return (${expression});`);
}

/** The text of the first element that `selector` finds in the panel, or null. */
export function panelText(driven: DrivenApp, selector: string): Promise<string | null> {
  return driven.pages.exec<string | null>(
    'panel',
    'const e = document.querySelector(arguments[0]); return e ? e.textContent.trim() : null;',
    selector,
  );
}

/** Waits until the panel shows an element with exactly this text (or, with a RegExp, a matching text). */
export function waitForPanelText(driven: DrivenApp, selector: string, text: string | RegExp, timeoutMs = 15_000) {
  return waitFor(
    `the panel's ${selector} to read ${String(text)}`,
    async () => {
      const shown = await panelText(driven, selector);
      if (shown !== null && (typeof text === 'string' ? shown === text : text.test(shown))) return shown;
      throw new Error(`it reads ${JSON.stringify(shown)}`);
    },
    { timeoutMs },
  );
}

/** The screen position of the centre of an element of the panel (or of a point inside it, offset from its left/top). */
export async function panelPoint(
  desktop: Desktop,
  driven: DrivenApp,
  selector: string,
  at?: { dx: number; dy: number },
): Promise<{ x: number; y: number }> {
  const rect = await driven.pages.exec<{ left: number; top: number; width: number; height: number } | null>(
    'panel',
    `const e = document.querySelector(arguments[0]);
     if (!e) return null;
     const r = e.getBoundingClientRect();
     return { left: r.left, top: r.top, width: r.width, height: r.height };`,
    selector,
  );
  if (!rect) throw new Error(`the panel shows no ${selector}`);
  const win = await windowInfo(desktop, driven.windows.panel);
  if (!win?.viewable) throw new Error('the panel is not on the screen');
  const dx = at ? at.dx : rect.width / 2;
  const dy = at ? at.dy : rect.height / 2;
  return { x: Math.round(win.x + rect.left + dx), y: Math.round(win.y + rect.top + dy) };
}

/**
 * Clicks an element of the panel with the real pointer, once the panel shows it and it stands still: a view
 * that has just changed may not have laid it out yet, or may still move it.
 */
export async function clickInPanel(desktop: Desktop, driven: DrivenApp, selector: string): Promise<void> {
  let last = '';
  const p = await waitFor(`${selector} in the panel, standing still`, async () => {
    const point = await panelPoint(desktop, driven, selector);
    const seen = JSON.stringify(point);
    const still = seen === last;
    last = seen;
    if (still) return point;
    throw new Error(`it is at ${seen}`);
  });
  await click(desktop, p.x, p.y);
}

/** Clicks the panel's button whose text, white space aside, is `text`. */
export async function clickPanelButton(desktop: Desktop, driven: DrivenApp, text: string): Promise<void> {
  const mark = () => driven.pages.exec<boolean>(
    'panel',
    `for (const e of document.querySelectorAll('[data-e2e-target]')) e.removeAttribute('data-e2e-target');
     const bare = (t) => t.replace(/\s+/g, '');
     const b = [...document.querySelectorAll('button')].find((e) => bare(e.textContent) === bare(arguments[0]));
     if (!b) return false;
     b.setAttribute('data-e2e-target', '');
     return true;`,
    text,
  );
  await waitFor(`the panel's button "${text}"`, async () => (await mark()) || undefined);
  await clickInPanel(desktop, driven, '[data-e2e-target]');
}

/** A screenshot of the whole screen for a person to look at, when MIVO_E2E_SHOTS names a folder. */
export async function lookAt(desktop: Desktop, name: string): Promise<void> {
  const dir = process.env.MIVO_E2E_SHOTS;
  if (!dir) return;
  mkdirSync(dir, { recursive: true });
  // The screen follows the page a moment later: the web process paints, then the compositor.
  await new Promise((resolve) => setTimeout(resolve, 1500));
  await savePng(desktop, join(dir, `${name}.png`));
}
