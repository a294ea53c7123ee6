// Memory that one large HTTP body costs the main process: a page of the test
// build sends a body of SIZE MiB to a local server through the shell's HTTP
// commands and reads back a body of the same size.
//
//   npx tsx bench/body_memory_bench.ts [--mib SIZE] [--way up|down|both]
//
// Uses port 18789 on 127.0.0.1 (the local pet service's port, inside the HTTP
// scope of every build); run it in a network namespace of its own. Prints the
// main process's resident memory before, its peak (VmHWM) during the exchange,
// and the growth as a multiple of the body size.

import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { parseArgs } from 'node:util';

import { startDesktop, startDrivenApp } from '../tests/e2e/harness';

const { values } = parseArgs({
  options: { mib: { type: 'string', default: '100' }, way: { type: 'string', default: 'both' } },
});
const up = values.way !== 'down';
const down = values.way !== 'up';
const size = Number(values.mib) * 1024 * 1024;

function status(pid: number, key: string): number {
  const line = readFileSync(`/proc/${pid}/status`, 'utf8')
    .split('\n')
    .find((l) => l.startsWith(key + ':'));
  return Number(line?.split(/\s+/)[1] ?? 0) / 1024; // MiB
}

const reply = Buffer.alloc(down ? size : 0, 'r');
let received = 0;
const server = createServer((req, res) => {
  req.on('data', (chunk: Buffer) => (received += chunk.length));
  req.on('end', () => {
    res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': String(reply.length) });
    res.end(reply);
  });
});
await new Promise<void>((resolve) => server.listen(18789, '127.0.0.1', resolve));

const desktop = await startDesktop();
const driven = await startDrivenApp(desktop);
const pid = driven.app.pid;
try {
  await driven.pages.driver.manage().setTimeouts({ script: 300_000 });
  // The body is built in the page first, so that the figures below hold only
  // what the exchange costs.
  await driven.pages.exec(
    'pet',
    `const n = arguments[0];
     const bytes = new Uint8Array(n);
     for (let i = 0; i < n; i++) bytes[i] = i & 0xff;
     let binary = '';
     for (let i = 0; i < n; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
     window.__benchBody = btoa(binary);`,
    size,
  );
  await new Promise((r) => setTimeout(r, 1000));
  const before = status(pid, 'VmRSS');
  // VmHWM is the peak since the process started, so take it as growth over
  // the peak so far only once it has been passed.
  const peakBefore = status(pid, 'VmHWM');
  const result = await driven.pages.execAsync<{ ok: boolean; length?: number; error?: string }>(
    'pet',
    `const done = arguments[arguments.length - 1];
     const call = (cmd, args) => window.webkit.messageHandlers.mivo.postMessage({ cmd, args });
     (async () => {
       const rid = await call('http:fetch', { url: 'http://127.0.0.1:18789/upload', method: 'POST', bodyBase64: arguments[0] ? window.__benchBody : '' });
       if (!rid.ok) return done(rid);
       const head = await call('http:fetch_send', { rid: rid.value });
       if (!head.ok) return done(head);
       let length = 0;
       for (;;) {
         const piece = await call('http:fetch_read_body', { rid: rid.value });
         if (!piece.ok) return done(piece);
         if (piece.value === '') break;
         length += piece.value.length;
       }
       done({ ok: true, length });
     })();`,
    up,
  );
  const peak = status(pid, 'VmHWM');
  const mib = size / 1024 / 1024;
  console.log(
    `${(received / 1024 / 1024).toFixed(0)} MiB up, ${(reply.length / 1024 / 1024).toFixed(0)} MiB down:`,
    JSON.stringify(result),
  );
  console.log(`main process: ${before.toFixed(0)} MiB resident before, peak ${peak.toFixed(0)} MiB (earlier peak ${peakBefore.toFixed(0)} MiB)`);
  console.log(`growth at the peak: ${(peak - before).toFixed(0)} MiB = ${((peak - before) / mib).toFixed(2)} x the body size`);
} finally {
  await driven.stop();
  await desktop.stop();
  server.close();
}
