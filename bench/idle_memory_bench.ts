// Memory of the idle app over a long run: does any of its processes grow
// while nobody touches it?
//
//   npx tsx bench/idle_memory_bench.ts [--minutes M] [--interval S] [--binding bound|unbound]
//                                      [--build release|test] [--out FILE] [--probe NAME]
//
// One app on an Xvfb desktop (openbox, xcompmgr), left alone for M minutes
// (default 45), with a sample every S seconds (default 30) of each of its
// processes: proportional memory (PSS), its anonymous part, and resident
// memory. `bound` starts the test build against the fixture pet service on
// 127.0.0.1:18443, whose first QR sign-in finishes by itself, so the pet
// window reads the pet's state every 5 s and the panel sits in the chat view;
// `unbound` keeps the sign-in waiting (the panel polls every 2 s and renews
// the code at each expiry). `--build release` runs build/mivo, whose cloud
// service cannot be reached from a test machine: unbound, offline. No
// WebDriver is attached: the run measures the app as a user has it.
//
// Uses the fixture's port and the single-instance port: run it in a network
// namespace of its own. Prints one line per sample and, at the end, the growth
// of each process from the first sample after the settle time to the last,
// with the slope of a least-squares line (MiB per hour); --out keeps the
// samples as JSON.
//
// --probe changes the pet page at run time through WebDriver (test build
// only), to tell where a growth comes from: `attached` only attaches the
// session, `no-frames` stops the jellyfish's frames, `no-blur` draws it
// without shadow blur, `no-gradients` fills with plain colours in place of
// gradients, `no-draw` runs the frames' script but leaves the canvas as it is,
// `clear-only` only clears the canvas on each frame, `raf-empty` stops the
// jellyfish and runs an empty display-frame loop in its place, `timer-frames`
// draws the jellyfish's frames from a 16 ms timer in place of display frames,
// `no-styles` sets no colour or gradient, `js-only` makes every method and
// property of the canvas context do nothing, so that only the frames' own
// script runs.

import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { parseArgs } from 'node:util';

import type { FixturePetService } from '../tests/fixture';
import {
  openSession,
  releaseBinary,
  sleep,
  startApp,
  startCloud,
  startDesktop,
  testBinary,
  waitFor,
  type PageSession,
} from '../tests/e2e/harness';

const { values } = parseArgs({
  options: {
    minutes: { type: 'string', default: '45' },
    interval: { type: 'string', default: '30' },
    settle: { type: 'string', default: '60' },
    binding: { type: 'string', default: 'bound' },
    build: { type: 'string', default: 'test' },
    out: { type: 'string' },
    probe: { type: 'string' },
  },
});
const minutes = Number(values.minutes);
const intervalMs = Number(values.interval) * 1000;
const settleMs = Number(values.settle) * 1000;
const bound = values.binding === 'bound';
const release = values.build === 'release';
if (release && bound) throw new Error('the release build cannot be bound on a test machine: use --build test');
const probe = values.probe;
if (probe && release) throw new Error('a probe needs the test build');

// Scripts run in the pet page for each probe.
const probes: Record<string, string> = {
  attached: '',
  'no-frames': 'window.requestAnimationFrame = () => 0;',
  'no-blur': `Object.defineProperty(CanvasRenderingContext2D.prototype, 'shadowBlur', { set() {}, get() { return 0; } });`,
  'no-gradients': `
    const plain = { addColorStop() {} };
    CanvasRenderingContext2D.prototype.createLinearGradient = () => plain;
    CanvasRenderingContext2D.prototype.createRadialGradient = () => plain;
    const fill = Object.getOwnPropertyDescriptor(CanvasRenderingContext2D.prototype, 'fillStyle');
    const stroke = Object.getOwnPropertyDescriptor(CanvasRenderingContext2D.prototype, 'strokeStyle');
    Object.defineProperty(CanvasRenderingContext2D.prototype, 'fillStyle', {
      set(v) { fill.set.call(this, v === plain ? '#92ecff' : v); }, get() { return fill.get.call(this); } });
    Object.defineProperty(CanvasRenderingContext2D.prototype, 'strokeStyle', {
      set(v) { stroke.set.call(this, v === plain ? '#92ecff' : v); }, get() { return stroke.get.call(this); } });`,
};
const drawingCalls = ['fill', 'stroke', 'arc', 'ellipse', 'moveTo', 'bezierCurveTo', 'quadraticCurveTo', 'beginPath'];
const noOps = (names: string[]) =>
  names.map((n) => `CanvasRenderingContext2D.prototype.${n} = function () {};`).join('\n');
probes['no-draw'] = noOps([...drawingCalls, 'clearRect']);
probes['clear-only'] = noOps(drawingCalls);
probes['raf-empty'] = `
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = () => 0;
  const loop = () => raf(loop);
  raf(loop);`;
probes['no-styles'] = ['fillStyle', 'strokeStyle', 'shadowColor']
  .map((n) => `Object.defineProperty(CanvasRenderingContext2D.prototype, '${n}', { set() {}, get() { return '#000'; } });`)
  .join('\n');
probes['js-only'] = `
  const proto = CanvasRenderingContext2D.prototype;
  const plain = { addColorStop() {} };
  for (const name of Object.getOwnPropertyNames(proto)) {
    const d = Object.getOwnPropertyDescriptor(proto, name);
    if (name === 'constructor' || name === 'canvas') continue;
    if (typeof d.value === 'function') proto[name] = name.startsWith('create') ? () => plain : function () {};
    else if (d.set) Object.defineProperty(proto, name, { set() {}, get() { return 0; } });
  }`;
