// Pointer and keyboard input through the XTEST extension (xdotool), as a
// user's hands would give it: the event goes wherever the pointer is or to
// the window that has the keyboard focus or grab.

import type { Desktop } from './desktop';
import type { Proc } from './proc';
import { waitFor } from './wait';
import { waitForWindowState, windowInfo, type WindowInfo } from './x11';

export type Button = 'left' | 'middle' | 'right';

const buttonNumber: Record<Button, string> = { left: '1', middle: '2', right: '3' };

// One xdotool run per gesture: the server takes its events in order, so the
// pointer has arrived before the button goes down.
export async function mouseMove(d: Desktop, x: number, y: number): Promise<void> {
  await d.check('xdotool', ['mousemove', String(x), String(y)]);
}

export async function click(d: Desktop, x: number, y: number, button: Button = 'left'): Promise<void> {
  await d.check('xdotool', ['mousemove', String(x), String(y), 'click', buttonNumber[button]]);
}

export async function mouseDown(d: Desktop, button: Button = 'left'): Promise<void> {
  await d.check('xdotool', ['mousedown', buttonNumber[button]]);
}

export async function mouseUp(d: Desktop, button: Button = 'left'): Promise<void> {
  await d.check('xdotool', ['mouseup', buttonNumber[button]]);
}

/** Presses keys one after another, in xdotool's names: "Down", "Return", "alt+F4". */
export async function key(d: Desktop, ...keys: string[]): Promise<void> {
  await d.check('xdotool', ['key', '--delay', '50', ...keys]);
}

/** Types a text as key presses into the window that has the keyboard focus. */
export async function typeText(d: Desktop, text: string): Promise<void> {
  await d.check('xdotool', ['type', '--delay', '40', '--', text]);
}

export interface Point {
  x: number;
  y: number;
}

/** The point `k` pixel steps along the straight line from `from` to `to` (of `stepCount(from, to)` in all). */
function along(from: Point, to: Point, k: number, n: number): Point {
  return { x: from.x + Math.round(((to.x - from.x) * k) / n), y: from.y + Math.round(((to.y - from.y) * k) / n) };
}

/** The number of one-pixel steps from `from` to `to`: the longer of the two distances. */
function stepCount(from: Point, to: Point): number {
  return Math.max(Math.abs(to.x - from.x), Math.abs(to.y - from.y));
}

/**
 * Moves the pointer, which stands at `from`, to `to` in `steps` even moves,
 * as a hand does; the last one lands on `to`.
 */
export async function movePointer(d: Desktop, from: Point, to: Point, steps = 8): Promise<void> {
  const n = Math.max(1, Math.min(steps, stepCount(from, to)));
  await movePointerThrough(d, Array.from({ length: n }, (_, i) => along(from, to, i + 1, n)));
}

/** Moves the pointer through the points in order, 10 ms apart, in one xdotool run. */
async function movePointerThrough(d: Desktop, points: Point[]): Promise<void> {
  if (points.length === 0) return;
  const args = points.flatMap((p, i) => [...(i > 0 ? ['sleep', '0.01'] : []), 'mousemove', String(p.x), String(p.y)]);
  await d.check('xdotool', args);
}

/**
 * Watches a window for the moment another client takes the pointer from it
 * while the button is held: a crossing event of mode NotifyGrab, which the
 * window manager's grab at the start of a move or resize sends to the window
 * under the pointer. Read from xev, which selects only what others may share.
 */
export class PointerGrabWatch {
  private constructor(
    private readonly proc: Proc,
    private readonly window: string,
    private from = 0,
  ) {}

  /**
   * Starts watching `window` and answers once the watch sees events there,
   * with the pointer left at `at`, inside the window. The pointer goes out of
   * the window and back in until it does: a crossing reaches the window
   * itself, where a motion goes to a child window of the toolkit's instead.
   */
  static async start(d: Desktop, window: string, at: Point): Promise<PointerGrabWatch> {
    const info = await windowInfo(d, window);
    if (!info) throw new Error(`window ${window} is gone`);
    const outside = [
      { x: info.x - 1, y: at.y },
      { x: info.x + info.width, y: at.y },
      { x: at.x, y: info.y - 1 },
      { x: at.x, y: info.y + info.height },
    ].find((p) => p.x >= 0 && p.y >= 0 && p.x < d.width && p.y < d.height);
    if (!outside) throw new Error(`window ${window} covers the whole screen: no way into it`);
    const hex = `0x${Number(window).toString(16)}`;
    const proc = d.launch('xev', 'stdbuf', ['-oL', 'xev', '-id', hex, '-event', 'mouse']);
    const watch = new PointerGrabWatch(proc, window);
    try {
      await waitFor(`xev to watch window ${window}`, async () => {
        if (!proc.alive()) throw new Error(`xev ended: ${proc.stderr.trim()}`);
        await mouseMove(d, outside.x, outside.y);
        await mouseMove(d, at.x, at.y);
        return /EnterNotify event, serial /.test(proc.stdout);
      });
    } catch (e) {
      await proc.stop();
      throw e;
    }
    return watch;
  }

