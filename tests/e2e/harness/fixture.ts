// The set-up that nearly every end-to-end file repeats, made once: a desktop
// for the file, the app on it (driven by a session or not), ready for a
// user's hands, what else its tests use (the cloud service, a listener, a held
// port), and a screenshot of every failed test. Call these at the top of a
// file or of a describe block: each registers its own hooks where it is called
// and answers an object that stands for the thing while the block's tests run.
// Hooks run in the order of their calls and stop in the reverse one, so a
// service called for before the app listens before the app starts.

import type { Server } from 'node:net';

import { afterAll, afterEach, beforeAll, beforeEach, expect } from 'vitest';

import type { FixturePetService } from '../../fixture';
import {
  holdPort,
  makeHome,
  startApp,
  waitForFreePort,
  type App,
  type AppHome,
  type AppOptions,
  type AppWindows,
} from './app';
import { live } from '../../support/live';
import { keepScreenshot } from './artifacts';
import { startDesktop, type Desktop, type DesktopOptions } from './desktop';
import { startCloud } from './testCa';
import { waitFor } from './wait';
import { restartDrivenApp, startDrivenApp, waitForPetPlaced, type DrivenApp } from './webdriver';

export interface ResourceFixture {
  /** Stops it now; what it recorded stays readable, and the block's end has nothing left to stop. */
  close(): Promise<void>;
  /**
   * Starts a fresh one in its place, knowing nothing of before, stopping the current one first if it still runs.
   * Not named `restart`, which a resource may have itself (the fixture pet service's restart in place).
   */
  replace(): Promise<void>;
}

/**
 * Something the block's tests use beside the desktop and the app (a fixture
 * pet service, a listener, a browser), started by `start` in a beforeAll and
 * stopped by `stop` (by default its `close()`) after the block. Called before
 * `useDrivenApp`, it is there before the app starts and stops after it.
 */
export function useResource<T extends { close(): unknown }>(what: string, start: () => Promise<T> | T): T & ResourceFixture;
export function useResource<T extends object>(
  what: string,
  start: () => Promise<T> | T,
  stop: (resource: T) => unknown,
): T & ResourceFixture;
export function useResource<T extends object>(
  what: string,
  start: () => Promise<T> | T,
  stop: (resource: T) => unknown = (resource) => (resource as { close(): unknown }).close(),
): T & ResourceFixture {
  let resource: T | undefined;
  let running = false;
  const close = async () => {
    if (!running) return;
    running = false;
    await stop(resource!);
  };
  const replace = async () => {
    await close();
    resource = await start();
    running = true;
  };
  beforeAll(replace);
  afterAll(async () => {
    await close();
    resource = undefined;
  });
  return live(what, () => resource, { close, replace }) as T & ResourceFixture;
}

/**
 * The fixture pet service where the test build looks for its cloud service
 * (`startCloud`), for the tests of the enclosing block; `prepare` sets it up
 * before anything asks it, at the first start and at each `replace()`.
 */
export function useCloud(prepare?: (cloud: FixturePetService) => void): FixturePetService & ResourceFixture {
  return useResource('the cloud service', async () => {
    const cloud = await startCloud();
    prepare?.(cloud);
    return cloud;
  });
}

/**
 * A port on 127.0.0.1 held as another program would hold it, for the tests of
 * the enclosing block: taken once it is free, let go after them.
 */
export function useHeldPort(port: number): void {
  useResource(
    `127.0.0.1:${port} held`,
    async () => {
      await waitForFreePort(port);
      return holdPort(port);
    },
    (holder: Server) => new Promise((resolve) => holder.close(resolve)),
  );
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
 * expected to), once: the hooks of an app of a test call it before they stop
 * the app, the desktop's own hook after the test.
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

/** The options of an app of a block, or a function that makes them for the home a start uses. */
export type BlockAppOptions = AppOptions | ((home: AppHome) => AppOptions);

export interface StartModeOption {
  /**
   * When the app starts: before the block's tests (`'all'`, the default);
   * before each test, stopped after it (`'each'`); or only when a test calls
   * `start()`, stopped after that test (`'test'`). An app of a test stops
   * only after the screenshot of the test's failure, so that it shows the app.
   */
  start?: 'all' | 'each' | 'test';
}

