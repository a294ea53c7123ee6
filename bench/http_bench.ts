// What the pages' HTTP requests cost the main process: the test build signs in against the fixture as its cloud
// service and is left alone (the pet state is read again every 5 s in each window), then the panel page starts
// `--burst` requests at once through the shell's HTTP commands and reads each to its end. It prints the main
// process's threads, file handles and TCP connections while idle and at the peak of the burst, and the connections
// that the service accepted in each phase (each one a TLS handshake).
//
//   npx tsx bench/http_bench.ts [--idle-seconds 60] [--burst 2000]
//
// Uses the fixture's fixed port 18443; run it in a network namespace of its own, with MIVO_TEST_BIN and
// MIVO_TEST_CA_DIR set as for the end-to-end tests.

import { readdirSync, readFileSync, readlinkSync } from 'node:fs';
import type { Server } from 'node:https';
import { parseArgs } from 'node:util';

import { makeHome, sleep, startCloud, startDesktop, startDrivenApp, waitFor } from '../tests/e2e/harness';

const { values } = parseArgs({
  options: { 'idle-seconds': { type: 'string', default: '60' }, burst: { type: 'string', default: '2000' } },
});
const idleSeconds = Number(values['idle-seconds']);
const burst = Number(values.burst);

function entries(folder: string): string[] {
  try {
    return readdirSync(folder);
  } catch {
    return [];
  }
}

/**
 * The process's TCP connections: its socket handles that the network namespace's TCP tables list, all of them and
 * those to the service's port.
 */
function tcpConnections(pid: number, servicePort: number): { tcp: number; toService: number } {
  const inodes = new Set<string>();
  for (const fd of entries(`/proc/${pid}/fd`)) {
    try {
      const link = readlinkSync(`/proc/${pid}/fd/${fd}`);
      const inode = /^socket:\[(\d+)\]$/.exec(link)?.[1];
      if (inode) inodes.add(inode);
    } catch {
      // closed meanwhile
    }
  }
  let count = 0;
  let toService = 0;
  const portHex = `:${servicePort.toString(16).toUpperCase().padStart(4, '0')}`;
  for (const table of ['tcp', 'tcp6']) {
    let lines: string[] = [];
    try {
      lines = readFileSync(`/proc/${pid}/net/${table}`, 'utf8').split('\n').slice(1);
    } catch {
      // the process has gone
    }
    for (const line of lines) {
      const fields = line.trim().split(/\s+/);
      // Field 3 is the state; 0A is a listening socket (the single-instance port), not a connection.
      if (fields.length > 9 && fields[3] !== '0A' && inodes.has(fields[9])) {
        count += 1;
        if (fields[2].endsWith(portHex)) toService += 1;
      }
    }
  }
  return { tcp: count, toService };
}

/** The process's threads by name, for the peak of the burst. */
function threadNames(pid: number): Record<string, number> {
  const names: Record<string, number> = {};
  for (const task of entries(`/proc/${pid}/task`)) {
    try {
      const name = readFileSync(`/proc/${pid}/task/${task}/comm`, 'utf8').trim();
      names[name] = (names[name] ?? 0) + 1;
    } catch {
      // ended meanwhile
    }
  }
  return names;
}

