// What the release build does at every start, whatever it finds: its data and cache folders end user-only
// even when they were made before with wider modes, what the test build left in the same home stays the test
// build's, and the web engine's inspector variables open no inspector (the test build keeps only the one its
// WebDriver harness attaches to).

import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { describe, expect, it } from 'vitest';

import {
  announceBinding,
  canConnect,
  freePort,
  jellyBinding,
  liveGroupMembers,
  makeHome,
  releaseBinary,
  settingsOf,
  sleep,
  testBinary,
  useApp,
  useDesktop,
  useDrivenApp,
  waitFor,
  waitForGroupEnd,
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

/** The files below `dir` that hold `text`, as UTF-8 or as the UTF-16 the web storage keeps its values in. */
function filesHolding(dir: string, text: string): string[] {
  const forms = [Buffer.from(text, 'utf8'), Buffer.from(text, 'utf16le')];
  return filesBelow(dir).filter((file) => {
    const bytes = readFileSync(file);
    return forms.some((form) => bytes.includes(form));
  });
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
    const { dataFolder } = settingsOf(releaseBinary());
    const dataDir = join(home.dataHome, dataFolder);
    const cacheDir = join(home.cacheHome, dataFolder);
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

describe("the test build's data", () => {
  it('is not what the release build opens on the same home', async () => {
    const [release, test] = [settingsOf(releaseBinary()), settingsOf(testBinary())];
    expect(test.dataFolder).not.toBe(release.dataFolder);
    const home = makeHome(desktop);
    // The test build signs in (its binding in web storage) and picks a pet (the device id in "device.json"),
    // then quits as a user does, so that its web engine writes the storage out.
    await driven.start({ home });
    await announceBinding(driven);
    const rid = await driven.pages.invokeOk<number>('panel', 'store:load', { name: 'device.json' });
    await driven.pages.invokeOk('panel', 'store:set', { rid, key: 'device_id', value: 'device-of-the-test-build' });
    await driven.pages.invokeOk('panel', 'store:save', { rid });
    await driven.pages.fire('panel', 'quit_app');
    expect(await driven.app.waitExit()).toEqual({ code: 0, signal: null });
    await waitForGroupEnd(driven.app.pid);
    const testDir = driven.app.dataDir;
    expect(testDir).toBe(join(home.dataHome, test.dataFolder));
    await driven.stop();
    expect(filesHolding(testDir, jellyBinding.token).length).toBeGreaterThan(0);
    expect(filesHolding(testDir, 'device-of-the-test-build')).toEqual([join(testDir, 'device.json')]);

    // The release build on the same home keeps to its own folder: it writes its web storage there (the pet
    // page saves its place) and finds neither the binding nor the device id.
    await app.start({ home });
    expect(app.dataDir).toBe(join(home.dataHome, release.dataFolder));
    await waitFor('the release build’s web storage written', () => filesBelow(app.dataDir).length > 0);
    expect(existsSync(join(app.dataDir, 'device.json'))).toBe(false);
    expect(filesHolding(app.dataDir, jellyBinding.token)).toEqual([]);
    expect(filesHolding(app.dataDir, 'device-of-the-test-build')).toEqual([]);
    // And it leaves the test build's folder as it was.
    expect(JSON.parse(readFileSync(join(testDir, 'device.json'), 'utf8'))).toEqual({ device_id: 'device-of-the-test-build' });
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
