// The chat against texts that cost far more to lay out than their length says: a reply of "a" and twenty
// thousand combining accents shows with thirty of them while the pet goes on drawing, and a start with a full
// history (ten such replies stored before they were cut, or a hundred entries of twenty thousand characters)
// opens on the latest entry, scrolled to the end, with the pet drawing all the while. Older entries come in as
// the user scrolls up to them, without moving what the user reads. A web storage that other pets' old chats fill
// still takes the chat with the pet being talked to, and shows it again after a restart.

import { describe, expect, it } from 'vitest';

import { useCloud, useDesktop, useDrivenApp, waitFor } from './harness';
import { lookAt } from './panel-support/panelDesk';
import { lookOverBoth, PanelWindow, PetFrames, waitForToolCalls } from './panel-support/panelViews';

const historyKey = 'mivo_chat_pet-jelly';
const acute = '\u0301';
const piled = `a${acute.repeat(19_999)}`;
const piledShown = `a${acute.repeat(30)}`;
// A restart and the panel opened: more than the default allows on a busy machine.
const stepTimeout = 150_000;

const cloud = useCloud();
const desktop = useDesktop('panel-chat-text', { width: 1280, height: 800, rootColor: '#1d232a' });
// A first start: the pet page places its window itself, which would undo a move made sooner.
const driven = useDrivenApp(desktop, {}, { ready: 'placed' });
const panel = new PanelWindow(desktop, driven);

const bubbles = () => panel.texts('.chat .row .bubble');
const frames = new PetFrames(driven);

/** What the message list shows: the last entry's text, whether the list shows its end, and the entries laid out. */
interface ListSeen {
  last: string;
  atEnd: boolean;
  lastInView: boolean;
}
const listSeen = () =>
  panel.exec<ListSeen | null>(
    `const list = document.querySelector('.chat .messages');
     const rows = list ? list.querySelectorAll('.row .bubble') : [];
     if (!rows.length) return null;
     const last = rows[rows.length - 1];
     const l = list.getBoundingClientRect(), r = last.getBoundingClientRect();
     return { last: last.textContent.trim(),
              atEnd: list.scrollHeight - list.clientHeight - list.scrollTop <= 1,
              lastInView: r.bottom > l.top && r.bottom <= l.top + list.clientHeight + 1 };`,
  );

/** Waits until the open panel's list shows `text` as its last entry, scrolled to its end. */
function waitForLatest(text: string): Promise<ListSeen> {
  return waitFor(
    'the latest entry in view, the list at its end',
    async () => {
      const now = await listSeen();
      if (!now || now.last !== text || !now.atEnd || !now.lastInView) {
        throw new Error(JSON.stringify(now && { ...now, last: `${now.last.slice(0, 40)}… (${now.last.length})` }));
      }
      return now;
    },
    { timeoutMs: 60_000 },
  );
}

/** Stores a history made in the page by `make(n)` for each of `count` entries, then starts the app again. */
async function restartWithHistory(count: number, make: string): Promise<void> {
  await panel.exec(
    `const make = ${make};
     const entries = Array.from({ length: arguments[1] }, (_, n) => ({ role: n % 2 ? 'pet' : 'user', text: make(n) }));
     localStorage.setItem(arguments[0], JSON.stringify(entries));`,
    historyKey,
    count,
  );
  await driven.restart();
}

describe('combining marks', () => {
  it('a reply of twenty thousand accents shows thirty of them, and the pet goes on drawing', async () => {
    await panel.show();
    await panel.waitForTexts('the chat view', '.chat .input-row .send', (t) => t.length === 1, 40_000);
    const before = (await bubbles()).length;
    cloud.scriptNext('pet_chat', { kind: 'result', result: { content: [{ type: 'text', text: piled }] } });
    await frames.start();
    await panel.sendLine('accents');
    await waitForToolCalls(cloud, 'pet_chat', before / 2 + 1);
    await waitForLatest(piledShown);
    await frames.expectDrawing();
    const stored = await panel.exec<{ role: string; text: string }[]>(
      `return JSON.parse(localStorage.getItem(arguments[0])).slice(-2);`,
      historyKey,
    );
    expect(stored).toEqual([
      { role: 'user', text: 'accents' },
      { role: 'pet', text: piledShown },
    ]);
    await lookOverBoth(desktop, 'chat-text-accents');
  }, stepTimeout);
});

