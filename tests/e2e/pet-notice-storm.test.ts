// A pet service that pushes state notices by the hundred: 300 a second ahead of its answers for half a minute,
// and 2000 ahead of one answer. Under both the pet goes on drawing, the main process keeps a bounded number of
// threads and a bounded memory, the panel's chat line gets its reply, and once the storm is over the pet follows
// the service's state. The fixture pet service plays the cloud service of the test build; the user is signed in
// with a binding written as the panel writes it.

import { readFileSync } from 'node:fs';

import { beforeAll, describe, expect, it } from 'vitest';

import type { FixturePetService } from '../fixture';
import {
  announceBinding,
  useCloud,
  useDesktop,
  useDrivenApp,
  waitFor,
  windowInfo,
} from './harness';
import { PanelWindow, PetFrames, toolCalls, waitForToolCalls } from './panel-support/panelViews';

/** Threads the main process may hold: the shell's own, the engine's and the HTTP side's bounded pool. */
const threadBound = 64;
/** What the main process may grow by under a storm, over its resident memory before it. */
const growthBoundMiB = 256;
/** The rate storm: notices a second to each session, and for how long. */
const perSecond = 300;
const stormMs = 30_000;

// The hidden panel never signs in by itself: the binding of these tests is the only one.
const cloud = useCloud((service: FixturePetService) => service.configure({ qr: { waitingPolls: 1_000_000 } }));
const desktop = useDesktop('pet-notice-storm', { width: 1280, height: 800, rootColor: '#1d232a' });
const driven = useDrivenApp(desktop, {}, { ready: 'placed' });
const panel = new PanelWindow(desktop, driven);

/** The main process's threads and resident memory, from its status in /proc. */
function mainProcess(): { threads: number; rssMiB: number } {
  const status = readFileSync(`/proc/${driven.app.pid}/status`, 'utf8');
  const field = (name: string) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(status)?.[1] ?? NaN);
  return { threads: field('Threads'), rssMiB: Math.round(field('VmRSS') / 1024) };
}

const frames = new PetFrames(driven);

const bubbleText = () =>
  driven.pages.exec<string | null>('pet', `return document.querySelector('.bubble')?.textContent ?? null;`);

/**
 * Watches the app while `until` has not come: at every look the pet has drawn frames since the look before, and
 * the main process's threads and memory are read. Answers the most threads and memory seen.
 */
async function watchWhile(what: string, until: () => boolean, timeoutMs: number): Promise<{ threads: number; rssMiB: number }> {
  const peak = { threads: 0, rssMiB: 0 };
  let drawn = await frames.drawn();
  await waitFor(
    what,
    async () => {
      const before = drawn;
      drawn = await waitFor('the pet to draw on', async () => {
        const now = await frames.drawn();
        if (now > before + 2) return now;
        throw new Error(`${now} frames, ${before} at the look before`);
      });
      const now = mainProcess();
      peak.threads = Math.max(peak.threads, now.threads);
      peak.rssMiB = Math.max(peak.rssMiB, now.rssMiB);
      if (!until()) throw new Error(`${cloud.world.stormNoticesSent} notices sent; ${JSON.stringify(now)}`);
      return true;
    },
    { timeoutMs },
  );
  return peak;
}

/** Types a chat line with real keys, sends it and waits for the pet's reply in the panel. */
async function chatAnswers(line: string): Promise<void> {
  const earlier = toolCalls(cloud, 'pet_chat').length;
  await panel.sendLine(line);
  const chats = await waitForToolCalls(cloud, 'pet_chat', earlier + 1);
  expect(chats.at(-1)!.arguments.message).toBe(line);
  await panel.waitForText('.chat .row .bubble', `嗯嗯！米沃听到你说「${line}」`, 60_000);
}

/** Changes the pet's message at the service and waits for the pet window to show it. */
async function petFollows(message: string): Promise<void> {
  cloud.world.patchPetState('pet-jelly', { message });
  await waitFor(
    `the pet's bubble to say ${JSON.stringify(message)}`,
    async () => {
      const shown = await bubbleText();
      if (shown === message) return true;
      throw new Error(`it says ${JSON.stringify(shown)}`);
    },
    { timeoutMs: 30_000 },
  );
}

let before: { threads: number; rssMiB: number };

beforeAll(async () => {
  // Signed in as the panel leaves a user, then started again, so that both windows start with the binding: the
  // pet window follows the pet and the panel opens on the chat.
  await announceBinding(driven);
  await waitFor('the binding stored', async () => (await panel.binding())?.active_pet_id === 'pet-jelly' || undefined);
  await driven.restart();
  await petFollows('风暴之前');
  await frames.start();
  if (!(await windowInfo(desktop, driven.windows.panel))?.viewable) await panel.open();
  await panel.waitForTexts('the chat view', '.chat .input-row .send', (t) => t.length === 1, 40_000);
  before = mainProcess();
});

describe('a storm of state notices', () => {
  // The waits below leave room for a slow machine; the storm itself lasts half a minute.
  it(`of ${perSecond} a second leaves the pet drawing, the process bounded and the panel answering`, { timeout: 300_000 }, async () => {
    const start = cloud.world.stormNoticesSent;
    cloud.configure({ storm: { rate: { perSecond, durationMs: stormMs } } });
    // What one session is owed over the whole storm; both windows' sessions are owed as much, and each gets its
    // share only as the window goes on asking.
    const oneSession = (perSecond * stormMs) / 1000;
    const sent = () => cloud.world.stormNoticesSent - start;
    const first = await watchWhile('half a session’s storm sent', () => sent() >= oneSession / 2, 120_000);
    await chatAnswers('风暴中');
    const second = await watchWhile('a whole session’s storm sent', () => sent() >= oneSession, 120_000);
    const peak = { threads: Math.max(first.threads, second.threads), rssMiB: Math.max(first.rssMiB, second.rssMiB) };
    expect(peak.threads).toBeLessThanOrEqual(threadBound);
    expect(peak.rssMiB).toBeLessThanOrEqual(before.rssMiB + growthBoundMiB);

    // The storm over, the pet follows the service as before.
    cloud.configure({ storm: null });
    await petFollows('风暴之后');
    expect(mainProcess().threads).toBeLessThanOrEqual(threadBound);
  });

  it('of 2000 ahead of one answer leaves the pet drawing, the process bounded and the panel answering', { timeout: 240_000 }, async () => {
    const start = cloud.world.stormNoticesSent;
    cloud.configure({ storm: { burst: { count: 2000 } } });
    const peak = await watchWhile('the burst sent', () => cloud.world.stormNoticesSent >= start + 2000, 60_000);
    await chatAnswers('一阵之后');
    await petFollows('一阵之后的消息');
    const after = mainProcess();
    expect(Math.max(peak.threads, after.threads)).toBeLessThanOrEqual(threadBound);
    expect(Math.max(peak.rssMiB, after.rssMiB)).toBeLessThanOrEqual(before.rssMiB + growthBoundMiB);
  });
});