  /** From now on, only crossings that come later count. */
  mark(): void {
    this.from = this.proc.stdout.length;
  }

  /** Whether a grab crossing was seen since the last `mark`. */
  grabbed(): boolean {
    return this.proc.stdout
      .slice(this.from)
      .split(/\n\s*\n/)
      .some((event) => /^\s*(Leave|Enter)Notify event/.test(event) && /\bmode NotifyGrab\b/.test(event));
  }

  /** Waits until another client has taken the pointer from the window. */
  async waitForGrab(what: string, timeoutMs = 20_000): Promise<void> {
    await waitFor(what, () => this.grabbed() || undefined, { timeoutMs });
  }

  stop(): Promise<void> {
    return this.proc.stop();
  }

  toString(): string {
    return `the pointer watch of window ${this.window}`;
  }
}

export interface DragOptions {
  /** The window that the app hands to the window manager's move or resize. */
  window: string;
  /**
   * How far, in pixels on either axis, the pointer may move before the app
   * hands the window over: the page's drag threshold. 0 (the default) when
   * the press itself hands it over, as a drag region or a resize edge does.
   */
  threshold?: number;
  /** The moves from the hand-over to `to`; about one every 10 pixels by default. */
  steps?: number;
  /**
   * What the window must show before the button goes up: by default that it
   * has moved with the pointer since the hand-over. A resize passes its own.
   */
  until?: (window: WindowInfo, moved: Point) => boolean;
  /** How long to wait for the hand-over and for the window to follow; 20 s by default. */
  timeoutMs?: number;
}

export interface Drag {
  /** Where the pointer was when the window manager took it, and from where it moves the window. */
  handOver: Point;
  /** The window before the press. */
  before: WindowInfo;
  /** The window once the button is up. */
  after: WindowInfo;
}

/**
 * Drags with the primary button as a hand does: presses at `from`, moves one
 * pixel at a time until the pointer is past `threshold`, holds still there
 * until the window manager has taken the pointer over (so the place it starts
 * from is the place the app read), moves on in small steps to `to`, waits for
 * the window to follow, and only then lets go.
 */
export async function dragPointer(d: Desktop, from: Point, to: Point, options: DragOptions): Promise<Drag> {
  const { window } = options;
  const threshold = options.threshold ?? 0;
  const timeoutMs = options.timeoutMs ?? 20_000;
  const before = await windowInfo(d, window);
  if (!before) throw new Error(`window ${window} is gone`);
  const watch = await PointerGrabWatch.start(d, window, from);
  try {
    watch.mark();
    await mouseDown(d);
    const n = stepCount(from, to);
    const untilPast = threshold > 0 ? Math.min(threshold + 1, n) : 0;
    const firstSteps = Array.from({ length: untilPast }, (_, i) => along(from, to, i + 1, n));
    await movePointerThrough(d, firstSteps);
    const handOver = firstSteps.at(-1) ?? from;
    await watch.waitForGrab(
      `the window manager to take the pointer from window ${window} at (${handOver.x}, ${handOver.y})`,
      timeoutMs,
    );
    await movePointer(d, handOver, to, options.steps ?? Math.ceil(stepCount(handOver, to) / 10));
    const moved = { x: to.x - handOver.x, y: to.y - handOver.y };
    const until = options.until ?? ((w: WindowInfo) => w.x === before.x + moved.x && w.y === before.y + moved.y);
    await waitForWindowState(d, window, `window ${window} to follow the pointer to (${to.x}, ${to.y})`, (w) => !!w && until(w, moved), {
      timeoutMs,
    });
    await mouseUp(d);
    const after = await windowInfo(d, window);
    if (!after) throw new Error(`window ${window} is gone`);
    return { handOver, before, after };
  } catch (e) {
    // A failed drag leaves no button held for the next test.
    await mouseUp(d).catch(() => {});
    throw e;
  } finally {
    await watch.stop();
  }
}