probes['timer-frames'] = 'window.requestAnimationFrame = (cb) => setTimeout(() => cb(performance.now()), 16);';
if (probe && !(probe in probes)) throw new Error(`no probe ${probe}: ${Object.keys(probes).join(', ')}`);

interface ProcessMemory {
  pid: number;
  name: string;
  pss: number;
  pssAnon: number;
  rss: number;
  threads: number;
}

interface Sample {
  seconds: number;
  processes: ProcessMemory[];
}

function stat(pid: number): { comm: string; ppid: number; threads: number } | undefined {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const rest = text.slice(text.lastIndexOf(')') + 2).split(' ');
    return { comm: text.slice(text.indexOf('(') + 1, text.lastIndexOf(')')), ppid: Number(rest[1]), threads: Number(rest[17]) };
  } catch {
    return undefined;
  }
}

/** The app and its helper processes (its children), oldest first. */
function appProcesses(root: number): number[] {
  const pids = readdirSync('/proc')
    .filter((e) => /^\d+$/.test(e))
    .map(Number)
    .filter((pid) => pid === root || stat(pid)?.ppid === root);
  return pids.sort((a, b) => a - b);
}

function kib(text: string, key: string): number {
  return Number(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0);
}

function memory(pid: number, index: number): ProcessMemory | undefined {
  const s = stat(pid);
  if (!s) return undefined;
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    return {
      pid,
      // Web processes are told apart by their start order: the pet's view is
      // created first and gets the first one.
      name: `${s.comm}#${index}`,
      pss: kib(rollup, 'Pss') / 1024,
      pssAnon: kib(rollup, 'Pss_Anon') / 1024,
      rss: kib(rollup, 'Rss') / 1024,
      threads: s.threads,
    };
  } catch {
    return undefined;
  }
}

function sampleApp(root: number, seconds: number): Sample {
  const counts = new Map<string, number>();
  const processes: ProcessMemory[] = [];
  for (const pid of appProcesses(root)) {
    const comm = stat(pid)?.comm ?? '?';
    const index = counts.get(comm) ?? 0;
    counts.set(comm, index + 1);
    const m = memory(pid, index);
    if (m) processes.push(m);
  }
  return { seconds, processes };
}

/** The slope of the least-squares line through the points, per hour. */
function slopePerHour(points: [number, number][]): number {
  const n = points.length;
  if (n < 2) return 0;
  const mx = points.reduce((a, [x]) => a + x, 0) / n;
  const my = points.reduce((a, [, y]) => a + y, 0) / n;
  const sxy = points.reduce((a, [x, y]) => a + (x - mx) * (y - my), 0);
  const sxx = points.reduce((a, [x]) => a + (x - mx) ** 2, 0);
  return sxx === 0 ? 0 : (sxy / sxx) * 3600;
}

const f = (n: number) => n.toFixed(1).padStart(7);

let cloud: FixturePetService | undefined;
if (!release) {
  cloud = await startCloud();
  if (!bound) cloud.configure({ qr: { waitingPolls: 1_000_000_000 } });
}

const desktop = await startDesktop({ width: 1280, height: 800 });
const app = await startApp(desktop, { binary: release ? releaseBinary() : testBinary(), inspector: !!probe });
const samples: Sample[] = [];
let session: PageSession | undefined;
try {
  await app.waitForWindows();
  if (probe) {
    session = await openSession(app);
    await session.exec('pet', probes[probe]);
  }
  if (cloud && bound) {
    const subscribed = () =>
      cloud!.mcpRequests.some((r) => r.body.includes('pet_subscribe'));
    await waitFor('the pet window to subscribe to the bound pet', subscribed, { timeoutMs: 60_000 });
  }
  console.log(
    `${release ? 'release' : 'test'} build, ${bound ? 'bound' : 'unbound'}${probe ? `, probe ${probe}` : ''}: ${minutes} min, a sample every ${intervalMs / 1000} s`,
  );
  const started = performance.now();
  const end = started + minutes * 60_000;
  for (let next = started; next <= end; next += intervalMs) {
    await sleep(Math.max(0, next - performance.now()));
    if (!app.proc.alive()) throw new Error(`the app ended: ${JSON.stringify(app.proc.exitInfo)}`);
    const sample = sampleApp(app.pid, Math.round((performance.now() - started) / 1000));
    samples.push(sample);
    // The fixture keeps every request it saw; an hour of them is only the bench's own memory.
    cloud?.clearRequests();
    console.log(
      `${String(sample.seconds).padStart(5)} s  ` +
        sample.processes.map((p) => `${p.name} pss ${f(p.pss)} anon ${f(p.pssAnon)} (${p.threads} thr)`).join('  '),
    );
  }
} finally {
  await session?.close();
  await app.stop();
  await desktop.stop();
  await cloud?.close();
}

const settled = samples.filter((s) => s.seconds * 1000 >= settleMs);
const first = settled[0];
const last = settled.at(-1);
if (first && last) {
  console.log(`\ngrowth from ${first.seconds} s to ${last.seconds} s (MiB; slope of the fitted line, MiB/h):`);
  for (const p of last.processes) {
    const series = settled.flatMap((s) =>
      s.processes.filter((q) => q.name === p.name).map((q) => ({ seconds: s.seconds, ...q })),
    );
    const start = series[0];
    const pss = slopePerHour(series.map((q) => [q.seconds, q.pss]));
    const anon = slopePerHour(series.map((q) => [q.seconds, q.pssAnon]));
    console.log(
      `  ${p.name.padEnd(22)} pss ${f(start.pss)} -> ${f(p.pss)} (${f(pss)}/h)  anon ${f(start.pssAnon)} -> ${f(p.pssAnon)} (${f(anon)}/h)`,
    );
  }
}
if (values.out) writeFileSync(values.out, JSON.stringify({ bound, release, samples }, null, 1));
