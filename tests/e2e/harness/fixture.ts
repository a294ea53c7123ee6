// The set-up that nearly every end-to-end file repeats, made once: a desktop
// for the file, the test build on it, ready for a user's hands, and a
// screenshot of every failed test. Call these at the top of a file or of a
// describe block: they register the block's hooks themselves and answer an
// object that stands for the desktop or the app while the block's tests run.

import { afterAll, afterEach, beforeAll, beforeEach, expect } from 'vitest';

import { makeHome, type AppHome, type AppOptions } from './app';
import { keepScreenshot } from './artifacts';
import { startDesktop, type Desktop, type DesktopOptions } from './desktop';
import { waitFor } from './wait';
import { restartDrivenApp, startDrivenApp, waitForPetPlaced, type DrivenApp } from './webdriver';

/**
 * An object that stands for one made later (in a beforeAll) or replaced (by a
 * restart): every property read goes to the current one, so a file can hold
 * it in a `const` at its top and use it in its tests as the thing itself.
 */
function live<T extends object>(what: string, current: () => T | undefined, extra: object = {}): T {
  return new Proxy(extra as T, {
    get(_, key) {
      if (Reflect.has(extra, key)) return Reflect.get(extra, key);
      // Not a promise: `await` and test runners look for a `then`.
      if (key === 'then') return undefined;
      const target = current();
      if (target === undefined) throw new Error(`${what} exists only while the tests of its block run`);
      const value = Reflect.get(target, key, target);
      return typeof value === 'function' ? value.bind(target) : value;
    },
  });
}

/**
 * Something a block's tests use beside the desktop and the app (a fixture pet
 * service, a listener, a browser), started before them and stopped after
 * them. Call it before `useDesktop` for what must be there before the app
 * starts: the hooks of the block run in the order of their calls, and their
 * endings in the opposite order.
 */
export function useResource<T extends object>(
  what: string,
  start: () => Promise<T> | T,
  stop: (resource: T) => Promise<unknown> | unknown,
): T {
  let resource: T | undefined;
  beforeAll(async () => {
    resource = await start();
  });
  afterAll(async () => {
    const r = resource;
    resource = undefined;
    if (r !== undefined) await stop(r);
  });
  return live(what, () => resource);
}

/** The name each desktop of `useDesktop` gives its screenshots, and the failed tests already kept. */
const screenshotNames = new WeakMap<Desktop, string>();
const kept = new WeakSet<object>();

interface FinishedTest {
  name: string;
  fails?: boolean;
  result?: { state?: string };
}

/**
 * Keeps a screenshot of `desktop` for a test that failed (and was not
 * expected to), once: the app's hooks call it before they stop an app that a
 * test used, the desktop's own hook after the test.
 */
async function keepFailure(desktop: Desktop, task: FinishedTest): Promise<void> {
  const name = screenshotNames.get(desktop);
  if (name === undefined || task.result?.state !== 'fail' || task.fails || kept.has(task)) return;
  kept.add(task);
  await keepScreenshot(desktop, `${name}-${task.name}`);
}

/**
 * A desktop for the tests of the enclosing block: started before them,
 * stopped after them with a check that nothing it started still runs. A
 * failed test leaves a screenshot named `name-<test>` (see artifacts.ts).
 */
export function useDesktop(name: string, options: DesktopOptions = {}): Desktop {
  let desktop: Desktop | undefined;
  beforeAll(async () => {
    desktop = await startDesktop(options);
  });
  afterAll(async () => {
    const d = desktop;
    desktop = undefined;
    await d?.stop();
    expect(await d?.leftovers()).toEqual([]);
  });
  const fixture = live(`the desktop of ${name}`, () => desktop);
  screenshotNames.set(fixture, name);
  afterEach(async ({ task }) => {
    if (desktop) await keepFailure(fixture, task);
  });
  return fixture;
}

export interface AppFixture extends DrivenApp {
  /**
   * Quits as a user does and starts again on the same home (see
   * `restartDrivenApp`), with the block's options changed by `options`, ready
   * for input; this object then stands for the new start.
   */
  restart(options?: AppOptions, whileStopped?: () => Promise<void>): Promise<void>;
  /**
   * Starts the app now, with the block's options changed by `options` (a
   * fresh home unless they name one), and ready as the block asks; an app
   * this object stood for is stopped first (it may have ended already).
   */
  start(options?: AppOptions): Promise<void>;
  /** Stops the app; until the next start, this object stands for none. */
  stop(): Promise<void>;
}

