// A private X desktop for one test file: Xvfb on a free display, a session
// bus, openbox as the window manager, xcompmgr as the compositor (a
// transparent window needs one) and, when asked, trayer as the XEmbed tray.

import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { randomUUID } from 'node:crypto';
import type { Readable } from 'node:stream';

import { arrangeMonitors, launchDummyXorg, screenOf, type Monitor } from './monitors';
import { check, launch, run, taggedProcesses, type Env, type Leftover, type Proc } from './proc';
import { sleep, waitFor } from './wait';

/** Every process a test starts carries this variable; see `leftovers`. */
export const TAG_VAR = 'MIVO_E2E_TAG';

export interface DesktopOptions {
  width?: number;
  height?: number;
  /** The colour of the desktop behind every window, as "#rrggbb". */
  rootColor?: string;
  /** Start trayer, an XEmbed system tray, along the bottom edge. */
  tray?: boolean;
  /**
   * Several monitors on one screen, on Xorg's dummy driver instead of Xvfb
   * (see monitors.ts); the screen then spans them all, and width and height
   * are not used.
   */
  monitors?: Monitor[];
}

export class Desktop {
  /** What `stop` undoes, last first: the programs and the work registered with `onStop`. */
  private readonly stoppers: (() => Promise<void>)[] = [];

  constructor(
    readonly display: string,
    readonly width: number,
    readonly height: number,
    /** A scratch directory that goes with the desktop. */
    readonly dir: string,
    readonly tag: string,
    /** The environment of the desktop's own programs: display, bus, tag. */
    readonly env: Env,
  ) {}

  /** Runs a short X client (xdotool, xprop, ...) against this display. */
  run(cmd: string, args: string[], timeoutMs?: number) {
    return run(cmd, args, { env: this.env, timeoutMs });
  }

  /** Runs an X client that must succeed and answers its output. */
  check(cmd: string, args: string[], timeoutMs?: number): Promise<string> {
    return check(cmd, args, this.env, timeoutMs);
  }

  /** Starts a long-lived program on this desktop; it is stopped with it. */
  launch(name: string, cmd: string, args: string[], env: Env = this.env): Proc {
    const proc = launch(name, cmd, args, { env: { ...env, [TAG_VAR]: this.tag } });
    this.stoppers.push(() => proc.stop());
    return proc;
  }

  /** Registers clean-up work for `stop`, which runs it before what was registered earlier. */
  onStop(stopper: () => Promise<void>): void {
    this.stoppers.push(stopper);
  }

  /** Paints the desktop background, which shows through transparent windows. */
  async setRootColor(color: string): Promise<void> {
    await this.check('hsetroot', ['-solid', color]);
    // xcompmgr sometimes misses the new background until something is
    // damaged; xrefresh damages the whole screen once.
    await this.check('xrefresh', []);
  }

  /** A fresh directory under the desktop's scratch directory. */
  scratch(prefix: string): string {
    const base = join(this.dir, 'scratch');
    mkdirSync(base, { recursive: true });
    return mkdtempSync(join(base, `${prefix}-`));
  }

  /** Stops everything started on this desktop and removes its files. */
  async stop(): Promise<void> {
    const errors: unknown[] = [];
    for (const stopper of this.stoppers.splice(0).reverse()) {
      try {
        await stopper();
      } catch (e) {
        errors.push(e);
      }
    }
    rmSync(this.dir, { recursive: true, force: true });
    if (errors.length > 0) throw errors[0];
  }

  /**
   * Processes started by this desktop that still run: none after `stop`.
   * Waits up to `timeoutMs` for killed processes to finish dying.
   */
  async leftovers(timeoutMs = 5000): Promise<Leftover[]> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const left = taggedProcesses(TAG_VAR, this.tag);
      if (left.length === 0 || Date.now() >= deadline) return left;
      await sleep(100);
    }
  }
}

/** The environment a test program starts from: no display, bus or XDG dirs of the caller. */
export function baseEnv(): Env {
  return {
    PATH: process.env.PATH ?? '/usr/local/bin:/usr/bin:/bin',
    LANG: 'C.UTF-8',
    TMPDIR: process.env.TMPDIR,
    USER: process.env.USER,
    LOGNAME: process.env.LOGNAME,
  };
}

function readLine(stream: Readable, what: string, timeoutMs: number): Promise<string> {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), timeoutMs);
    stream.setEncoding('utf8');
    stream.on('data', (s: string) => {
      text += s;
      const nl = text.indexOf('\n');
      if (nl >= 0) {
        clearTimeout(timer);
        resolve(text.slice(0, nl).trim());
      }
    });
    stream.on('end', () => {
      clearTimeout(timer);
      reject(new Error(`${what}: the stream ended first`));
    });
  });
}

export async function startDesktop(options: DesktopOptions = {}): Promise<Desktop> {
  const { width, height } = options.monitors
    ? screenOf(options.monitors)
    : { width: options.width ?? 1280, height: options.height ?? 800 };
  const dir = mkdtempSync(join(tmpdir(), 'mivo-e2e-'));
  const tag = randomUUID();
  const home = join(dir, 'desktop-home');
  mkdirSync(home, { recursive: true });
  const env0: Env = { ...baseEnv(), HOME: home, [TAG_VAR]: tag };

  // The X server (Xvfb, or Xorg for several monitors) picks a free display
  // itself and writes its number to fd 3.
  const xvfb = options.monitors
    ? launchDummyXorg(dir, env0, options.monitors)
    : launch(
        'Xvfb',
        'Xvfb',
        ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp', '-noreset'],
        { env: env0, extraPipes: 1 },
      );
  let number: string;
  try {
    number = await readLine(xvfb.child.stdio[3] as Readable, `the ${xvfb.name} display number`, 15_000);
  } catch (e) {
    await xvfb.stop();
    rmSync(dir, { recursive: true, force: true });
    throw new Error(`${xvfb.name} did not start: ${(e as Error).message}; ${xvfb.stderr.trim()}`);
  }
  const display = `:${number}`;
  const env: Env = { ...env0, DISPLAY: display };
  const desktop = new Desktop(display, width, height, dir, tag, env);
  desktop.onStop(() => xvfb.stop());

  try {
    if (options.monitors) await arrangeMonitors(desktop, options.monitors);
    const bus = desktop.launch('dbus-daemon', 'dbus-daemon', ['--session', '--nofork', '--print-address=1']);
    const address = await readLine(bus.child.stdout as Readable, 'the session bus address', 10_000);
    env.DBUS_SESSION_BUS_ADDRESS = address;

    await desktop.setRootColor(options.rootColor ?? '#3366cc');
    desktop.launch('openbox', 'openbox', ['--sm-disable']);
    await waitFor('openbox to manage the screen', async () => {
      const out = await desktop.check('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']);
      return out.includes('window id');
    });
    desktop.launch('xcompmgr', 'xcompmgr', []);
    await waitFor('xcompmgr to composite the screen', async () => {
      const out = await desktop.check('xwininfo', ['-root', '-children']);
      return out.includes('"xcompmgr"');
    });
    if (options.tray) {
      desktop.launch('trayer', 'trayer', [
        '--edge', 'bottom', '--align', 'right', '--widthtype', 'request', '--height', '32',
        '--SetDockType', 'true', '--SetPartialStrut', 'true', '--transparent', 'false',
      ]);
      await waitFor('trayer to show its panel', async () => {
        const r = await desktop.run('xdotool', ['search', '--onlyvisible', '--class', '^trayer$']);
        return r.code === 0 && r.stdout.trim() !== '';
      });
    }
  } catch (e) {
    await desktop.stop();
    throw e;
  }
  return desktop;
}
