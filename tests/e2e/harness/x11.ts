// What the X server and the window manager say about windows, read with the
// standard X clients (xdotool, xwininfo, xprop, wmctrl).

import type { Desktop } from './desktop';
import { waitFor, type WaitOptions } from './wait';

export interface WindowInfo {
  id: string;
  /** Position of the client area on the screen, physical pixels. */
  x: number;
  y: number;
  width: number;
  height: number;
  /** Mapped and viewable: on the screen. */
  viewable: boolean;
  overrideRedirect: boolean;
}

/** Window ids (decimal) that `xdotool search ARGS` finds; none is an empty list. */
export async function searchWindows(d: Desktop, args: string[]): Promise<string[]> {
  const r = await d.run('xdotool', ['search', ...args]);
  if (r.code !== 0) return [];
  return r.stdout.split('\n').map((s) => s.trim()).filter((s) => s !== '');
}

/** The geometry and map state of a window; undefined once it is destroyed. */
export async function windowInfo(d: Desktop, id: string): Promise<WindowInfo | undefined> {
  const r = await d.run('xwininfo', ['-id', id]);
  if (r.code !== 0) return undefined;
  const field = (label: string): string => {
    const m = new RegExp(`^\\s*${label}:\\s*(.*)$`, 'm').exec(r.stdout);
    if (!m) throw new Error(`xwininfo printed no "${label}" for window ${id}`);
    return m[1].trim();
  };
  return {
    id,
    x: Number(field('Absolute upper-left X')),
    y: Number(field('Absolute upper-left Y')),
    width: Number(field('Width')),
    height: Number(field('Height')),
    viewable: field('Map State') === 'IsViewable',
    overrideRedirect: field('Override Redirect State') === 'yes',
  };
}

/**
 * The window's outer rectangle: its client area with the window manager's
 * frame around it (_NET_FRAME_EXTENTS), as the X server reports them.
 */
export async function outerRect(d: Desktop, id: string): Promise<WindowInfo | undefined> {
  const info = await windowInfo(d, id);
  if (!info) return undefined;
  const [left, right, top, bottom] = (await frameExtents(d, id)) ?? [0, 0, 0, 0];
  return { ...info, x: info.x - left, y: info.y - top, width: info.width + left + right, height: info.height + top + bottom };
}

/** Reads one property with xprop; undefined when the window lacks it. */
export async function property(d: Desktop, id: string, name: string): Promise<string | undefined> {
  const r = await d.run('xprop', ['-id', id, name]);
  if (r.code !== 0 || /not found|no such atom/.test(r.stdout)) return undefined;
  return r.stdout;
}

/** The _NET_WM_STATE atoms of a window, without the prefix: ABOVE, SKIP_TASKBAR, ... */
export async function netWmState(d: Desktop, id: string): Promise<string[]> {
  const out = await property(d, id, '_NET_WM_STATE');
  if (out === undefined) return [];
  const list = out.slice(out.indexOf('=') + 1);
  return list
    .split(',')
    .map((s) => s.trim().replace(/^_NET_WM_STATE_/, ''))
    .filter((s) => s !== '');
}

/** The window manager's frame around the window: left, right, top, bottom. */
export async function frameExtents(d: Desktop, id: string): Promise<number[] | undefined> {
  const out = await property(d, id, '_NET_FRAME_EXTENTS');
  if (out === undefined) return undefined;
  return out.slice(out.indexOf('=') + 1).split(',').map((s) => Number(s.trim()));
}

export interface SizeHints {
  min?: { width: number; height: number };
  max?: { width: number; height: number };
}

/** The minimum and maximum sizes a window asks of the window manager. */
export async function sizeHints(d: Desktop, id: string): Promise<SizeHints> {
  const out = (await property(d, id, 'WM_NORMAL_HINTS')) ?? '';
  const size = (kind: string) => {
    const m = new RegExp(`program specified ${kind} size: (\\d+) by (\\d+)`).exec(out);
    return m ? { width: Number(m[1]), height: Number(m[2]) } : undefined;
  };
  return { min: size('minimum'), max: size('maximum') };
}

/** The two parts of WM_CLASS: instance name and class. */
export async function wmClass(d: Desktop, id: string): Promise<[string, string] | undefined> {
  const out = await property(d, id, 'WM_CLASS');
  const m = out && /=\s*"([^"]*)",\s*"([^"]*)"/.exec(out);
  return m ? [m[1], m[2]] : undefined;
}

/** Asks the window manager to close a window, as its close button or Alt+F4 would. */
export async function requestClose(d: Desktop, id: string): Promise<void> {
  await d.check('wmctrl', ['-i', '-c', `0x${Number(id).toString(16)}`]);
}

/** Waits until a window's state satisfies `test`, answering the last state seen. */
export async function waitForWindowState(
  d: Desktop,
  id: string,
  what: string,
  test: (info: WindowInfo | undefined) => boolean,
  options?: WaitOptions,
): Promise<WindowInfo | undefined> {
  let last: WindowInfo | undefined;
  await waitFor(
    what,
    async () => {
      last = await windowInfo(d, id);
      if (test(last)) return true;
      throw new Error(`window ${id} is ${describe(last)}`);
    },
    options,
  );
  return last;
}

export function describe(info: WindowInfo | undefined): string {
  if (info === undefined) return 'gone';
  return `${info.width}x${info.height} at (${info.x}, ${info.y}), ${info.viewable ? 'viewable' : 'not viewable'}`;
}
