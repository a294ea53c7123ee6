// The panel against a pet service that sends more than any real reply, and against a full web storage: a reply
// of ten or thirty megabytes without a space shows cut, saying so, while the pet goes on drawing and the chat
// stays usable; and with the web storage filled up by chat histories, another pet chosen in the picker is still
// stored, and is the pet bound after a restart.

import { describe, expect, it } from 'vitest';

import { twoPets } from '../fixture';
import { useCloud, useDesktop, useDrivenApp, waitFor } from './harness';
import { clickPanelButton, lookAt } from './panel-support/panelDesk';
import { PanelWindow, PetFrames, waitForToolCalls } from './panel-support/panelViews';

const cutNotice = '…（内容过长，已截断）';
const entryLimit = 20_000;

const cloud = useCloud();
const desktop = useDesktop('panel-chat-limits', { width: 1280, height: 800, rootColor: '#1d232a' });
// A first start: the pet page places its window itself, which would undo a move made sooner.
const driven = useDrivenApp(desktop, {}, { ready: 'placed' });
const panel = new PanelWindow(desktop, driven);

const bubbles = () => panel.texts('.chat .row .bubble');
const frames = new PetFrames(driven);

/** Waits until the conversation holds `count` entries and no exchange is under way. */
function waitForReply(what: string, count: number, timeoutMs = 60_000): Promise<string[]> {
  return waitFor(
    what,
    async () => {
      const idle = await panel.exec<boolean>('return !document.querySelector(".chat textarea").disabled;');
      const texts = await bubbles();
      if (!idle || texts.length !== count) throw new Error(`idle ${idle}: ${texts.length} entries`);
      return texts;
    },
    { timeoutMs },
  );
}

describe('a huge reply', () => {
  it.each([10, 30])('of %i MB without a space shows cut, saying so, and the pet goes on drawing', async (megabytes) => {
    await panel.show();
    await panel.waitForTexts('the chat view', '.chat .input-row .send', (t) => t.length === 1, 40_000);
    const before = (await bubbles()).length;
    const reply = 'abcdefghij'.repeat(megabytes * 100_000);
    cloud.scriptNext('pet_chat', { kind: 'result', result: { content: [{ type: 'text', text: reply }] } });
    await frames.start();
    await panel.sendLine(`huge ${megabytes}`);
    const calls = await waitForToolCalls(cloud, 'pet_chat', before / 2 + 1);
    expect(calls.at(-1)!.arguments.message).toBe(`huge ${megabytes}`);

    const texts = await waitForReply('the huge reply', before + 2);
    expect(texts.at(-1)).toBe(reply.slice(0, entryLimit) + cutNotice);
    // The pet's frame loop runs on: frames go on being counted after the reply is on the screen.
    await frames.expectDrawing('when the reply showed');
    const stored = await panel.exec<{ role: string; text: string }[]>(
      `return JSON.parse(localStorage.getItem('mivo_chat_pet-jelly')).slice(-2);`,
    );
    expect(stored).toEqual([
      { role: 'user', text: `huge ${megabytes}` },
      { role: 'pet', text: reply.slice(0, entryLimit) + cutNotice },
    ]);
    await lookAt(desktop, `chat-limits-${megabytes}mb`);

    // The chat takes the next line as usual.
    await panel.sendLine('still there?');
    const after = await waitForReply('the next reply', before + 4);
    expect(after.at(-1)).toBe('嗯嗯！米沃听到你说「still there?」');
  });
});

describe('a full web storage', () => {
  it('stores another pet chosen in the picker, dropping old chat entries, and binds it after a restart', async () => {
    await panel.show();
    await clickPanelButton(desktop, driven, '退出');
    cloud.configure({ pets: twoPets, qr: { waitingPolls: 0 } });
    await panel.waitForTexts('the picker', '.pet .name', (t) => t.includes('墨墨'), 40_000);

    // Filler histories fill the storage up to its last few characters, as huge replies stored once did.
    const filled = await panel.fillStorageWithChats();
    expect(filled.refused).toBe('QuotaExceededError');
    // Every chat entry of every pet in the storage.
    const chatEntries = () =>
      panel.exec<number>(
        `return Object.keys(localStorage).filter((k) => k.startsWith('mivo_chat_'))
           .reduce((sum, k) => sum + JSON.parse(localStorage.getItem(k)).length, 0);`,
      );
    const entriesBefore = await chatEntries();

    await clickPanelButton(desktop, driven, '🐙 墨墨 章鱼');
    await panel.waitForText('.chat .header .name', '墨墨', 20_000);
    expect((await panel.binding())?.active_pet_id).toBe('pet-octo');
    const left = await chatEntries();
    expect(left).toBeLessThan(entriesBefore);
    expect(left).toBeGreaterThan(0);

    await driven.restart();
    expect((await panel.binding())?.active_pet_id).toBe('pet-octo');
    await panel.open();
    await panel.waitForText('.chat .header .name', '墨墨', 40_000);
  });
});
