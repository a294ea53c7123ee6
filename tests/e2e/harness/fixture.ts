// The set-up that nearly every end-to-end file repeats, made once: a desktop
// for the file, the test build on it, ready for a user's hands, and a
// screenshot of every failed test. Call these at the top of a file or of a
// describe block: they register the block's hooks themselves and answer an
// object that stands for the desktop or the app while the block's tests run.

import { afterAll, afterEach, beforeAll, expect } from 'vitest';

import type { AppOptions } from './app';
import { keepScreenshot } from './artifacts';
import { startDesktop, type Desktop, type DesktopOptions } from './desktop';
import { waitFor } from './wait';
import { restartDrivenApp, startDrivenApp, type DrivenApp } from './webdriver';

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
 * A desktop for the tests of the enclosing block: started before them,
 * stopped after them with a check that nothing it started still runs. A
 * failed test leaves a screenshot named `name-<test>` (see artifacts.ts).
 */
export function useDesktop(name: string, options: DesktopOptions = {}): Desktop {
  let desktop: Desktop | undefined;
  beforeAll(async () => {
    desktop = await startDesktop(options);
  });
  afterEach(async ({ task }) => {
    if (desktop && task.result?.state === 'fail' && !task.fails) await keepScreenshot(desktop, `${name}-${task.name}`);
  });
  afterAll(async () => {
    const d = desktop;
    desktop = undefined;
    await d?.stop();
    expect(await d?.leftovers()).toEqual([]);
  });
  return live(`the desktop of ${name}`, () => desktop);
}

export interface AppFixture extends DrivenApp {
  /**
   * Quits as a user does and starts again on the same home (see
   * `restartDrivenApp`), ready for input; this object then stands for the new
   * start.
   */
  restart(options?: AppOptions, whileStopped?: () => Promise<void>): Promise<void>;
}

/**
 * The test build on `desktop` for the tests of the enclosing block, started
 * before them and ready for input (see `waitForAppReady`), stopped after
 * them. `options` may be a function, read when the app starts, for options
 * that depend on earlier set-up (a home, a PATH).
 */
export function useDrivenApp(desktop: Desktop, options: AppOptions | (() => AppOptions) = {}): AppFixture {
  let driven: DrivenApp | undefined;
  beforeAll(async () => {
    driven = await startDrivenApp(desktop, typeof options === 'function' ? options() : options);
    await waitForAppReady(driven);
  });
  afterAll(async () => {
    const d = driven;
    driven = undefined;
    await d?.stop();
  });
  const extra = {
    async restart(restartOptions: AppOptions = {}, whileStopped?: () => Promise<void>) {
      if (!driven) throw new Error('no app to restart');
      driven = await restartDrivenApp(desktop, driven, restartOptions, whileStopped);
      await waitForAppReady(driven);
    },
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
