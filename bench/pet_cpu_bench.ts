// CPU and memory of the animating pet: the release build against Debian's
// chromium in --app mode showing the same built pages at the same sizes.
//
//   npx tsx bench/pet_cpu_bench.ts [--runs N] [--seconds S]
//
// One series of alternating runs on one Xvfb desktop (openbox, xcompmgr), as
// the end-to-end tests have it. Each run starts the program, lets it settle,
// and then counts the CPU time of all its processes over S seconds (as a
// percentage of one core) and sums their proportional memory (PSS). mivo has
// its two windows: the pet and the hidden, loaded panel; chromium gets two app
// windows too, the pet page at 160 x 200 and the panel page at 380 x 520. The
// pages come from the release build's own output (MIVO_WEB_DIR, default
// build/web), served over a local static server; chromium runs with its
// default settings, as a user runs it (it finds no GPU under Xvfb and draws
// in software by itself). Each run also checks that the pet is
// moving on the screen (MIVO_BENCH_SHOTS=DIR keeps a screenshot of each run).
// Afterwards it shows where the CPU goes, by process and by thread, and the
// memory by process.

import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';

import { serveWebDir } from '../tests/e2e/embed-support/staticServer';
import {
  releaseBinary,
  repoRoot,
  savePng,
  screenshot,
  searchWindows,
  sleep,
  startApp,
  startDesktop,
  waitFor,
  windowInfo,
  type Desktop,
} from '../tests/e2e/harness';
import type { Proc } from '../tests/e2e/harness/proc';

const { values } = parseArgs({
  options: {
    runs: { type: 'string', default: '8' },
    seconds: { type: 'string', default: '10' },
    settle: { type: 'string', default: '4' },
  },
});
const runs = Number(values.runs);
const seconds = Number(values.seconds);
const settleMs = Number(values.settle) * 1000;
const clockTicks = 100; // USER_HZ on Linux
const chromiumBinary = '/usr/bin/chromium';
const webRoot = process.env.MIVO_WEB_DIR ?? join(repoRoot, 'build/web');

interface ThreadTicks {
  process: string;
  thread: string;
  ticks: number;
}

function statFields(text: string): { comm: string; rest: string[] } {
  const open = text.indexOf('(');
  const close = text.lastIndexOf(')');
  return { comm: text.slice(open + 1, close), rest: text.slice(close + 2).split(' ') };
}

/** The process and every process below it, and whatever shares its process group. */
function processTree(root: number): number[] {
  const parents = new Map<number, number>();
  const groups = new Map<number, number>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const { rest } = statFields(readFileSync(`/proc/${entry}/stat`, 'utf8'));
      parents.set(Number(entry), Number(rest[1]));
      groups.set(Number(entry), Number(rest[2]));
    } catch {
      // gone meanwhile
    }
  }
  const inTree = (pid: number): boolean => {
    for (let p = pid, depth = 0; p > 1 && depth < 64; p = parents.get(p) ?? 0, depth++) if (p === root) return true;
    return false;
  };
  return [...parents.keys()].filter((pid) => inTree(pid) || groups.get(pid) === root);
}

/** A short name for a process: its command's base name, and chromium's --type. */
function processName(pid: number): string {
  try {
    const raw = readFileSync(`/proc/${pid}/cmdline`, 'utf8').replace(/\0+$/, '');
    // Chromium rewrites its command line as one text joined by spaces.
    const argv = raw.includes('\0') ? raw.split('\0') : raw.split(' ');
    const base = argv[0].split('/').pop() ?? '?';
    const type = argv.find((a) => a.startsWith('--type='))?.slice(7);
    const util = argv.find((a) => a.startsWith('--utility-sub-type='))?.slice(19);
    return [base, type, util?.split('.').pop()].filter(Boolean).join(' ');
  } catch {
    return '?';
  }
}