describe('a start with a full history', () => {
  it.each([
    {
      what: 'ten replies of twenty thousand accents, stored before they were cut',
      count: 10,
      make: `(n) => 'a' + '${acute}'.repeat(19999)`,
      latest: piledShown,
    },
    {
      what: 'a hundred entries of twenty thousand characters',
      count: 100,
      make: `(n) => ('海水很温暖 plain words ' + n + ' ').repeat(1000).slice(0, 19980) + ' the end of ' + n`,
      latest: `${'海水很温暖 plain words 99 '.repeat(1000).slice(0, 19980)} the end of 99`,
    },
  ])('of $what opens on the latest entry while the pet draws', async ({ count, make, latest }) => {
    await panel.show();
    await restartWithHistory(count, make);
    await frames.start();
    await frames.expectDrawing();
    await panel.open();
    await waitForLatest(latest);
    await frames.expectDrawing();
    await lookAt(desktop, `chat-text-start-${count}`);
  }, stepTimeout);
});

describe('scrolling up', () => {
  it('brings in the older entries above what the user reads, which stays in place', async () => {
    await panel.show();
    await restartWithHistory(100, `(n) => '第 ' + n + ' 条消息'`);
    await panel.open();
    await waitForLatest('第 99 条消息');

    // Scrolled up to the top of what the list holds, as with the scroll bar: the entry there stays in place
    // while older ones come in above it, until the first entry of all is reached.
    const toTop = () =>
      panel.exec<{ first: string; top: number }>(
        `const list = document.querySelector('.chat .messages');
         list.scrollTop = 0;
         const first = list.querySelector('.row .bubble');
         return { first: first.textContent.trim(), top: first.getBoundingClientRect().top };`,
      );
    const placeOf = (text: string) =>
      panel.exec<number | null>(
        `const row = [...document.querySelectorAll('.chat .row .bubble')].find((b) => b.textContent.trim() === arguments[0]);
         return row ? row.getBoundingClientRect().top : null;`,
        text,
      );
    // The newest thirty at first, then batches of thirty: a few scrolls reach the first entry.
    let scrolls = 0;
    for (let seen = await toTop(); seen.first !== '第 0 条消息'; seen = await toTop()) {
      expect(scrolls++).toBeLessThan(10);
      await waitFor(`older entries above "${seen.first}"`, async () => {
        const texts = await bubbles();
        if (texts[0] === seen.first) throw new Error(`still the first: ${seen.first}`);
        return true;
      });
      const now = await placeOf(seen.first);
      expect(now).not.toBeNull();
      expect(Math.abs((now as number) - seen.top)).toBeLessThanOrEqual(2);
    }
    expect(scrolls).toBeGreaterThanOrEqual(2);
    expect(await bubbles()).toEqual(Array.from({ length: 100 }, (_, n) => `第 ${n} 条消息`));
  }, stepTimeout);
});

describe('a web storage full of other pets\' chats', () => {
  it('still stores the reply of the pet being talked to, which shows again after a restart', async () => {
    await panel.show();
    await panel.waitForTexts('the chat view', '.chat .input-row .send', (t) => t.length === 1, 40_000);
    // Filler histories of other pets fill the storage up to its last few characters.
    const filled = await panel.fillStorageWithChats(1);
    expect(filled.refused).toBe('QuotaExceededError');
    const otherEntries = () =>
      panel.exec<number>(
        `return Object.keys(localStorage).filter((k) => k.startsWith('mivo_chat_filler-'))
           .reduce((sum, k) => sum + JSON.parse(localStorage.getItem(k)).length, 0);`,
      );
    const before = await otherEntries();

    await panel.sendLine('hey');
    const reply = '嗯嗯！米沃听到你说「hey」';
    await waitForLatest(reply);
    await waitFor('the exchange stored', async () => {
      const stored = await panel.exec<{ role: string; text: string }[]>(
        `return JSON.parse(localStorage.getItem(arguments[0]) || '[]').slice(-2);`,
        historyKey,
      );
      if (JSON.stringify(stored) !== JSON.stringify([{ role: 'user', text: 'hey' }, { role: 'pet', text: reply }])) {
        throw new Error(JSON.stringify(stored).slice(0, 200));
      }
      return true;
    });
    const left = await otherEntries();
    expect(left).toBeLessThan(before);
    expect(left).toBeGreaterThan(0);

    await driven.restart();
    await panel.open();
    await waitForLatest(reply);
  }, stepTimeout);
});