export interface AppFixtureOptions {
  /**
   * When the app starts: before the block's tests (`'all'`, the default);
   * before each test, stopped after it (`'each'`); or only when a test calls
   * `start()`, stopped after that test (`'test'`).
   */
  start?: 'all' | 'each' | 'test';
  /**
   * What a start waits for: the pet page taking input (`'input'`, the
   * default, see `waitForAppReady`); that and, at a start on a home made
   * for it, the pet page's own placement, which would undo a move made
   * sooner (`'placed'`, see `waitForPetPlaced`); or only the windows and the session
   * (`'session'`), for a test that measures what happens from the start on.
   */
  ready?: 'input' | 'placed' | 'session';
}

/**
 * The test build on `desktop` for the tests of the enclosing block, started
 * before them and ready for input (see `waitForAppReady`), stopped after
 * them. `options` may be a function, read at each start (a restart keeps
 * what it answered), for options that depend on earlier set-up (a PATH); it
 * is handed the home the start will use unless its answer names another, so
 * that it can put files there first. `fixture` says when the app starts and
 * what a start waits for.
 */
export function useDrivenApp(
  desktop: Desktop,
  options: AppOptions | ((home: AppHome) => AppOptions) = {},
  fixture: AppFixtureOptions = {},
): AppFixture {
  let driven: DrivenApp | undefined;
  // The options of the latest start, which a restart keeps.
  let started: AppOptions = {};
  const optionsFor = (home: AppHome) => ({ home, ...(typeof options === 'function' ? options(home) : options) });
  const ready = async (d: DrivenApp, firstStart: boolean) => {
    if (fixture.ready === 'session') return;
    await waitForAppReady(d);
    if (fixture.ready === 'placed' && firstStart) await waitForPetPlaced(desktop, d);
  };
  const stop = async () => {
    const d = driven;
    driven = undefined;
    await d?.stop();
  };
  const start = async (changes: AppOptions = {}) => {
    await stop();
    const home = changes.home ?? makeHome(desktop);
    started = { ...optionsFor(home), ...changes };
    driven = await startDrivenApp(desktop, started);
    // Only a home made for this start has no saved place of the pet.
    await ready(driven, !changes.home && started.home === home);
  };

  const when = fixture.start ?? 'all';
  if (when === 'all') {
    beforeAll(() => start());
    afterAll(stop);
  } else {
    if (when === 'each') beforeEach(() => start());
    // A failed test's screenshot shows the app it used: it is taken before the app stops.
    afterEach(async ({ task }) => {
      await keepFailure(desktop, task);
      await stop();
    });
    afterAll(stop);
  }

  const extra = {
    async restart(restartOptions: AppOptions = {}, whileStopped?: () => Promise<void>) {
      if (!driven) throw new Error('no app to restart');
      started = { ...started, ...restartOptions };
      driven = await restartDrivenApp(desktop, driven, started, whileStopped);
      await ready(driven, false);
    },
    start,
    stop,
  };
  return live('the app', () => driven, extra) as AppFixture;
}

/**
 * Waits until the pet page takes a user's input: its document loaded and its
 * frame loop drawing (a press before its handlers exist would be lost). The
 * panel page, hidden at start, is ready once it is painted on the screen
 * (panel-support's openPanel waits for that).
 */
export async function waitForAppReady(driven: DrivenApp, timeoutMs = 20_000): Promise<void> {
  await waitFor(
    'the pet page loaded and drawing frames',
    async () => {
      const state = await driven.pages.execAsync<string>(
        'pet',
        `const done = arguments[arguments.length - 1];
         if (document.readyState !== 'complete') { done(document.readyState); return; }
         requestAnimationFrame(() => requestAnimationFrame(() => done('drawing')));`,
      );
      if (state === 'drawing') return true;
      throw new Error(`the pet page is ${state}`);
    },
    { timeoutMs },
  );
}

// Options for a file whose set-up differs from one test build for all its
// tests: a service that must listen before the app (or start after it), the
// release build or an app no session drives, an app of each test, a port held
// as another program would hold it. Each registers its own hooks as the two
// above do; registered in the order the set-up needs, they run in that order
// and stop in the reverse one.