function threadTicks(pids: number[]): Map<string, ThreadTicks> {
  const out = new Map<string, ThreadTicks>();
  for (const pid of pids) {
    const name = processName(pid);
    let tids: string[];
    try {
      tids = readdirSync(`/proc/${pid}/task`);
    } catch {
      continue;
    }
    for (const tid of tids) {
      try {
        const { comm, rest } = statFields(readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8'));
        out.set(`${pid}/${tid}`, { process: name, thread: comm, ticks: Number(rest[11]) + Number(rest[12]) });
      } catch {
        // gone meanwhile
      }
    }
  }
  return out;
}

/** PSS in MiB by process name. */
function pssByProcess(pids: number[]): Map<string, number> {
  const out = new Map<string, number>();
  for (const pid of pids) {
    try {
      const kb = Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
      const name = processName(pid);
      out.set(name, (out.get(name) ?? 0) + kb / 1024);
    } catch {
      // gone meanwhile, or a kernel thread
    }
  }
  return out;
}

/**
 * How many pixels of a window change within 200 ms: the proof that the pet
 * animates (a window the browser thinks hidden would stop drawing), and its
 * size, for the record.
 */
async function animation(desktop: Desktop, id: string): Promise<{ changed: number; size: string }> {
  const w = await windowInfo(desktop, id);
  if (!w) throw new Error(`window ${id} is gone`);
  const a = (await screenshot(desktop)).region(w.x, w.y, w.width, w.height);
  await sleep(200);
  const b = (await screenshot(desktop)).region(w.x, w.y, w.width, w.height);
  const changed = a.filter((p, i) => p.some((v, j) => v !== b[i][j])).length;
  if (process.env.MIVO_BENCH_SHOTS) await savePng(desktop, join(process.env.MIVO_BENCH_SHOTS, `${id}.png`));
  return { changed, size: `${w.width}x${w.height}` };
}

interface Sample {
  animated?: { changed: number; size: string };
  cpu: number;
  pss: number;
  pssByProcess: Map<string, number>;
  processes: number;
  threads: ThreadTicks[];
}

/** CPU over the next `seconds` and PSS at the end, of the processes under `root`. */
async function sample(root: number): Promise<Sample> {
  const before = threadTicks(processTree(root));
  const started = performance.now();
  await sleep(seconds * 1000);
  const pids = processTree(root);
  const after = threadTicks(pids);
  const elapsed = (performance.now() - started) / 1000;
  const threads: ThreadTicks[] = [];
  for (const [key, t] of after) threads.push({ ...t, ticks: t.ticks - (before.get(key)?.ticks ?? 0) });
  const ticks = threads.reduce((n, t) => n + t.ticks, 0);
  const memory = pssByProcess(pids);
  const pss = [...memory.values()].reduce((a, b) => a + b, 0);
  return { cpu: (ticks / clockTicks / elapsed) * 100, pss, pssByProcess: memory, processes: pids.length, threads };
}

async function mivoRun(desktop: Desktop): Promise<Sample> {
  const app = await startApp(desktop, { binary: releaseBinary() });
  try {
    const windows = await app.waitForWindows();
    await sleep(settleMs);
    const result = await sample(app.pid);
    return { ...result, animated: await animation(desktop, windows.pet) };
  } finally {
    await app.stop();
  }
}

async function chromiumRun(desktop: Desktop, origin: string): Promise<Sample> {
  const profile = mkdtempSync(join(tmpdir(), 'mivo-bench-chromium-'));
  const common = [
    `--user-data-dir=${profile}`,
    '--no-first-run',
    '--no-default-browser-check',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--password-store=basic',
    // The benchmark runs as any user, root included, where the sandbox cannot start.
    '--no-sandbox',
    // No bar about the flags above across the top of the pet page.
    '--test-type',
  ];
  const env = { ...desktop.env, HOME: profile };
  const browser: Proc = desktop.launch(
    'chromium',
    chromiumBinary,
    [...common, `--app=${origin}/`, '--window-size=160,200', '--window-position=560,520'],
    env,
  );
  try {
    const windows = () => searchWindows(desktop, ['--onlyvisible', '--pid', String(browser.pid)]);
    const [pet] = await waitFor('the chromium pet window', async () => {
      const found = await windows();
      return found.length >= 1 ? found : undefined;
    }, { timeoutMs: 30_000 });
    // A second start hands its window to the running browser and ends.
    const second = desktop.launch(
      'chromium panel',
      chromiumBinary,
      [...common, `--app=${origin}/panel`, '--window-size=380,520', '--window-position=450,0'],
      env,
    );
    const panel = await waitFor('the chromium panel window', async () => (await windows()).find((id) => id !== pet), {
      timeoutMs: 30_000,
    });
    await second.waitExit(30_000).catch(() => second.stop());
    // The browser opens the second app window over the first, at its size; the
    // panel goes beside the pet, as mivo's would, so that the pet stays in view.
    await desktop.check('xdotool', ['windowsize', panel, '380', '520', 'windowmove', panel, '450', '0']);
    await sleep(settleMs);
    const result = await sample(browser.pid);
    return { ...result, animated: await animation(desktop, pet) };
  } finally {
    await browser.stop();
    rmSync(profile, { recursive: true, force: true });
  }
}

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  const mid = Math.floor(s.length / 2);
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
}