/** CPU seconds of the process's threads that carry its own name, each by its thread id. */
function ownThreadCpu(pid: number): Record<string, number> {
  const comm = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  const cpu: Record<string, number> = {};
  for (const task of entries(`/proc/${pid}/task`)) {
    try {
      const stat = readFileSync(`/proc/${pid}/task/${task}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const name = /\((.*)\)/.exec(stat)?.[1];
      if (name !== comm) continue;
      cpu[task] = (Number(fields[11]) + Number(fields[12])) / 100;
    } catch {
      // ended meanwhile
    }
  }
  return cpu;
}

function figures(pid: number) {
  return {
    threads: entries(`/proc/${pid}/task`).length,
    handles: entries(`/proc/${pid}/fd`).length,
    ...tcpConnections(pid, cloud.port),
  };
}

const cloud = await startCloud();
let accepted = 0;
// The fixture's server, to count the connections it accepts.
(cloud as unknown as { httpServer: Server }).httpServer.on('secureConnection', () => (accepted += 1));
const desktop = await startDesktop();
const driven = await startDrivenApp(desktop, { home: makeHome(desktop) });
const pid = driven.app.pid;
try {
  await waitFor(
    'the sign-in and the first state reads',
    () => cloud.mcpRequests.filter((r) => r.body.includes('resources/read')).length >= 4 || undefined,
    { timeoutMs: 60_000 },
  );
  const idleStart = accepted;
  console.log(JSON.stringify({ phase: 'idle', pid, threads: threadNames(pid) }));
  const start = Date.now();
  for (let t = 0; t <= idleSeconds; t += 5) {
    await sleep(Math.max(0, start + t * 1000 - Date.now()));
    console.log(JSON.stringify({ phase: 'idle', s: t, ...figures(pid), accepted: accepted - idleStart }));
  }

  const burstStart = accepted;
  const peak = { threads: 0, handles: 0, tcp: 0, toService: 0 };
  let namesAtPeak: Record<string, number> = {};
  let running = true;
  const sampler = (async () => {
    while (running) {
      const now = figures(pid);
      if (now.threads > peak.threads) namesAtPeak = threadNames(pid);
      peak.threads = Math.max(peak.threads, now.threads);
      peak.handles = Math.max(peak.handles, now.handles);
      peak.tcp = Math.max(peak.tcp, now.tcp);
      peak.toService = Math.max(peak.toService, now.toService);
      await sleep(20);
    }
  })();
  const cpuBefore = ownThreadCpu(pid);
  const began = Date.now();
  // Started in the page and waited for from here: on a busy machine the burst outlasts a script's time limit.
  await driven.pages.exec(
    'panel',
    `const call = (cmd, args) => window.webkit.messageHandlers.mivo.postMessage({ cmd, args });
     const one = async (i) => {
       const rid = await call('http:fetch', { url: ${JSON.stringify(cloud.origin)} + '/burst/' + i });
       if (!rid.ok) return 0;
       const head = await call('http:fetch_send', { rid: rid.value });
       if (!head.ok) return 0;
       for (;;) {
         const piece = await call('http:fetch_read_body', { rid: rid.value });
         if (!piece.ok) return 0;
         if (piece.value === '') return 1;
       }
     };
     Promise.all(Array.from({ length: ${burst} }, (_, i) => one(i))).then((ok) => {
       window.__burstAnswered = ok.reduce((a, b) => a + b, 0);
     });`,
  );
  const answered = await waitFor(
    'the burst to end',
    async () => (await driven.pages.exec<number | null>('panel', 'return window.__burstAnswered ?? null')) ?? undefined,
    { timeoutMs: 300_000, intervalMs: 200 },
  );
  const seconds = (Date.now() - began) / 1000;
  running = false;
  await sampler;
  console.log(
    JSON.stringify({
      phase: 'burst',
      requests: burst,
      answered,
      seconds,
      peak,
      accepted: accepted - burstStart,
      threadsAtPeak: namesAtPeak,
    }),
  );
  const cpuAfter = ownThreadCpu(pid);
  console.log(
    JSON.stringify({
      phase: 'burst',
      cpuSecondsByOwnThread: Object.fromEntries(
        Object.entries(cpuAfter).map(([task, s]) => [task, Math.round((s - (cpuBefore[task] ?? 0)) * 100) / 100]),
      ),
    }),
  );
  await sleep(10_000);
  console.log(JSON.stringify({ phase: 'after', s: 10, ...figures(pid) }));
} catch (error) {
  if (!driven.app.proc.alive()) {
    console.log('the app exited', JSON.stringify(driven.app.proc.exitInfo), driven.app.proc.stderr.slice(-4000));
  }
  throw error;
} finally {
  await driven.stop();
  await desktop.stop();
  await cloud.close();
}
