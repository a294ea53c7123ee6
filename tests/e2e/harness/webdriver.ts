// Driving the app's own two web views with WebDriver (test build only).
//
// The harness starts the app itself, with its remote inspector on a private
// port, and a WebKitWebDriver that attaches to it (--target) instead of
// launching a browser; so the test keeps the app's process, exit status and
// output in its own hands.

import { Capabilities, WebDriver } from 'selenium-webdriver';
import { Executor, HttpClient } from 'selenium-webdriver/http';

import { freePort, PET_SIZE, startApp, testBinary, type App, type AppOptions, type AppWindows } from './app';
import type { Desktop } from './desktop';
import type { Proc } from './proc';
import { engineProcesses, waitForGroupEnd } from './process-group';
import { waitForWindowState } from './x11';
import { waitFor } from './wait';

export type Label = 'pet' | 'panel';

/** The answer of the native side to a page's call. */
export type Reply = { ok: true; value: unknown } | { ok: false; error: string };

/** One native push that a page received: kind and payload. */
export interface Push {
  kind: string;
  payload: unknown;
}

const driverBinary = process.env.MIVO_WEBDRIVER ?? '/usr/bin/WebKitWebDriver';

// Runs in the page: one call through the page's native message handler.
const invokeScript = `
  const done = arguments[arguments.length - 1];
  window.webkit.messageHandlers.mivo.postMessage({ cmd: arguments[0], args: arguments[1] })
    .then(done, (e) => done({ ok: false, error: 'postMessage rejected: ' + String(e) }));`;

// Runs in the page: keeps every native push in a list, and still hands it to
// the page's own receiver.
const recordScript = `
  const key = Symbol.for('mivo.ipc.push');
  if (!window.__e2ePushes) {
    window.__e2ePushes = [];
    const previous = globalThis[key];
    globalThis[key] = (kind, payload) => {
      window.__e2ePushes.push({ kind, payload });
      if (previous) previous(kind, payload);
    };
  }`;

export class PageSession {
  private current: Label | undefined;

  /** The web engine's processes of the app when the session began. */
  private readonly helpersAtStart: Map<number, string>;

  constructor(
    readonly driver: WebDriver,
    private readonly handles: Record<Label, string>,
    private readonly driverProc: Proc,
    private readonly app: App,
  ) {
    this.helpersAtStart = engineProcesses(app.pid);
  }

  /** Makes the view of window `label` the one that scripts run in. */
  async use(label: Label): Promise<void> {
    if (this.current === label) return;
    await this.session(() => this.driver.switchTo().window(this.handles[label]));
    this.current = label;
  }

  /** Runs a script in the page of `label` and answers its result. */
  async exec<T>(label: Label, script: string, ...args: unknown[]): Promise<T> {
    await this.use(label);
    return (await this.session(() => this.driver.executeScript(script, ...args))) as T;
  }

  /** Runs an asynchronous script (its last argument is the callback) in the page of `label`. */
  async execAsync<T>(label: Label, script: string, ...args: unknown[]): Promise<T> {
    await this.use(label);
    return (await this.session(() => this.driver.executeAsyncScript(script, ...args))) as T;
  }

  /**
   * Runs one WebDriver command. The driver ends the session for good when the
   * app's automation ends (its web or network process lost, the app gone) and
   * then says no more than that; the failure says what became of the app and
   * its engine's processes, and what the app printed, so that a rare loss can
   * be told apart from a fault of the test.
   */
  private async session<T>(command: () => Promise<T>): Promise<T> {
    try {
      return await command();
    } catch (e) {
      if (!(e instanceof Error) || e.name !== 'NoSuchSessionError') throw e;
      throw new Error(`the WebDriver session is gone (${e.message || 'no reason given'}): ${this.whatBecameOfTheApp()}`);
    }
  }

  private whatBecameOfTheApp(): string {
    const proc = this.app.proc;
    const now = engineProcesses(this.app.pid);
    const lost = [...this.helpersAtStart].filter(([pid]) => !now.has(pid)).map(([pid, command]) => `${command} ${pid}`);
    const status = proc.alive() ? 'the app still runs' : `the app exited (${JSON.stringify(proc.exitInfo)})`;
    const helpers = lost.length > 0 ? `, its ${lost.join(', ')} gone` : ', its web engine processes as they were';
    return `${status}${helpers}; the end of its output:\n${proc.stderr.slice(-2000)}`;
  }

  /** Calls a native command or shell service from the page of `label`. */
  invoke(label: Label, cmd: string, args: unknown = {}): Promise<Reply> {
    return this.execAsync<Reply>(label, invokeScript, cmd, args);
  }

  /**
   * Starts a call without waiting for its answer, for calls that end the app
   * (quit_app): the WebDriver answer could not get out of a process that is
   * gone. The call runs a moment after the script has returned.
   */
  async fire(label: Label, cmd: string, args: unknown = {}): Promise<void> {
    await this.exec(
      label,
      `const [cmd, args] = arguments;
       setTimeout(() => window.webkit.messageHandlers.mivo.postMessage({ cmd, args }), 200);`,
      cmd,
      args,
    );
  }