const line = (label: string, unit: string, xs: number[]) =>
  `${label.padEnd(22)} median ${median(xs).toFixed(1)} ${unit} (${Math.min(...xs).toFixed(1)}–${Math.max(...xs).toFixed(1)}, n=${xs.length})`;

/** CPU by process and by thread, as % of one core, averaged over the runs. */
function breakdown(samples: Sample[], top = 12): string[] {
  const byProcess = new Map<string, number>();
  const byThread = new Map<string, number>();
  for (const s of samples) {
    for (const t of s.threads) {
      const pct = (t.ticks / clockTicks / seconds / samples.length) * 100;
      byProcess.set(t.process, (byProcess.get(t.process) ?? 0) + pct);
      byThread.set(`${t.process} / ${t.thread}`, (byThread.get(`${t.process} / ${t.thread}`) ?? 0) + pct);
    }
  }
  const fmt = (m: Map<string, number>) =>
    [...m]
      .sort((a, b) => b[1] - a[1])
      .slice(0, top)
      .filter(([, v]) => v >= 0.05)
      .map(([k, v]) => `    ${v.toFixed(1).padStart(5)} %  ${k}`);
  const memory = new Map<string, number>();
  for (const s of samples) for (const [k, v] of s.pssByProcess) memory.set(k, (memory.get(k) ?? 0) + v / samples.length);
  const mib = [...memory].sort((a, b) => b[1] - a[1]).map(([k, v]) => `    ${v.toFixed(0).padStart(5)} MiB  ${k}`);
  return ['  CPU by process:', ...fmt(byProcess), '  CPU by thread:', ...fmt(byThread), '  PSS by process:', ...mib];
}

const server = await serveWebDir(webRoot);
const desktop = await startDesktop();
try {
  const mivo: Sample[] = [];
  const chromium: Sample[] = [];
  for (let i = 0; i < runs; i++) {
    // Alternating, so that a drift of the machine touches both alike.
    mivo.push(await mivoRun(desktop));
    chromium.push(await chromiumRun(desktop, server.origin));
    const shown = (s: Sample) => `${s.cpu.toFixed(1)} % (${s.animated?.size}, ${s.animated?.changed} pixels moving)`;
    console.error(`run ${i + 1}: mivo ${shown(mivo[i])}, chromium ${shown(chromium[i])}`);
  }
  const ratio = (a: Sample[], b: Sample[], key: 'cpu' | 'pss') =>
    (median(a.map((s) => s[key])) / median(b.map((s) => s[key]))).toFixed(2);
  console.log(`pet animating, ${desktop.width}x${desktop.height} Xvfb, ${runs} alternating runs of ${seconds} s each`);
  console.log(line('mivo CPU', '% of a core', mivo.map((s) => s.cpu)));
  console.log(line('chromium --app CPU', '% of a core', chromium.map((s) => s.cpu)));
  console.log(line('mivo PSS', 'MiB', mivo.map((s) => s.pss)));
  console.log(line('chromium --app PSS', 'MiB', chromium.map((s) => s.pss)));
  console.log(`processes: mivo ${mivo[0].processes}, chromium ${chromium[0].processes}`);
  console.log(`ratios (mivo / chromium, medians): CPU ${ratio(mivo, chromium, 'cpu')}, PSS ${ratio(mivo, chromium, 'pss')}`);
  console.log('where mivo’s CPU goes');
  for (const l of breakdown(mivo)) console.log(l);
  console.log('where chromium’s CPU goes');
  for (const l of breakdown(chromium)) console.log(l);
} finally {
  await desktop.stop();
  await server.close();
}
