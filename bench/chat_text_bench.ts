// What texts that are costly to lay out cost the pet: the test build signs in against the fixture as its cloud
// service and the panel is opened as a user does. Then (1) a line is sent and the service answers it with "a"
// and 19 999 combining accents; (2) the history holds ten such replies (as a build without the cut stored them)
// and the app is started again; (3) the history holds a hundred entries of 20 000 characters and the app is
// started again. After each start the panel is opened with a click on the pet. The pet page's display frames are
// timed from the moment the line is sent, or the pet page can be reached after the start, until 5 s after the
// latest entry shows at the end of the open panel's list: the longest gap between two frames.
//
//   npx tsx bench/chat_text_bench.ts [--runs 3]
//
// Uses the fixture's fixed port 18443; run it in a network namespace of its own, with MIVO_TEST_BIN and
// MIVO_TEST_CA_DIR set as for the end-to-end tests.

import { parseArgs } from 'node:util';

import {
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
  type DrivenApp,
} from '../tests/e2e/harness';
import { PanelWindow } from '../tests/e2e/panel-support/panelViews';

const { values } = parseArgs({ options: { runs: { type: 'string', default: '3' } } });
const runs = Number(values.runs);

const historyKey = 'mivo_chat_pet-jelly';
const piled = `a${'\u0301'.repeat(19_999)}`;
const piledShown = `a${'\u0301'.repeat(30)}`;

const recordFrames = `
  window.__frameTimes = [];
  const tick = (t) => { window.__frameTimes.push(t); requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
  return performance.now();`;

/** The longest gap between two of the pet page's frames since `recordFrames`, in ms. */
async function longestGap(driven: DrivenApp): Promise<{ frames: number; longestGapMs: number }> {
  const times = await driven.pages.exec<number[]>('pet', 'return window.__frameTimes;');
  const gaps = times.slice(1).map((t, i) => t - times[i]);
  return { frames: times.length, longestGapMs: Math.round(Math.max(...gaps)) };
}

/** Waits until the last entry of the open panel's list shows `text`, with the list at its end. */
function waitForLatest(panel: PanelWindow, text: string): Promise<true> {
  return waitFor(
    'the latest entry at the end of the list',
    async () => {
      const ok = await panel.exec<boolean>(
        `const list = document.querySelector('.chat .messages');
         const rows = list ? list.querySelectorAll('.row .bubble') : [];
         return rows.length > 0 && rows[rows.length - 1].textContent.trim() === arguments[0]
           && list.scrollHeight - list.clientHeight - list.scrollTop <= 1;`,
        text,
      );
      return ok || undefined;
    },
    { timeoutMs: 600_000 },
  );
}

const cloud = await startCloud();
const desktop = await startDesktop({ width: 1280, height: 800 });
let driven = await startDrivenApp(desktop, { home: makeHome(desktop) });
try {
  await waitForPetPlaced(desktop, driven);
  let panel = new PanelWindow(desktop, driven);
  await panel.open();
  await panel.waitForTexts('the chat view', '.chat .input-row .send', (t) => t.length === 1, 60_000);

  for (let run = 0; run < runs; run++) {
    cloud.scriptNext('pet_chat', { kind: 'result', result: { content: [{ type: 'text', text: piled }] } });
    await panel.focusOn('.chat textarea');
    await typeText(desktop, 'accents');
    await driven.pages.exec('pet', recordFrames);
    await key(desktop, 'Return');
    const sentAt = Date.now();
    await waitForLatest(panel, piledShown);
    const shownAfterMs = Date.now() - sentAt;
    await sleep(5000);
    console.log(JSON.stringify({ at: 'a reply of 20 000 combining marks', run, shownAfterMs, ...(await longestGap(driven)) }));
  }

  const starts = [
    { what: 'a start with ten of them in the history', count: 10, make: `() => 'a' + '\\u0301'.repeat(19999)`, latest: piledShown },
    {
      what: 'a start with 100 entries of 20 000 characters in the history',
      count: 100,
      make: `(n) => ('海水很温暖 plain words ' + n + ' ').repeat(1000).slice(0, 19980) + ' the end of ' + n`,
      latest: `${'海水很温暖 plain words 99 '.repeat(1000).slice(0, 19980)} the end of 99`,
    },
  ];
  for (const { what, count, make, latest } of starts) {
    for (let run = 0; run < runs; run++) {
      await panel.exec(
        `const make = ${make};
         const entries = Array.from({ length: arguments[1] }, (_, n) => ({ role: n % 2 ? 'pet' : 'user', text: make(n) }));
         localStorage.setItem(arguments[0], JSON.stringify(entries));`,
        historyKey,
        count,
      );
      const restartAt = Date.now();
      driven = await restartDrivenApp(desktop, driven);
      const petPageAtMs = Math.round(await driven.pages.exec<number>('pet', recordFrames));
      panel = new PanelWindow(desktop, driven);
      await panel.open();
      await waitForLatest(panel, latest);
      const shownAfterMs = Date.now() - restartAt;
      await sleep(5000);
      console.log(JSON.stringify({ at: what, run, petPageAtMs, shownAfterMs, ...(await longestGap(driven)) }));
    }
  }
} finally {
  await driven.stop();
  await desktop.stop();
  await cloud.close();
}
