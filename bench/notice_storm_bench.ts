// What a pet service that pushes state notices by the hundred costs the app. The test build starts signed in (the
// binding written as the panel writes it) against the fixture as its cloud service, with the panel open on the
// chat, and goes through four phases:
//
//   quiet    no notices for `--quiet-seconds` (20), with the chat lines below: the same figures without a storm,
//            the peer of the two storms in the same run;
//   rate     the service puts `--per-second` notices a second (300) ahead of its answers to each session for
//            `--rate-seconds` (120), then nothing for `--after-seconds` (30);
//   burst    it puts `--burst` notices (2000) ahead of one answer, then nothing for `--after-seconds`;
//   refresh  no notices for `--refresh-seconds` (300): the pet window's and the panel's 5-second refreshes alone.
//
// For the first three it prints the pet page's longest still frame (the longest gap between two display frames),
// the main process's peak threads and resident memory and its memory `--after-seconds` after, against its memory
// before, and the panel's answer time: a chat line typed every `--chat-every` seconds (10) from the Return to the
// reply on the screen. For the refresh it prints the state reads, the TLS handshakes and the connections that the
// service accepted, and the main process's threads at the end.
//
//   npx tsx bench/notice_storm_bench.ts [--per-second 300] [--rate-seconds 120] [--burst 2000] \
//     [--after-seconds 30] [--quiet-seconds 20] [--refresh-seconds 300] [--chat-every 10] \
//     [--phases quiet,rate,burst,refresh]
//
// Uses the fixture's fixed port 18443; run it in a network namespace of its own, with MIVO_TEST_BIN and
// MIVO_TEST_CA_DIR set as for the end-to-end tests.

import { readFileSync } from 'node:fs';
import { parseArgs } from 'node:util';

import { rpcMessages } from '../tests/fixture';
import {
  announceBinding,
  key,
  makeHome,
  restartDrivenApp,
  sleep,
  startCloud,
  startDesktop,
  startDrivenApp,
  typeText,
  waitFor,
  waitForPetPlaced,
  windowInfo,
} from '../tests/e2e/harness';
import { PanelWindow } from '../tests/e2e/panel-support/panelViews';

const { values } = parseArgs({
  options: {
    'per-second': { type: 'string', default: '300' },
    'rate-seconds': { type: 'string', default: '120' },
    burst: { type: 'string', default: '2000' },
    'after-seconds': { type: 'string', default: '30' },
    'refresh-seconds': { type: 'string', default: '300' },
    'quiet-seconds': { type: 'string', default: '20' },
    'chat-every': { type: 'string', default: '10' },
    phases: { type: 'string', default: 'quiet,rate,burst,refresh' },
  },
});
const perSecond = Number(values['per-second']);
const rateSeconds = Number(values['rate-seconds']);
const burst = Number(values.burst);
const afterSeconds = Number(values['after-seconds']);
const refreshSeconds = Number(values['refresh-seconds']);
const quietSeconds = Number(values['quiet-seconds']);
const chatEverySeconds = Number(values['chat-every']);
const phases = new Set(values.phases.split(','));

const log = (figures: Record<string, unknown>) => console.log(JSON.stringify(figures));

const cloud = await startCloud();
// The hidden panel never signs in by itself: the binding written below is the only one.
cloud.configure({ qr: { waitingPolls: 1_000_000 } });
const desktop = await startDesktop({ width: 1280, height: 800 });
let driven = await startDrivenApp(desktop, { home: makeHome(desktop) });

function mainProcess(): { threads: number; rssMiB: number } {
  const status = readFileSync(`/proc/${driven.app.pid}/status`, 'utf8');
  const field = (name: string) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(status)?.[1] ?? NaN);
  return { threads: field('Threads'), rssMiB: Math.round(field('VmRSS') / 1024) };
}

/** Starts (again) the pet page's record of its longest gap between two display frames. */
const watchFrames = () =>
  driven.pages.exec(
    'pet',
    `window.__longestGap = 0;
     window.__longGaps = [];
     window.__gapsFrom = Date.now();
     if (!window.__gapWatch) {
       window.__gapWatch = true;
       let last;
       const tick = (t) => {
         if (last !== undefined) {
           const gap = t - last;
           window.__longestGap = Math.max(window.__longestGap, gap);
           if (gap > 250 && window.__longGaps.length < 50) {
             window.__longGaps.push([Math.round((Date.now() - window.__gapsFrom) / 100) / 10, Math.round(gap)]);
           }
         }
         last = t;
         requestAnimationFrame(tick);
       };
       requestAnimationFrame(tick);
     }`,
  );
const longestGapMs = async () => Math.round(await driven.pages.exec<number>('pet', 'return window.__longestGap;'));
/** The gaps over 250 ms since `watchFrames`: seconds since then, and the gap in ms. */
const longGaps = () => driven.pages.exec<Array<[number, number]>>('pet', 'return window.__longGaps;');

let panel = new PanelWindow(desktop, driven);
let lines = 0;

