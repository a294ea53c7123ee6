// Start-up, IPC round trip and memory of the real executable under Xvfb.
//
//   npx tsx bench/startup_bench.ts [--runs N] [--calls N]
//
// Needs the same Debian packages as the end-to-end tests.
//
// Uses the release build (MIVO_BIN, default build/mivo) for the time until
// the pet window is on the screen and for memory, and the test build (MIVO_TEST_BIN, default
// build-test/mivo) for what only the pages can tell: when each page finished
// loading (read afterwards from the page's own navigation timing, so the
// measuring adds nothing to it) and how long a call to the native side takes.
//
// Start to the first jellyfish on the screen, against Debian's chromium in
// --app mode with its default settings showing the same built pet page
// (MIVO_WEB_DIR, default build/web, over a local static server) at the same
// size and place: one series of alternating starts, each on a home or profile
// that an earlier start has used, as a user's is. A watcher
// (MIVO_FRAME_PROBE, default build/bench/first_frame_probe; `make bench` builds it) reads the screen
// from before the exec on and stamps the first frame that shows the
// jellyfish's colours.

import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';

import { serveWebDir } from '../tests/e2e/embed-support/staticServer';
import {
  makeHome,
  openSession,
  PET_SIZE,
  releaseBinary,
  repoRoot,
  startApp,
  startDesktop,
  testBinary,
  waitFor,
  waitForGroupEnd,
  type App,
  type Desktop,
} from '../tests/e2e/harness';

const { values } = parseArgs({
  options: {
    runs: { type: 'string', default: '5' },
    calls: { type: 'string', default: '200' },
    'frame-runs': { type: 'string', default: '8' },
  },
});
const runs = Number(values.runs);
const frameRuns = Number(values['frame-runs']);
const probeBinary = process.env.MIVO_FRAME_PROBE ?? join(repoRoot, 'build/bench/first_frame_probe');
const chromiumBinary = '/usr/bin/chromium';
const webRoot = process.env.MIVO_WEB_DIR ?? join(repoRoot, 'build/web');
const calls = Number(values.calls);
const batches = 10;

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  const mid = Math.floor(s.length / 2);
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
}

function summary(label: string, unit: string, xs: number[], decimals = 0): string {
  const f = (v: number) => v.toFixed(decimals);
  return `${label.padEnd(44)} median ${f(median(xs))} ${unit}  (min ${f(Math.min(...xs))}, max ${f(Math.max(...xs))}, n=${xs.length})`;
}

/** Resident and proportional memory of the app's whole process group, in MiB. */
function groupMemory(pgid: number): { rss: number; pss: number } {
  let rss = 0;
  let pss = 0;
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[2]) !== pgid) continue;
      const kb = (text: string, key: string) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0);
      rss += kb(readFileSync(`/proc/${entry}/status`, 'utf8'), 'VmRSS');
      pss += kb(readFileSync(`/proc/${entry}/smaps_rollup`, 'utf8'), 'Pss');
    } catch {
      // Gone meanwhile.
    }
  }
  return { rss: rss / 1024, pss: pss / 1024 };
}

/** The release build: time until the pet window is on the screen, and memory once settled. */
async function releaseFigures(desktop: Desktop): Promise<{ ms: number; rss: number; pss: number }> {
  const started = performance.now();
  const app = await startApp(desktop, { binary: releaseBinary() });
  try {
    // The pet window alone: the panel's window comes only after the pet's first frame.
    await waitFor(
      'the pet window on the screen',
      async () => {
        const pet = (await app.topLevels()).find(
          (w) => w.width === PET_SIZE.width && w.height === PET_SIZE.height && w.viewable,
        );
        if (!pet) throw new Error('not yet');
        return pet;
      },
      { timeoutMs: 20_000, intervalMs: 10 },
    );
    const ms = performance.now() - started;
    // Both pages load within about a second; then they idle.
    await new Promise((resolve) => setTimeout(resolve, 3000));
    return { ms, ...groupMemory(app.pid) };
  } finally {
    await app.stop();
  }
}

interface PageTimes {
  petLoad: number;
  panelLoad: number;
  petPaint: number | undefined;
}

// Runs in a page: when its load event ended and when it first painted, as
// wall-clock times (milliseconds since the epoch).
const pageTimesScript = `
  const nav = performance.getEntriesByType('navigation')[0];
  const paint = performance.getEntriesByType('paint').find((p) => p.name === 'first-contentful-paint');
  return { load: nav ? performance.timeOrigin + nav.loadEventEnd : null,
           paint: paint ? performance.timeOrigin + paint.startTime : null };`;

// Runs in a page: BATCHES batches of CALLS calls in a row to one command,
// each call awaited; answers the mean time of a call in each batch, in
// milliseconds. The page's clock is coarse (about 1 ms), so single calls are
// not timed one by one.
const roundTripScript = `
  const [cmd, batches, n] = arguments;
  const done = arguments[arguments.length - 1];
  const handler = window.webkit.messageHandlers.mivo;
  (async () => {
    const means = [];
    for (let b = 0; b < batches; b++) {
      const t = performance.now();
      for (let i = 0; i < n; i++) await handler.postMessage({ cmd, args: {} });
      means.push((performance.now() - t) / n);
    }
    return means;
  })().then(done, (e) => done(String(e)));`;

async function pageFigures(desktop: Desktop): Promise<{ times: PageTimes; app: App }> {
  const spawnedAt = Date.now();
  const app = await startApp(desktop, { binary: testBinary() });
  await app.waitForWindows();
  const pages = await openSession(app);
  const read = async (label: 'pet' | 'panel') =>
    waitFor(`the ${label} page's load timing`, async () => {
      const t = await pages.exec<{ load: number | null; paint: number | null }>(label, pageTimesScript);
      return t.load !== null && t.load > 0 ? t : undefined;
    });
  const pet = await read('pet');
  const panel = await read('panel');
  await pages.close();
  return {
    app,
    times: {
      petLoad: pet.load! - spawnedAt,
      panelLoad: panel.load! - spawnedAt,
      petPaint: pet.paint !== null ? pet.paint - spawnedAt : undefined,
    },
  };
}