import type { Server } from 'node:net';
import { beforeEach } from 'vitest';
import { holdPort, startApp, waitForFreePort, type App, type AppWindows } from './app';

export interface ServiceFixture {
  /** Starts the service anew (a fresh one, knowing nothing of before), closing the current one if it still runs. */
  restart(): Promise<void>;
}

/**
 * A service of the tests (the fixture pet service, a listener) for the tests
 * of the enclosing block: started by `start` in a beforeAll, at the point
 * where this is called among the block's other set-up (before `useDrivenApp`,
 * it listens before the app starts), closed after them. A test may close it
 * and `restart` it.
 */
export function useService<T extends { close(): Promise<unknown> }>(
  what: string,
  start: () => Promise<T>,
): T & ServiceFixture {
  let service: T | undefined;
  let closed = false;
  const close = async () => {
    if (closed) return;
    closed = true;
    await service?.close();
  };
  beforeAll(async () => {
    service = await start();
    closed = false;
  });
  afterAll(async () => {
    await close();
    service = undefined;
  });
  const extra = {
    close,
    async restart() {
      await close();
      service = await start();
      closed = false;
    },
  };
  return live(what, () => service, extra) as T & ServiceFixture;
}

export interface AppWithWindows extends App {
  /** The X ids of its two windows. */
  readonly windows: AppWindows;
}

/**
 * An app that no session drives, by default the release build, for the tests
 * of the enclosing block: started before them once both its windows exist
 * (within `timeoutMs`), stopped after them.
 */
export function useApp(
  desktop: Desktop,
  options: AppOptions | (() => AppOptions) = {},
  timeoutMs = 20_000,
): AppWithWindows {
  let app: App | undefined;
  let windows: AppWindows | undefined;
  beforeAll(async () => {
    app = await startApp(desktop, typeof options === 'function' ? options() : options);
    windows = await app.waitForWindows(timeoutMs);
  });
  afterAll(async () => {
    const a = app;
    app = undefined;
    windows = undefined;
    await a?.stop();
  });
  const extra = {
    get windows() {
      if (!windows) throw new Error('the app exists only while the tests of its block run');
      return windows;
    },
  };
  return live('the app', () => app, extra) as AppWithWindows;
}

export interface TestApps {
  /** Starts the app (by default the release build) for this test alone. */
  start(options?: AppOptions): Promise<App>;
  /** Starts the test build with a session for this test alone; it is not waited for to be ready for input. */
  startDriven(options?: AppOptions): Promise<DrivenApp>;
}

/**
 * Apps that each test starts itself, as many as it needs: whatever a test
 * started is stopped when it ends, after the screenshot of its failure.
 */
export function useTestApps(desktop: Desktop): TestApps {
  const started: { stop(): Promise<void> }[] = [];
  // What a beforeEach answers runs after every afterEach hook of the test.
  beforeEach(() => async () => {
    for (const one of started.splice(0).reverse()) await one.stop();
  });
  return {
    async start(options = {}) {
      const app = await startApp(desktop, options);
      started.push(app);
      return app;
    },
    async startDriven(options = {}) {
      const driven = await startDrivenApp(desktop, options);
      started.push(driven);
      return driven;
    },
  };
}

/**
 * The test build on `desktop` for each test of the enclosing block, started
 * before it and ready for input, stopped after it (after the screenshot of
 * its failure): for tests that each end the app or change it for good.
 */
export function useDrivenAppPerTest(desktop: Desktop, options: AppOptions | (() => AppOptions) = {}): DrivenApp {
  let driven: DrivenApp | undefined;
  const stop = async () => {
    const d = driven;
    driven = undefined;
    await d?.stop();
  };
  beforeEach(async () => {
    try {
      driven = await startDrivenApp(desktop, typeof options === 'function' ? options() : options);
      await waitForAppReady(driven);
    } catch (e) {
      await stop();
      throw e;
    }
    return stop;
  });
  return live('the app of a test', () => driven);
}

/**
 * A port on 127.0.0.1 held as another program would hold it, for the tests of
 * the enclosing block: taken once it is free, let go after them.
 */
export function useHeldPort(port: number): void {
  let holder: Server | undefined;
  beforeAll(async () => {
    await waitForFreePort(port);
    holder = await holdPort(port);
  });
  afterAll(async () => {
    const h = holder;
    holder = undefined;
    if (h) await new Promise((resolve) => h.close(resolve));
  });
}
