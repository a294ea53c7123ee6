// What a pet service that answers with endless event streams costs the app over minutes: the test build signs in
// against the fixture as its cloud service, which answers every `auth_qr_poll` with a ":" heartbeat every 400 ms
// (`--mode trickle`, the default) or every `auth_qr_create` with 20 MB/s of events (`--mode flood`). Every 10 s it
// prints the main process's resident memory, threads and file handles, and the streams the service holds open.
//
//   npx tsx bench/hostile_stream_bench.ts [--mode trickle|flood] [--seconds 300]
//
// Uses the fixture's fixed port 18443; run it in a network namespace of its own, with MIVO_TEST_BIN and
// MIVO_TEST_CA_DIR set as for the end-to-end tests.

import { readdirSync, readFileSync } from 'node:fs';
import { parseArgs } from 'node:util';

import { makeHome, sleep, startCloud, startDesktop, startDrivenApp } from '../tests/e2e/harness';

const { values } = parseArgs({
  options: { mode: { type: 'string', default: 'trickle' }, seconds: { type: 'string', default: '300' } },
});
const seconds = Number(values.seconds);

function residentMiB(pid: number): number {
  const line = readFileSync(`/proc/${pid}/status`, 'utf8')
    .split('\n')
    .find((l) => l.startsWith('VmRSS:'));
  return Number(line?.split(/\s+/)[1] ?? 0) / 1024;
}

// Threads that carry the main process's own name: the main thread and the request threads (the libraries' pools
// name theirs).
function ownThreads(pid: number): number {
  const name = readFileSync(`/proc/${pid}/comm`, 'utf8');
  return readdirSync(`/proc/${pid}/task`).filter((task) => {
    try {
      return readFileSync(`/proc/${pid}/task/${task}/comm`, 'utf8') === name;
    } catch {
      return false;
    }
  }).length;
}

const cloud = await startCloud();
cloud.configure({ qr: { waitingPolls: 1_000_000, expiresIn: null } });
if (values.mode === 'flood') {
  const event = `event: noise\ndata: ${'x'.repeat(64 * 1024 - 22)}\n\n`;
  cloud.scriptNext('auth_qr_create', { kind: 'stream', chunk: event, bytesPerSecond: 20_000_000 }, 'always');
} else {
  cloud.scriptNext('auth_qr_poll', { kind: 'stream', chunk: ':\n', everyMs: 400 }, 'always');
}
const desktop = await startDesktop();
const driven = await startDrivenApp(desktop, { home: makeHome(desktop) });
const pid = driven.app.pid;
try {
  const start = Date.now();
  for (let t = 0; t <= seconds; t += 10) {
    await sleep(Math.max(0, start + t * 1000 - Date.now()));
    const figures = {
      s: t,
      rssMiB: Math.round(residentMiB(pid)),
      threads: readdirSync(`/proc/${pid}/task`).length,
      ownThreads: ownThreads(pid),
      handles: readdirSync(`/proc/${pid}/fd`).length,
      openStreams: cloud.openStreams,
      streamedMiB: Math.round(cloud.streamedBytes / 1024 / 1024),
    };
    console.log(JSON.stringify(figures));
  }
} finally {
  await driven.stop();
  await desktop.stop();
  await cloud.close();
}
