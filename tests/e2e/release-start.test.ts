// What the release build does at every start, whatever it finds: its data and cache folders end user-only
// even when they were made before with wider modes, and the web engine's inspector variables open no
// inspector (the test build keeps only the one its WebDriver harness attaches to).

import { chmodSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { describe, expect, it } from 'vitest';

import {
  canConnect,
  freePort,
  liveGroupMembers,
  makeHome,
  sleep,
  useApp,
  useDesktop,
  useDrivenApp,
  waitFor,
} from './harness';

const desktop = useDesktop('release-start', { width: 1280, height: 800 });
// The release build and the test build, each started by the test that needs it.
const app = useApp(desktop, {}, { start: 'test' });
const driven = useDrivenApp(desktop, {}, { start: 'test', ready: 'session' });

const mode = (path: string) => statSync(path).mode & 0o7777;

/** Every file below `dir`, with its path. */
function filesBelow(dir: string): string[] {
  return readdirSync(dir, { recursive: true, withFileTypes: true })
    .filter((e) => e.isFile())
    .map((e) => join(e.parentPath, e.name));
}

/** The variables the app's web engine helper processes were started with. */
function helperEnvironments(pgid: number): Map<number, string[]> {
  const found = new Map<number, string[]>();
  for (const pid of liveGroupMembers(pgid)) {
    if (pid === pgid) continue;
    try {
      found.set(pid, readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0'));
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

/** Watches the ports for `ms` after the app's pages have loaded: none of them may ever accept a connection. */
async function expectClosedFor(ports: number[], ms: number): Promise<void> {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    for (const port of ports) expect(await canConnect(port), `something listens on 127.0.0.1:${port}`).toBe(false);
    await sleep(100);
  }
}

describe('the data and cache folders', () => {
  it('end user-only at start when they were made before with mode 0755', async () => {
    const home = makeHome(desktop);
    const dataDir = join(home.dataHome, 'im.mivo.desktop');
    const cacheDir = join(home.cacheHome, 'im.mivo.desktop');
    for (const dir of [dataDir, cacheDir]) {
      mkdirSync(dir, { recursive: true });
      chmodSync(dir, 0o755);
      writeFileSync(join(dir, 'planted'), 'x');
    }
    await app.start({ home });
    // The pet page saves its place after placing its window: web storage written into the planted folder.
    const written = await waitFor('the web storage written', () => {
      const files = filesBelow(dataDir).filter((f) => !f.endsWith('planted'));
      if (files.length === 0) throw new Error('no file yet');
      return files;
    });
    expect(written.length).toBeGreaterThan(0);
    expect({ data: mode(dataDir), cache: mode(cacheDir) }).toEqual({ data: 0o700, cache: 0o700 });
    // What was there stays.
    expect(readFileSync(join(dataDir, 'planted'), 'utf8')).toBe('x');
  });
});

describe("the web engine's inspector variables", () => {
  it('open nothing in the release build', async () => {
    const [httpPort, protocolPort] = [await freePort(), await freePort()];
    await app.start({
      env: {
        WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${httpPort}`,
        WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${protocolPort}`,
      },
    });
    await waitFor('the web processes of both pages', () => helperEnvironments(app.pid).size >= 2);
    await expectClosedFor([httpPort, protocolPort], 3000);
    // Nor do the helpers get them.
    for (const [pid, env] of helperEnvironments(app.pid)) {
      expect(env.filter((v) => v.startsWith('WEBKIT_INSPECTOR')), `helper ${pid}`).toEqual([]);
    }
  });

  it('leave the test build only the inspector its WebDriver harness attaches to', async () => {
    const httpPort = await freePort();
    await driven.start({ env: { WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${httpPort}` } });
    // The session is open, so the protocol inspector serves.
    expect(await driven.pages.exec<string>('pet', 'return location.pathname;')).toBe('/');
    await expectClosedFor([httpPort], 3000);
  });
});
