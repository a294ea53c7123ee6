// Starting the real executable on a test desktop, with a private home.

import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { createConnection, createServer, type Server } from 'node:net';
import { dirname, isAbsolute, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { readBuildSettings, type BuildSettings } from '../../../pages/buildDefines.ts';
import { baseEnv, TAG_VAR, type Desktop } from './desktop';
import type { Env, Proc } from './proc';
import { waitFor } from './wait';
import { searchWindows, windowInfo, describe, type WindowInfo } from './x11';

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');

function fromRepo(path: string): string {
  return isAbsolute(path) ? path : join(repoRoot, path);
}

/** The release build: MIVO_BIN, by default build/mivo. */
export function releaseBinary(): string {
  return fromRepo(process.env.MIVO_BIN ?? 'build/mivo');
}

/** The test build (automation allowed, test CA trusted): MIVO_TEST_BIN, by default build-test/mivo. */
export function testBinary(): string {
  return fromRepo(process.env.MIVO_TEST_BIN ?? 'build-test/mivo');
}

/** The settings `binary` was built with: the build_settings.json its build folder holds. */
export function settingsOf(binary: string): BuildSettings {
  return readBuildSettings(join(dirname(binary), 'build_settings.json'));
}

const releaseSettings = settingsOf(releaseBinary());

/** The loopback port on which a running instance holds its single-instance guard. */
export const SINGLE_INSTANCE_PORT = releaseSettings.singleInstancePort;

/** Logical sizes of the two windows, before the display scale. */
export const PET_SIZE = { width: releaseSettings.petWindowWidth, height: releaseSettings.petWindowHeight };
export const PANEL_SIZE = { width: releaseSettings.panelWindowWidth, height: releaseSettings.panelWindowHeight };

export interface AppHome {
  home: string;
  dataHome: string;
  cacheHome: string;
  configHome: string;
  runtimeDir: string;
}

/** A fresh private home with its XDG directories; pass it to more starts to keep the app's data. */
export function makeHome(desktop: Desktop): AppHome {
  const home = desktop.scratch('home');
  const h: AppHome = {
    home,
    dataHome: join(home, '.local/share'),
    cacheHome: join(home, '.cache'),
    configHome: join(home, '.config'),
    runtimeDir: join(home, 'run'),
  };
  for (const d of [h.dataHome, h.cacheHome, h.configHome]) mkdirSync(d, { recursive: true });
  mkdirSync(h.runtimeDir, { mode: 0o700 });
  return h;
}

export interface AppOptions {
  /** The executable; the release build by default. */
  binary?: string;
  /** Changes to the app's environment, e.g. { GDK_SCALE: '2' }; undefined removes a variable. */
  env?: Env;
  /** Reuse the home of an earlier start (web storage, store files). */
  home?: AppHome;
  /** Serve the remote inspector for WebDriver; on by default for the test build. */
  inspector?: boolean;
  /** Wait until no instance holds the single-instance port; on by default. */
  waitForFreePort?: boolean;
  /** A command that runs the executable (it must exec it), e.g. ['prlimit', '--nproc=1', '--']. */
  wrapper?: string[];
  /**
   * The settings the executable was built with, for one that no build folder holds (an installed one); by
   * default the build_settings.json beside it.
   */
  settings?: BuildSettings;
}

export interface AppWindows {
  pet: string;
  panel: string;
}

export class App {
  constructor(
    readonly desktop: Desktop,
    readonly proc: Proc,
    readonly home: AppHome,
    readonly env: Env,
    /** The display scale (GDK_SCALE) the app runs at. */
    readonly scale: number,
    /** The port of the remote inspector, when the app serves one. */
    readonly inspectorPort: number | undefined,
    /** The settings its executable was built with. */
    readonly settings: BuildSettings,
  ) {}

  get pid(): number {
    return this.proc.pid;
  }

  /** The app's own data directory, where its web storage and store files live. */
  get dataDir(): string {
    return join(this.home.dataHome, this.settings.dataFolder);
  }

  /** The app's own cache directory. */
  get cacheDir(): string {
    return join(this.home.cacheHome, this.settings.dataFolder);
  }

  /** The app's top-level windows (by its process id), in creation order. */
  async topLevels(): Promise<WindowInfo[]> {
    const ids = await searchWindows(this.desktop, ['--all', '--pid', String(this.pid), '--classname', '^mivo$']);
    const infos = await Promise.all(ids.map((id) => windowInfo(this.desktop, id)));
    return infos.filter((i): i is WindowInfo => i !== undefined);
  }

  /**
   * Waits until the pet window is on the screen and the panel window exists,
   * telling them apart by their initial sizes, and answers their ids.
   */
  async waitForWindows(timeoutMs = 20_000, intervalMs = 100): Promise<AppWindows> {
    const pet = { width: PET_SIZE.width * this.scale, height: PET_SIZE.height * this.scale };
    const panel = { width: PANEL_SIZE.width * this.scale, height: PANEL_SIZE.height * this.scale };
    return waitFor(
      'the pet window on the screen and the panel window',
      async () => {
        if (!this.proc.alive()) {
          throw new Error(`the app exited (${JSON.stringify(this.proc.exitInfo)}): ${this.proc.stderr.trim()}`);
        }
        const all = await this.topLevels();
        const p = all.find((w) => w.width === pet.width && w.height === pet.height && w.viewable);
        const q = all.find((w) => w.width === panel.width && w.height === panel.height);
        if (p && q) return { pet: p.id, panel: q.id };
        throw new Error(`windows so far: ${all.map(describe).join('; ') || 'none'}`);
      },
      { timeoutMs, intervalMs },
    );
  }

  /** Waits until the remote inspector accepts connections. */
  async waitForInspector(timeoutMs = 20_000): Promise<void> {
    const port = this.inspectorPort;
    if (port === undefined) throw new Error('this app was started without the remote inspector');
    await waitFor(`the app's remote inspector on port ${port}`, () => canConnect(port), { timeoutMs });
  }

  /** Waits for the end of the app, failing after `timeoutMs`. */
  waitExit(timeoutMs = 10_000) {
    return this.proc.waitExit(timeoutMs);
  }

  /** Ends the app and its web processes if they still run. */
  stop(): Promise<void> {
    return this.proc.stop();
  }
}

/** Starts the app on `desktop`; it is stopped with the desktop at the latest. */
export async function startApp(desktop: Desktop, options: AppOptions = {}): Promise<App> {
  const binary = options.binary ?? releaseBinary();
  const home = options.home ?? makeHome(desktop);
  const inspector = options.inspector ?? binary === testBinary();
  const inspectorPort = inspector ? await freePort() : undefined;
  if (options.waitForFreePort ?? true) await waitForFreePort(SINGLE_INSTANCE_PORT);

  const env: Env = {
    ...baseEnv(),
    HOME: home.home,
    XDG_DATA_HOME: home.dataHome,
    XDG_CACHE_HOME: home.cacheHome,
    XDG_CONFIG_HOME: home.configHome,
    XDG_RUNTIME_DIR: home.runtimeDir,
    DISPLAY: desktop.display,
    DBUS_SESSION_BUS_ADDRESS: desktop.env.DBUS_SESSION_BUS_ADDRESS,
    // GTK and WebKit would otherwise start accessibility bus services.
    NO_AT_BRIDGE: '1',
    GTK_A11Y: 'none',
    // The web engine's sound starts GStreamer, which without a plugin registry
    // scans every plugin first: seconds of a busy machine, inside the pet's
    // first click. A user's cache keeps the registry from run to run; the apps
    // started here, each with a fresh home, share one the same way.
    GST_REGISTRY_1_0: join(tmpdir(), `mivo-e2e-gst-registry-${process.getuid?.() ?? 0}.bin`),
    [TAG_VAR]: desktop.tag,
    WEBKIT_INSPECTOR_SERVER: inspectorPort !== undefined ? `127.0.0.1:${inspectorPort}` : undefined,
    ...options.env,
  };
  const scale = Number(env.GDK_SCALE ?? '1');
  const [command, ...args] = [...(options.wrapper ?? []), binary];
  const proc = desktop.launch('mivo', command, args, env);
  return new App(desktop, proc, home, env, scale, inspectorPort, options.settings ?? settingsOf(binary));
}

/** Whether something accepts a connection on 127.0.0.1:`port` right now. */
export function canConnect(port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const socket = createConnection({ host: '127.0.0.1', port });
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

/** A loopback TCP port that nothing listens on at the moment. */
export function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      server.close(() => {
        if (address && typeof address === 'object') resolve(address.port);
        else reject(new Error('no port'));
      });
    });
  });
}

/** Whether a program could bind the port on 127.0.0.1 right now. */
export function portIsFree(port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const server = createServer();
    server.once('error', () => resolve(false));
    server.listen({ port, host: '127.0.0.1', exclusive: true }, () => server.close(() => resolve(true)));
  });
}

export async function waitForFreePort(port: number, timeoutMs = 10_000): Promise<void> {
  await waitFor(
    `127.0.0.1:${port} to be free (is another instance of the app running on this machine?)`,
    () => portIsFree(port),
    { timeoutMs },
  );
}

/** Holds a port as another program would: a listening socket on 127.0.0.1. */
export function holdPort(port: number): Promise<Server> {
  return new Promise((resolve, reject) => {
    const server = createServer((socket) => socket.destroy());
    server.once('error', reject);
    server.listen({ port, host: '127.0.0.1', exclusive: true }, () => resolve(server));
  });
}