  /** Calls and insists on success, answering the value. */
  async invokeOk<T = unknown>(label: Label, cmd: string, args: unknown = {}): Promise<T> {
    const reply = await this.invoke(label, cmd, args);
    if (!reply.ok) throw new Error(`${cmd} from ${label} failed: ${reply.error}`);
    return reply.value as T;
  }

  /** From now on, keeps the native pushes that the page of `label` receives. */
  async recordPushes(label: Label): Promise<void> {
    await this.exec(label, recordScript);
  }

  /** The pushes kept so far in the page of `label`. */
  async pushes(label: Label): Promise<Push[]> {
    return this.exec<Push[]>(label, 'return window.__e2ePushes || [];');
  }

  /** Ends the session and the driver; the app itself goes on running. */
  async close(): Promise<void> {
    // The app may be gone already (quit_app), and the driver then cannot answer; or it may hang, and the driver
    // then never answers: either way the driver is stopped after a bounded wait, and a late failure of the quit
    // is of no interest.
    let timer: NodeJS.Timeout | undefined;
    const bounded = new Promise<void>((resolve) => {
      timer = setTimeout(resolve, 10_000);
    });
    const quit = this.driver.quit().catch(() => undefined);
    await Promise.race([quit, bounded]);
    clearTimeout(timer);
    await this.driverProc.stop();
  }
}

/** Attaches a WebDriver session to a running test-build app, with both views found by their pages. */
export async function openSession(app: App): Promise<PageSession> {
  if (app.inspectorPort === undefined) throw new Error('the app was started without its remote inspector');
  await app.waitForInspector();
  const port = await freePort();
  const driverProc = app.desktop.launch(
    'WebKitWebDriver',
    driverBinary,
    [`--port=${port}`, `--target=127.0.0.1:${app.inspectorPort}`],
    app.env,
  );
  try {
    const url = `http://127.0.0.1:${port}`;
    await waitFor('WebKitWebDriver to listen', async () => (await fetch(`${url}/status`)).ok, { timeoutMs: 15_000 });
    const driver = await WebDriver.createSession(
      new Executor(new HttpClient(url)),
      new Capabilities({ browserName: 'mivo' }),
    );
    await driver.manage().setTimeouts({ script: 20_000 });
    const handles = await waitFor(
      'both web views (the pet page and the panel page)',
      async () => {
        const found: Partial<Record<Label, string>> = {};
        for (const handle of await driver.getAllWindowHandles()) {
          await driver.switchTo().window(handle);
          const path = new URL(await driver.getCurrentUrl()).pathname;
          if (path === '/') found.pet = handle;
          if (path === '/panel') found.panel = handle;
        }
        if (found.pet && found.panel) return found as Record<Label, string>;
        throw new Error(`views found: ${JSON.stringify(found)}`);
      },
      { timeoutMs: 15_000 },
    );
    return new PageSession(driver, handles, driverProc, app);
  } catch (e) {
    await driverProc.stop();
    throw e;
  }
}

export interface DrivenApp {
  app: App;
  windows: AppWindows;
  pages: PageSession;
  /** Ends the session and the app. */
  stop(): Promise<void>;
}

/** Starts the test build and attaches a session to its views once both windows exist. */
export async function startDrivenApp(desktop: Desktop, options: AppOptions = {}): Promise<DrivenApp> {
  const app = await startApp(desktop, { binary: testBinary(), ...options });
  try {
    const windows = await app.waitForWindows();
    const pages = await openSession(app);
    return {
      app,
      windows,
      pages,
      async stop() {
        try {
          await pages.close();
        } finally {
          await app.stop();
        }
      },
    };
  } catch (e) {
    await app.stop();
    throw e;
  }
}

/**
 * Quits a driven app the way a user does (`quit_app`), waits until its web
 * engine helpers have written the web storage, runs `whileStopped` if given,
 * and starts it again on the same home.
 */
export async function restartDrivenApp(
  desktop: Desktop,
  driven: DrivenApp,
  options: AppOptions = {},
  whileStopped?: () => Promise<void>,
): Promise<DrivenApp> {
  await driven.pages.fire('panel', 'quit_app');
  const exit = await driven.app.waitExit();
  if (exit.code !== 0) throw new Error(`quit_app ended the app with ${JSON.stringify(exit)}`);
  await waitForGroupEnd(driven.app.pid);
  const home = driven.app.home;
  await driven.stop();
  await whileStopped?.();
  return startDrivenApp(desktop, { ...options, home });
}

/**
 * Waits until the pet page, starting without a saved place, has put its
 * window bottom-centre of the screen; moves a test makes before that would be
 * undone by it.
 */
export async function waitForPetPlaced(desktop: Desktop, driven: DrivenApp): Promise<void> {
  const s = driven.app.scale;
  const place = {
    x: Math.round((desktop.width - PET_SIZE.width * s) / 2),
    y: Math.round(desktop.height - (PET_SIZE.height + 80) * s), // 80: the page's margin above the bottom
  };
  await waitForWindowState(desktop, driven.windows.pet, `the pet page’s own placement at (${place.x}, ${place.y})`, (w) =>
    !!w && w.x === place.x && w.y === place.y,
  );
}
