// A pet service that answers with event streams that never end cannot wear the app down: a flood is cut off
// and leaves the main process's memory flat, and the sign-in polls that a trickling service keeps open end at the
// client's time-out, so threads and file handles stay flat.

import { readdirSync, readFileSync } from 'node:fs';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';

import { makeHome, sleep, useCloud, useDesktop, useDrivenApp, waitFor, type AppHome } from './harness';
import { waitForPanelText } from './panel-support/panelDesk';

const waitForever = { waitingPolls: 1_000_000, expiresIn: null };

function residentMiB(pid: number): number {
  const line = readFileSync(`/proc/${pid}/status`, 'utf8')
    .split('\n')
    .find((l) => l.startsWith('VmRSS:'));
  return Number(line?.split(/\s+/)[1] ?? 0) / 1024;
}

/**
 * Threads of the main process that carry its own name: the main thread and the request threads, which are not
 * renamed. The threads of the libraries' own pools come and go with their names, and would only add noise.
 */
function threads(pid: number): number {
  const name = readFileSync(`/proc/${pid}/comm`, 'utf8');
  return readdirSync(`/proc/${pid}/task`).filter((task) => {
    try {
      return readFileSync(`/proc/${pid}/task/${task}/comm`, 'utf8') === name;
    } catch {
      return false; // ended meanwhile
    }
  }).length;
}
const handles = (pid: number) => readdirSync(`/proc/${pid}/fd`).length;

const cloud = useCloud();
const desktop = useDesktop('hostile-streams', { width: 1280, height: 800, rootColor: '#202020' });
// Both tests start the app on one home.
let home: AppHome;
beforeAll(() => {
  home = makeHome(desktop);
});
// After the app of the test has stopped (the hooks after a test run in the opposite order of their making).
afterEach(() => cloud.reset());
// Each test starts the app once the service is set up, and measures from the start on.
const driven = useDrivenApp(desktop, () => ({ home }), { start: 'test', ready: 'session' });

describe('a service that streams without end', () => {
  it('is cut off while the main process stays flat', async () => {
    cloud.configure({ qr: waitForever });
    // 20 MB/s of valid events that answer nothing.
    const event = `event: noise\ndata: ${'x'.repeat(64 * 1024 - 22)}\n\n`;
    cloud.scriptNext('auth_qr_create', { kind: 'stream', chunk: event, bytesPerSecond: 20_000_000 }, 'always');
    await driven.start();
    const pid = driven.app.pid;
    await waitFor('the stream to start', () => cloud.openStreams > 0 || undefined, { timeoutMs: 30_000 });

    const samples: number[] = [];
    await waitFor(
      'the app to end the stream',
      () => {
        samples.push(residentMiB(pid));
        return cloud.openStreams === 0 || undefined;
      },
      // The page reads it as fast as it can take it, which on a busy machine is slow.
      { timeoutMs: 120_000, intervalMs: 250 },
    );
    // Several times the limit of a body has passed; the main process held a small window of it at a time.
    expect(cloud.streamedBytes).toBeGreaterThan(30 * 1024 * 1024);
    expect(Math.max(...samples) - samples[0]).toBeLessThan(48);
    await waitForPanelText(driven, '.error', '获取二维码失败：response body too large');
  }, 180_000);
});

describe('a service that trickles', () => {
  it('gets its abandoned sign-in polls ended, so threads and handles stay flat', async () => {
    cloud.configure({ qr: waitForever });
    // A heartbeat every 400 ms, well above the stall limit, in answer to every poll.
    cloud.scriptNext('auth_qr_poll', { kind: 'stream', chunk: ':\n', everyMs: 400 }, 'always');
    await driven.start();
    const pid = driven.app.pid;
    await waitFor('the first poll', () => cloud.openStreams > 0 || undefined, { timeoutMs: 30_000 });
    const first = Date.now();

    // Polls start every 2 s and each is given up after 60 s: from then on as many end as start.
    await sleep(Math.max(0, first + 66_000 - Date.now()));
    const early = { threads: threads(pid), handles: handles(pid), streams: cloud.openStreams };
    await sleep(Math.max(0, first + 90_000 - Date.now()));
    const late = { threads: threads(pid), handles: handles(pid), streams: cloud.openStreams };
    console.log('trickling polls at 66 s and 90 s:', JSON.stringify({ early, late }));
    // Abandoned polls that stayed open would add one stream, one thread and three handles (its socket and its
    // transfer's wake-up pair) every 2 s: 12 streams and threads and 36 handles here. A sample can catch a few
    // more polls under way than the other, each with its thread and its three handles.
    expect(late.streams - early.streams).toBeLessThanOrEqual(3);
    expect(late.threads - early.threads).toBeLessThanOrEqual(4);
    expect(late.handles - early.handles).toBeLessThanOrEqual(12);
    expect(late.streams).toBeLessThanOrEqual(33);
  }, 150_000);
});
