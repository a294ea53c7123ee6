// Screenshots kept for a person when a test fails.

import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

import { repoRoot } from './app';
import type { Desktop } from './desktop';
import { savePng } from './screen';

/** Where failure screenshots go: MIVO_E2E_ARTIFACTS, by default test-results/e2e. */
export function artifactsDir(): string {
  return process.env.MIVO_E2E_ARTIFACTS ?? join(repoRoot, 'test-results/e2e');
}

/** Saves the screen as NAME.png in the artifacts directory and answers the file; never throws. */
export async function keepScreenshot(d: Desktop, name: string): Promise<string | undefined> {
  try {
    const dir = artifactsDir();
    mkdirSync(dir, { recursive: true });
    const file = join(dir, `${name.replace(/[^\w.-]+/g, '_')}.png`);
    await savePng(d, file);
    return file;
  } catch {
    return undefined;
  }
}