/** Sends a chat line and answers the time from the Return to the reply on the screen. */
async function chatAnswerMs(): Promise<number> {
  lines += 1;
  const line = `line ${lines}`;
  await panel.focusOn('.chat textarea');
  await typeText(desktop, line);
  await waitFor('the typed line', async () => {
    const value = await panel.exec<string>('return document.querySelector(".chat textarea").value;');
    return value === line || undefined;
  });
  await key(desktop, 'Return');
  const sentAt = Date.now();
  const reply = `嗯嗯！米沃听到你说「${line}」`;
  await waitFor(
    `the reply to ${line}`,
    async () => (await panel.texts('.chat .row .bubble')).includes(reply) || undefined,
    { timeoutMs: 600_000 },
  );
  return Date.now() - sentAt;
}

/**
 * Watches the app for `seconds`: the main process every second, a chat line every `chatEverySeconds`. Answers the
 * peaks and the answer times.
 */
async function watch(seconds: number, chat: boolean) {
  const peak = { threads: 0, rssMiB: 0 };
  const answers: number[] = [];
  const chatAt: number[] = [];
  const from = Date.now();
  const end = from + seconds * 1000;
  let nextChat = Date.now() + 2000;
  while (Date.now() < end) {
    const now = mainProcess();
    peak.threads = Math.max(peak.threads, now.threads);
    peak.rssMiB = Math.max(peak.rssMiB, now.rssMiB);
    if (chat && Date.now() >= nextChat) {
      chatAt.push(Math.round((Date.now() - from) / 100) / 10);
      answers.push(await chatAnswerMs());
      nextChat = Date.now() + chatEverySeconds * 1000;
    } else {
      await sleep(1000);
    }
  }
  return { peak, answers, chatAt };
}

async function stormPhase(name: string, storm: object | null, seconds: number): Promise<void> {
  const before = mainProcess();
  const sentBefore = cloud.world.stormNoticesSent;
  await watchFrames();
  cloud.configure({ storm });
  const during = await watch(seconds, true);
  const gapDuring = await longestGapMs();
  const gapsDuring = await longGaps();
  await watchFrames();
  cloud.configure({ storm: null });
  const after = await watch(afterSeconds, false);
  const gapAfter = await longestGapMs();
  const later = mainProcess();
  log({
    phase: name,
    noticesSent: cloud.world.stormNoticesSent - sentBefore,
    longestStillFrameMs: Math.max(gapDuring, gapAfter),
    longestStillFrameDuringMs: gapDuring,
    stillFramesOver250msDuring: gapsDuring,
    chatLinesAtS: during.chatAt,
    threadsBefore: before.threads,
    peakThreads: Math.max(during.peak.threads, after.peak.threads),
    rssBeforeMiB: before.rssMiB,
    peakRssMiB: Math.max(during.peak.rssMiB, after.peak.rssMiB),
    [`rss${afterSeconds}sAfterMiB`]: later.rssMiB,
    threadsAfter: later.threads,
    panelAnswerMs: during.answers,
    panelAnswerMaxMs: during.answers.length ? Math.max(...during.answers) : null,
  });
}

async function refreshPhase(seconds: number): Promise<void> {
  const counts = cloud.connectionCounts;
  const from = cloud.requests.length;
  await sleep(seconds * 1000);
  const now = cloud.connectionCounts;
  const reads = rpcMessages(cloud.mcpRequests.filter((r) => r.seq >= from)).filter((m) => m.method === 'resources/read');
  log({
    phase: 'refresh',
    seconds,
    stateReads: reads.length,
    tlsHandshakes: now.tlsHandshakes - counts.tlsHandshakes,
    connections: now.connections - counts.connections,
    protocolConnections: now.protocolConnections - counts.protocolConnections,
    threads: mainProcess().threads,
  });
}

try {
  await waitForPetPlaced(desktop, driven);
  // Signed in as the panel leaves a user, then started again so that both windows start with the binding.
  await announceBinding(driven);
  await waitFor('the binding stored', async () => (await panel.binding())?.active_pet_id === 'pet-jelly' || undefined);
  driven = await restartDrivenApp(desktop, driven);
  panel = new PanelWindow(desktop, driven);
  if (!(await windowInfo(desktop, driven.windows.panel))?.viewable) await panel.open();
  await panel.waitForTexts('the chat view', '.chat .input-row .send', (t) => t.length === 1, 60_000);
  log({ at: 'signed in', ...mainProcess(), quietAnswerMs: await chatAnswerMs() });

  if (phases.has('quiet')) await stormPhase('quiet', null, quietSeconds);
  if (phases.has('rate')) {
    await stormPhase('rate', { rate: { perSecond, durationMs: rateSeconds * 1000 } }, rateSeconds);
  }
  if (phases.has('burst')) await stormPhase('burst', { burst: { count: burst } }, Math.max(10, chatEverySeconds));
  if (phases.has('refresh')) await refreshPhase(refreshSeconds);
} finally {
  await driven.stop();
  await desktop.stop();
  await cloud.close();
}
