// The chat view opens on the latest messages. The panel page lives while its window is hidden, so the chat view
// often begins unseen: at every start with a stored binding, and when a sign-in picks the only pet while nobody
// looks. The upgrade banner comes a moment after the view and takes height from the message list. With 30 stored
// entries, the last one must be wholly inside the list whenever the panel is opened, banner or not.

import { renameSync } from 'node:fs';
import { dirname } from 'node:path';

import { describe, it } from 'vitest';

import { baseEnv, useCloud, useDesktop, useDrivenApp, waitFor, waitForWindowState } from './harness';
import { clickPanelButton, installModelRunner, openPanel } from './panel-support/panelDesk';
import { lookOverBoth, PanelWindow } from './panel-support/panelViews';

const historyKey = 'mivo_chat_pet-jelly';
const banner = '.upgrade-banner';
const waitingForever = { qr: { waitingPolls: 1_000_000 } };
const finishAtNextPoll = { qr: { waitingPolls: 0 } };
// A sign-in or a restart, then the panel opened: more than the default allows on a busy machine.
const stepTimeout = 150_000;

// Fifteen exchanges; the last reply wraps to a few lines, so that a list cut short hides part of it.
const stored = Array.from({ length: 30 }, (_, i) =>
  i % 2 === 0
    ? { role: 'user', text: `第 ${i / 2 + 1} 句话` }
    : {
        role: 'pet',
        text: i === 29 ? '最后一条回复：今天的海水很温暖，我在珊瑚旁边游了好几圈，还遇到了一群小丑鱼。' : `回复 ${i}`,
      },
);

const cloud = useCloud((c) => c.configure(waitingForever));
const desktop = useDesktop('panel-chat-scroll', { width: 1280, height: 800, rootColor: '#1d232a' });
let runner: string;
const driven = useDrivenApp(desktop, (home) => {
  // A stand-in for Ollama brings the upgrade banner.
  runner = installModelRunner(home);
  return { env: { PATH: `${dirname(runner)}:${baseEnv().PATH}` } };
});
const panel = new PanelWindow(desktop, driven);

interface Seen {
  rows: number;
  banner: boolean;
  /** The last row's top and bottom, and the list's visible top and bottom, in the page's pixels. */
  last: [number, number];
  list: [number, number];
}

const seen = () =>
  panel.exec<Seen | null>(
    `const list = document.querySelector('.chat .messages');
     if (!list) return null;
     const rows = list.querySelectorAll('.row');
     const l = list.getBoundingClientRect();
     const r = rows.length ? rows[rows.length - 1].getBoundingClientRect() : { top: 0, bottom: 0 };
     return { rows: rows.length, banner: !!document.querySelector(arguments[0]),
              last: [r.top, r.bottom], list: [l.top, Math.min(l.top + list.clientHeight, innerHeight)] };`,
    banner,
  );

/** Waits until the hidden panel shows the chat view with the stored entries, and the banner when one is due. */
async function waitForChat(withBanner: boolean): Promise<void> {
  await waitFor(
    `the chat view with 30 entries${withBanner ? ' and the banner' : ''}`,
    async () => {
      const now = await seen();
      if (now?.rows !== 30 || now.banner !== withBanner) throw new Error(JSON.stringify(now));
      return true;
    },
    { timeoutMs: 20_000 },
  );
}

/** Waits until the last entry lies wholly inside the list on the open panel. */
async function expectLastEntryShown(withBanner: boolean): Promise<void> {
  await waitFor(
    'the last entry wholly inside the message list',
    async () => {
      const now = await seen();
      if (!now || now.rows !== 30 || now.banner !== withBanner) throw new Error(JSON.stringify(now));
      if (now.last[0] < now.list[0] || now.last[1] > now.list[1]) throw new Error(JSON.stringify(now));
      return now;
    },
    { timeoutMs: 5_000 },
  );
}

const waitForView = (view: string) =>
  waitFor(`the ${view} view`, async () => {
    const now = await panel.exec<string>(`return document.querySelector('.body').dataset.view;`);
    if (now !== view) throw new Error(now);
    return true;
  }, { timeoutMs: 20_000 });

async function hidePanel(): Promise<void> {
  await clickPanelButton(desktop, driven, '✕');
  await waitForWindowState(desktop, driven.windows.panel, 'the panel hidden', (w) => w?.viewable === false);
}

describe('the chat view opens on the latest messages', () => {
  it('after a sign-in that picks the only pet while the panel is hidden, with the banner', async () => {
    await waitFor('the sign-in view', async () => (await panel.texts('.tip')).some((t) => t.startsWith('扫码后自动跳转')), {
      timeoutMs: 20_000,
    });
    await panel.exec('localStorage.setItem(arguments[0], arguments[1]);', historyKey, JSON.stringify(stored));
    cloud.configure(finishAtNextPoll);
    await waitForChat(true);
    await openPanel(desktop, driven);
    await expectLastEntryShown(true);
    await lookOverBoth(desktop, 'chat-scroll-banner');
  }, stepTimeout);

  it('after a sign-in on the open panel, when the banner comes after the view', async () => {
    await clickPanelButton(desktop, driven, '退出');
    await waitForView('qr');
    await waitForView('chat');
    await expectLastEntryShown(true);
  }, stepTimeout);

  it('after a sign-in while the panel is hidden, without the banner', async () => {
    cloud.configure(waitingForever);
    await clickPanelButton(desktop, driven, '退出');
    await waitForView('qr');
    await hidePanel();
    renameSync(runner, `${runner}.off`);
    cloud.configure(finishAtNextPoll);
    await waitForChat(false);
    await openPanel(desktop, driven);
    await expectLastEntryShown(false);
  }, stepTimeout);

  it.each([
    { banner: false, what: 'without the banner' },
    { banner: true, what: 'with the banner' },
  ])('at a start with the stored binding, $what', async ({ banner: withBanner }) => {
    if (withBanner) renameSync(`${runner}.off`, runner);
    await driven.restart();
    await waitForChat(withBanner);
    await openPanel(desktop, driven);
    await expectLastEntryShown(withBanner);
  }, stepTimeout);
});