/** What `useDrivenApp` and `useApp` share: the start modes, the options of a start, and stop. */
function useAppStarts<T extends { stop(): Promise<void> }>(
  desktop: Desktop,
  options: BlockAppOptions,
  when: StartModeOption['start'],
  launch: (options: AppOptions) => Promise<T>,
  ready: (app: T, freshHome: boolean) => Promise<void>,
) {
  let current: T | undefined;
  // The options of the latest start, which a restart keeps.
  let latest: AppOptions = {};
  const stop = async () => {
    const c = current;
    current = undefined;
    await c?.stop();
  };
  const start = async (changes: AppOptions = {}) => {
    await stop();
    const home = changes.home ?? makeHome(desktop);
    latest = { home, ...(typeof options === 'function' ? options(home) : options), ...changes };
    current = await launch(latest);
    // Only a home made for this start holds nothing of an earlier one. An app
    // that is not ready stays until its block's hooks stop it, so that the
    // screenshot of the failure shows it.
    await ready(current, latest.home === home && !changes.home);
  };
  /** Puts `next` in the place of the current app, handing it the latest options changed by `changes`. */
  const replace = async (changes: AppOptions, next: (app: T, options: AppOptions) => Promise<T>) => {
    if (!current) throw new Error('no app to restart');
    latest = { ...latest, ...changes };
    current = await next(current, latest);
    await ready(current, false);
  };
  const mode = when ?? 'all';
  if (mode === 'all') {
    beforeAll(() => start());
  } else {
    if (mode === 'each') beforeEach(() => start());
    afterEach(async ({ task }) => {
      await keepFailure(desktop, task);
      await stop();
    });
  }
  afterAll(stop);
  return { current: () => current, replace, start, stop };
}

export interface DrivenAppFixture extends DrivenApp {
  /**
   * Quits as a user does and starts again on the same home (see
   * `restartDrivenApp`), with the options of the latest start changed by
   * `options`, ready as the block asks; this object then stands for the new
   * start.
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

export interface DrivenAppFixtureOptions extends StartModeOption {
  /**
   * What a start waits for: the pet page taking input (`'input'`, the
   * default, see `waitForAppReady`); that and, at a start on a home made
   * for it, the pet page's own placement, which would undo a move made
   * sooner (`'placed'`, see `waitForPetPlaced`); or only the windows and the
   * session (`'session'`), for a test that watches what happens from the
   * start on.
   */
  ready?: 'input' | 'placed' | 'session';
}

/**
 * The test build on `desktop`, driven by a WebDriver session, for the tests
 * of the enclosing block: by default started before them and ready for input
 * (see `waitForAppReady`), stopped after them; `fixture` says when it starts
 * and what a start waits for. `options` may be a function, read at each
 * start (a restart keeps what it answered), for options that depend on
 * earlier set-up (a PATH); it is handed the home the start will use unless
 * its answer names another, so that it can put files there first.
 */
export function useDrivenApp(
  desktop: Desktop,
  options: BlockAppOptions = {},
  fixture: DrivenAppFixtureOptions = {},
): DrivenAppFixture {
  const ready = async (driven: DrivenApp, freshHome: boolean) => {
    if (fixture.ready === 'session') return;
    await waitForAppReady(driven);
    if (fixture.ready === 'placed' && freshHome) await waitForPetPlaced(desktop, driven);
  };
  const starts = useAppStarts(desktop, options, fixture.start, (started) => startDrivenApp(desktop, started), ready);
  const extra = {
    restart: (changes: AppOptions = {}, whileStopped?: () => Promise<void>) =>
      starts.replace(changes, (driven, latest) => restartDrivenApp(desktop, driven, latest, whileStopped)),
    start: starts.start,
    stop: starts.stop,
  };
  return live('the app', starts.current, extra) as DrivenAppFixture;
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

export interface AppFixture extends App {
  /** The X ids of its two windows, once a start has waited for them. */
  readonly windows: AppWindows;
  /**
   * Starts the app now, with the block's options changed by `options` (a
   * fresh home unless they name one), and ready as the block asks; an app
   * this object stood for is stopped first (it may have ended already).
   */
  start(options?: AppOptions): Promise<void>;
  /** Stops the app; until the next start, this object stands for none. */
  stop(): Promise<void>;
}

export interface AppFixtureOptions extends StartModeOption {
  /**
   * What a start waits for: both windows (`'windows'`, the default, within
   * `timeoutMs`), or only the process started (`'process'`), for an app that
   * is to end at once or a test that watches its start itself.
   */
  ready?: 'windows' | 'process';
  /** How long a start waits for the windows; 20 s by default. */
  timeoutMs?: number;
}

/**
 * An app that no session drives, by default the release build, for the tests
 * of the enclosing block, with the start modes of `useDrivenApp`: by default
 * started before the tests, ready once both its windows exist, and stopped
 * after them.
 */
export function useApp(desktop: Desktop, options: BlockAppOptions = {}, fixture: AppFixtureOptions = {}): AppFixture {
  let windows: AppWindows | undefined;
  const starts = useAppStarts(
    desktop,
    options,
    fixture.start,
    (started) => startApp(desktop, started),
    async (app) => {
      windows = undefined;
      if (fixture.ready !== 'process') windows = await app.waitForWindows(fixture.timeoutMs);
    },
  );
  const extra = {
    get windows() {
      if (!starts.current() || !windows) throw new Error('the windows of the app are known only after a start that waits for them');
      return windows;
    },
    start: starts.start,
    stop: starts.stop,
  };
  return live('the app', starts.current, extra) as AppFixture;
}
