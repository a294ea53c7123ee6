// What the pet's speech bubble costs while the jellyfish animates: CPU (% of
// one core) and memory (PSS) of the app's processes with and without a
// message in the bubble, in one series of alternating samples.
//
//   unshare -n bash -c 'ip link set lo up && npx tsx bench/pet_bubble_bench.ts [--runs N] [--seconds S]'
//
// It runs the test build (MIVO_TEST_BIN, default build-test/mivo) on an Xvfb
// desktop of 1280 x 800 with openbox and xcompmgr, as the end-to-end tests do,
// against the fixture pet service on the test build's cloud port (hence the
// private network namespace). The pet's web process is the web process that
// takes the most CPU without a message: the panel's page is hidden and idle.
// `--css TEXT` adds a style sheet to the pet page first, to try another look
// of the bubble (its rules need !important over the page's own).

import { readFileSync, readdirSync } from 'node:fs';
import { parseArgs } from 'node:util';

import { sleep, startCloud, startDesktop, startDrivenApp, waitFor } from '../tests/e2e/harness';

const { values } = parseArgs({
  options: {
    runs: { type: 'string', default: '6' },
    seconds: { type: 'string', default: '8' },
    settle: { type: 'string', default: '3' },
    css: { type: 'string' },
  },
});
const runs = Number(values.runs);
const seconds = Number(values.seconds);
const settleMs = Number(values.settle) * 1000;
const clockTicks = 100; // USER_HZ on Linux
const message = '今天的海水暖暖的，我想在你的桌面上多游一会儿';

function statFields(text: string): { comm: string; rest: string[] } {
  const close = text.lastIndexOf(')');
  return { comm: text.slice(text.indexOf('(') + 1, close), rest: text.slice(close + 2).split(' ') };
}

/** The process and every process below it. */
function processTree(root: number): number[] {
  const parents = new Map<number, number>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      parents.set(Number(entry), Number(statFields(readFileSync(`/proc/${entry}/stat`, 'utf8')).rest[1]));
    } catch {
      // gone meanwhile
    }
  }
  const inTree = (pid: number): boolean => {
    for (let p = pid, depth = 0; p > 1 && depth < 64; p = parents.get(p) ?? 0, depth++) if (p === root) return true;
    return false;
  };
  return [...parents.keys()].filter(inTree);
}

const name = (pid: number) => {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '?';
  }
};

function ticks(pid: number): number {
  try {
    const { rest } = statFields(readFileSync(`/proc/${pid}/stat`, 'utf8'));
    return Number(rest[11]) + Number(rest[12]);
  } catch {
    return 0;
  }
}

function pssMiB(pid: number): number {
  try {
    return Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0) / 1024;
  } catch {
    return 0;
  }
}

interface Sample {
  /** CPU by process id, % of one core. */
  cpu: Map<number, number>;
  pss: Map<number, number>;
}

async function sample(root: number): Promise<Sample> {
  const pids = processTree(root);
  const before = new Map(pids.map((p) => [p, ticks(p)]));
  const started = performance.now();
  await sleep(seconds * 1000);
  const elapsed = (performance.now() - started) / 1000;
  const cpu = new Map(pids.map((p) => [p, ((ticks(p) - before.get(p)!) / clockTicks / elapsed) * 100]));
  return { cpu, pss: new Map(pids.map((p) => [p, pssMiB(p)])) };
}

const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  const mid = Math.floor(s.length / 2);
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
};
const figure = (xs: number[], unit: string) =>
  `median ${median(xs).toFixed(1)} ${unit} (${Math.min(...xs).toFixed(1)}–${Math.max(...xs).toFixed(1)})`;
const sum = (m: Map<number, number>) => [...m.values()].reduce((a, b) => a + b, 0);

const cloud = await startCloud();
cloud.configure({ qr: { waitingPolls: 1_000_000 } });
const desktop = await startDesktop({ width: 1280, height: 800 });
const driven = await startDrivenApp(desktop);
try {
  const bubbleText = () => driven.pages.exec<string | null>('pet', `return document.querySelector('.bubble')?.textContent ?? null;`);
  const showing = async (text: string | null) => {
    cloud.world.patchPetState('pet-jelly', { message: text });
    await waitFor(`the bubble to say ${JSON.stringify(text)}`, async () => {
      if ((await bubbleText()) !== text) throw new Error(String(await bubbleText()));
      return true;
    }, { timeoutMs: 15_000 });
  };
  cloud.world.patchPetState('pet-jelly', { activity: 'idle', message: null });
  await driven.pages.exec(
    'panel',
    `localStorage.setItem('mivo_binding', arguments[0]);
     window.webkit.messageHandlers.mivo.postMessage({ cmd: 'event:emit', args: { event: 'binding-updated', payload: {} } });`,
    JSON.stringify({ token: 'tok-bench', active_pet_id: 'pet-jelly', active_pet: { id: 'pet-jelly', name: '米沃' } }),
  );
  if (values.css)
    await driven.pages.exec('pet', `const s = document.createElement('style'); s.textContent = arguments[0]; document.head.append(s);`, values.css);

  const without: Sample[] = [];
  const withMessage: Sample[] = [];
  for (let run = 0; run < runs; run++) {
    for (const [text, into] of [
      [null, without],
      [message, withMessage],
    ] as const) {
      await showing(text);
      await sleep(settleMs);
      into.push(await sample(driven.app.pid));
    }
  }

  // The pet's web process: the busiest web process without a message.
  const webProcesses = [...without[0].cpu.keys()].filter((p) => name(p).startsWith('WebKitWebProces'));
  const pet = webProcesses.sort((a, b) => median(without.map((s) => s.cpu.get(b) ?? 0)) - median(without.map((s) => s.cpu.get(a) ?? 0)))[0];
  console.log(`${runs} alternating samples of ${seconds} s each${values.css ? `, with the extra style ${values.css}` : ''}`);
  for (const [label, samples] of [
    ['without a message', without],
    ['with a message', withMessage],
  ] as const) {
    console.log(`${label}:`);
    console.log(`  the app, all processes  CPU ${figure(samples.map((s) => sum(s.cpu)), '%')}, PSS ${figure(samples.map((s) => sum(s.pss)), 'MiB')}`);
    console.log(
      `  the pet's web process   CPU ${figure(samples.map((s) => s.cpu.get(pet) ?? 0), '%')}, PSS ${figure(samples.map((s) => s.pss.get(pet) ?? 0), 'MiB')}`,
    );
  }
} finally {
  await driven.stop();
  await desktop.stop();
  await cloud.close();
}
