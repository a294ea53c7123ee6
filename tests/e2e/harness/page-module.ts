// A module of the pages' own sources, bundled on the fly into one classic
// script for a test to run inside a live page of the app. There it calls the
// page's native bridge exactly as the built pages do, so a library module that
// no page loads yet can still be exercised in the real engine, through the
// real shell services, without changing what the executable serves.

import { join } from 'node:path';

import { build, type Rolldown } from 'vite';

import { buildDefines } from '../../../pages/buildDefines.ts';
import { repoRoot, settingsOf, testBinary } from './app';
import type { Label, PageSession } from './webdriver';

export interface PageModuleOptions {
  /** The module to bundle, relative to the repository root. */
  entry: string;
  /** The global under which the page finds the module's exports. */
  globalName: string;
  /** Build-time constants over the test build's own (values are inserted as JSON). */
  define?: Record<string, unknown>;
}

/** Bundles the module with everything it imports into one script that sets `globalName`. */
export async function bundlePageModule(options: PageModuleOptions): Promise<string> {
  const pages = join(repoRoot, 'pages');
  const define = {
    ...buildDefines(settingsOf(testBinary())),
    ...Object.fromEntries(Object.entries(options.define ?? {}).map(([name, value]) => [name, JSON.stringify(value)])),
  };
  const result = await build({
    configFile: false,
    logLevel: 'silent',
    root: pages,
    resolve: { alias: { $lib: join(pages, 'src/lib') } },
    define,
    build: {
      write: false,
      minify: false,
      emptyOutDir: false,
      lib: { entry: join(repoRoot, options.entry), formats: ['iife'], name: options.globalName },
    },
  });
  const outputs = (Array.isArray(result) ? result : [result]) as Rolldown.RolldownOutput[];
  const chunk = outputs.flatMap((o) => o.output).find((item) => item.type === 'chunk');
  if (!chunk || chunk.type !== 'chunk') throw new Error(`bundling ${options.entry} gave no script`);
  return chunk.code;
}

/** Runs a bundled module in the page of `label`, at the page's top level. */
export async function loadPageModule(pages: PageSession, label: Label, code: string): Promise<void> {
  await pages.exec(label, '(0, eval)(arguments[0]);', code);
}