/**
 * Milliseconds from the start of a program (`launch`, which answers how to
 * stop it) to the first jellyfish the screen shows.
 */
async function toFirstFrame(desktop: Desktop, launch: () => Promise<() => Promise<void>>): Promise<number> {
  const probe = spawn(probeBinary, ['30000'], { env: { ...process.env, DISPLAY: desktop.env.DISPLAY } });
  let out = '';
  probe.stdout.on('data', (d: Buffer) => (out += d.toString()));
  const ended = new Promise<void>((resolve) => probe.on('exit', () => resolve()));
  await waitFor('the frame watcher', () => out.includes('ready\n'), { timeoutMs: 10_000, intervalMs: 5 });
  const started = process.hrtime.bigint();
  const stop = await launch();
  try {
    await ended;
    const stamp = out.split('\n')[1];
    if (!/^\d+$/.test(stamp)) throw new Error(`no jellyfish on the screen within 30 s (${stamp})`);
    return Number(BigInt(stamp) - started) / 1e6;
  } finally {
    await stop();
  }
}

/** Alternating starts of mivo (release) and chromium --app on the same pet page. */
async function firstFrameSeries(desktop: Desktop): Promise<{ mivo: number[]; chromium: number[] }> {
  const server = await serveWebDir(webRoot);
  const home = makeHome(desktop);
  const profile = mkdtempSync(join(tmpdir(), 'mivo-bench-chromium-'));
  const mivoStart = async () => {
    const app = await startApp(desktop, { binary: releaseBinary(), home });
    return async () => {
      await app.stop();
      await waitForGroupEnd(app.pid).catch(() => {});
    };
  };
  const chromiumStart = async () => {
    const browser = desktop.launch(
      'chromium',
      chromiumBinary,
      [
        `--user-data-dir=${profile}`,
        '--no-first-run',
        '--no-default-browser-check',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        '--password-store=basic',
        // The benchmark runs as any user, root included, where the sandbox cannot start.
        '--no-sandbox',
        '--test-type',
        `--app=${server.origin}/`,
        '--window-size=160,200',
        '--window-position=560,520',
      ],
      { ...desktop.env, HOME: profile },
    );
    return async () => {
      await browser.stop();
    };
  };
  const mivo: number[] = [];
  const chromium: number[] = [];
  try {
    // One start of each first, so that every measured one finds its home or
    // profile as a user's second start does.
    await toFirstFrame(desktop, mivoStart);
    await toFirstFrame(desktop, chromiumStart);
    for (let i = 0; i < frameRuns; i++) {
      mivo.push(await toFirstFrame(desktop, mivoStart));
      chromium.push(await toFirstFrame(desktop, chromiumStart));
      console.error(`start ${i + 1}: mivo ${mivo[i].toFixed(0)} ms, chromium ${chromium[i].toFixed(0)} ms`);
    }
  } finally {
    await server.close();
    rmSync(profile, { recursive: true, force: true });
  }
  return { mivo, chromium };
}

const desktop = await startDesktop();
try {
  const frames = await firstFrameSeries(desktop);
  console.log(`start to the first jellyfish on the screen, ${frameRuns} alternating starts`);
  console.log(summary('  mivo (release)', 'ms', frames.mivo));
  console.log(summary('  chromium --app, default settings', 'ms', frames.chromium));
  console.log(`  mivo / chromium (medians): ${(median(frames.mivo) / median(frames.chromium)).toFixed(2)}`);

  const toWindow: number[] = [];
  const petLoad: number[] = [];
  const panelLoad: number[] = [];
  const petPaint: number[] = [];
  const rss: number[] = [];
  const pss: number[] = [];
  for (let i = 0; i < runs; i++) {
    const release = await releaseFigures(desktop);
    toWindow.push(release.ms);
    rss.push(release.rss);
    pss.push(release.pss);
    const { times, app } = await pageFigures(desktop);
    petLoad.push(times.petLoad);
    panelLoad.push(times.panelLoad);
    if (times.petPaint !== undefined) petPaint.push(times.petPaint);
    await app.stop();
  }

  const app = await startApp(desktop, { binary: testBinary() });
  await app.waitForWindows();
  const pages = await openSession(app);
  const dispatcher = await pages.execAsync<number[]>('pet', roundTripScript, 'close_pet_panel', batches, calls);
  const service = await pages.execAsync<number[]>('pet', roundTripScript, 'window:outer_position', batches, calls);
  await pages.close();
  await app.stop();

  console.log(`mivo start-up and IPC, ${desktop.width}x${desktop.height} Xvfb, ${runs} starts`);
  console.log(summary('start to pet window on screen (release)', 'ms', toWindow));
  console.log(summary('start to pet page loaded (test build)', 'ms', petLoad));
  if (petPaint.length) console.log(summary('start to pet page first paint (test build)', 'ms', petPaint));
  console.log(summary('start to panel page loaded (test build)', 'ms', panelLoad));
  console.log(summary('memory of the process group, RSS (release)', 'MiB', rss));
  console.log(summary('memory of the process group, PSS (release)', 'MiB', pss));
  console.log(`IPC round trip: mean of ${calls} awaited calls in a row, ${batches} batches`);
  console.log(summary('  close_pet_panel (native dispatcher)', 'ms', dispatcher, 3));
  console.log(summary('  window:outer_position (shell service)', 'ms', service, 3));
} finally {
  await desktop.stop();
}
