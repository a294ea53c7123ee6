// What one huge chat reply costs the pet and the web process: the test build signs in against the fixture as its
// cloud service, the panel is opened as a user does, a line is typed and the service answers it with one text of
// `--megabytes` MB without a space (30 by default). The pet page's display frames are timed from the moment the
// line is sent until 5 s after the reply shows: their rate and the longest gap between two. The web process's
// resident memory is read before, then every 5 s for `--seconds` (60 by default) after the reply shows.
//
//   npx tsx bench/chat_reply_bench.ts [--megabytes 30] [--seconds 60]
//
// Uses the fixture's fixed port 18443; run it in a network namespace of its own, with MIVO_TEST_BIN and
// MIVO_TEST_CA_DIR set as for the end-to-end tests.

import { readFileSync } from 'node:fs';
import { parseArgs } from 'node:util';

import { engineProcesses } from '../tests/e2e/harness/process-group';
import {
  key,
  makeHome,
  sleep,
  startCloud,
  startDesktop,
  startDrivenApp,
  typeText,
  waitFor,
  waitForPetPlaced,
} from '../tests/e2e/harness';
import { PanelWindow } from '../tests/e2e/panel-support/panelViews';

const { values } = parseArgs({
  options: { megabytes: { type: 'string', default: '30' }, seconds: { type: 'string', default: '60' } },
});
const megabytes = Number(values.megabytes);
const seconds = Number(values.seconds);

function residentMiB(pid: number): number {
  const line = readFileSync(`/proc/${pid}/status`, 'utf8')
    .split('\n')
    .find((l) => l.startsWith('VmRSS:'));
  return Math.round(Number(line?.split(/\s+/)[1] ?? 0) / 1024);
}

const cloud = await startCloud();
const desktop = await startDesktop({ width: 1280, height: 800 });
const driven = await startDrivenApp(desktop, { home: makeHome(desktop) });
try {
  await waitForPetPlaced(desktop, driven);
  const panel = new PanelWindow(desktop, driven);
  await panel.open();
  await panel.waitForTexts('the chat view', '.chat .input-row .send', (t) => t.length === 1, 60_000);
  const web = [...engineProcesses(driven.app.pid)].find(([, name]) => name.startsWith('WebKitWebProces'))?.[0];
  if (web === undefined) throw new Error('no web process found');
  console.log(JSON.stringify({ at: 'before', webRssMiB: residentMiB(web) }));

  const reply = 'abcdefghij'.repeat(megabytes * 100_000);
  cloud.scriptNext('pet_chat', { kind: 'result', result: { content: [{ type: 'text', text: reply }] } });
  await panel.focusOn('.chat textarea');
  await typeText(desktop, 'huge');
  await driven.pages.exec(
    'pet',
    `window.__frameTimes = [];
     const tick = (t) => { window.__frameTimes.push(t); requestAnimationFrame(tick); };
     requestAnimationFrame(tick);`,
  );
  await key(desktop, 'Return');
  const sentAt = Date.now();
  await waitFor(
    'the reply on the screen',
    async () => (await panel.texts('.chat .row.pet .bubble')).some((t) => t.length > 1000) || undefined,
    { timeoutMs: 600_000 },
  );
  const shownAfterMs = Date.now() - sentAt;
  await sleep(5000);
  const times = await driven.pages.exec<number[]>('pet', 'return window.__frameTimes;');
  const gaps = times.slice(1).map((t, i) => t - times[i]);
  const spanS = (times.at(-1)! - times[0]) / 1000;
  console.log(
    JSON.stringify({
      at: 'reply',
      megabytes,
      shownAfterMs,
      frames: times.length,
      framesPerSecond: Math.round((times.length - 1) / spanS),
      longestGapMs: Math.round(Math.max(...gaps)),
    }),
  );
  for (let t = 0; t <= seconds; t += 5) {
    console.log(JSON.stringify({ at: `${t}s after the reply`, webRssMiB: residentMiB(web) }));
    await sleep(5000);
  }
} finally {
  await driven.stop();
  await desktop.stop();
  await cloud.close();
}
