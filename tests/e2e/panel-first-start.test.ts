// A first start of the test build with the fixture pet service as the cloud service: the sign-in QR code (an
// image the web engine loads from the service itself) with its ticking count, then each way a scanned sign-in
// can end: one pet (straight to the chat view, the pet window told through `binding-updated`), two pets (the
// select view and a click), no pet (the adopt view, a pick, `pet_adopt` with the device id of "device.json"),
// and an expired code ("重试" brings a new one). The title bar's "退出" leads back to the QR code between them.

import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { beforeAll, describe, expect, it } from 'vitest';

import { octopus, rpcMessages, twoPets } from '../fixture';
import { useCloud, useDesktop, useDrivenApp, waitFor } from './harness';
import {
  clickPanelButton,
  inPanel,
  lookAt,
  openPanel,
  panelText,
  waitForPanelText,
} from './panel-support/panelDesk';

/** Sign-ins wait until the test lets them finish. */
const waitForever = { waitingPolls: 1_000_000 };

const cloud = useCloud((c) => c.configure({ qr: { ...waitForever, expiresIn: null } }));
const desktop = useDesktop('panel-first-start', { width: 1280, height: 800, rootColor: '#202020' });
/** When the app was started: its panel asks for the first code at once. */
let startedAt = 0;
const driven = useDrivenApp(desktop, () => {
  startedAt = Date.now();
  return {};
});
beforeAll(async () => {
  // What reaches the pet window's page (which listens to `binding-updated` itself) is kept.
  await driven.pages.recordPushes('pet');
});

const view = () => inPanel<string | null>(driven, `document.querySelector('.body')?.dataset.view ?? null`);
const waitForView = (name: string) =>
  waitFor(`the panel's ${name} view`, async () => {
    const shown = await view();
    if (shown === name) return shown;
    throw new Error(`it shows ${shown}`);
  });

const toolCalls = (name: string) =>
  rpcMessages(cloud.mcpRequests).filter(
    (m) => (m as { method?: string; params?: { name?: string } }).params?.name === name,
  ) as { params: { arguments: Record<string, unknown> } }[];

const storedBinding = (label: 'pet' | 'panel') =>
  driven.pages.exec<string | null>(label, `return localStorage.getItem('mivo_binding');`);

const titleButtons = () =>
  inPanel<string[]>(driven, `[...document.querySelectorAll('.titlebar button')].map((b) => b.textContent.trim())`);

/** "退出" in the title bar, then a fresh QR code that waits. */
async function unbind(): Promise<void> {
  cloud.configure({ qr: waitForever });
  await clickPanelButton(desktop, driven, '退出');
  await waitForView('qr');
  await waitForPanelText(driven, '.tip', /^扫码后自动跳转/);
}

describe('a first start', () => {
  it('shows the QR code that the service made, loaded by the web engine, and counts down', async () => {
    await openPanel(desktop, driven);
    await waitForView('qr');
    expect(await titleButtons()).toEqual(['✕', '⏻']);
    const tip = await waitForPanelText(driven, '.tip', /^扫码后自动跳转 · 剩余 \d+s$/);
    const shownAt = Date.now();
    const first = Number(/(\d+)s$/.exec(tip)![1]);
    // No expires_in: 120 seconds, counted from the code's making, which came
    // after the app's start (a busy machine may take a while to show it).
    expect(first).toBeLessThanOrEqual(120);
    expect(first).toBeGreaterThanOrEqual(120 - Math.ceil((shownAt - startedAt) / 1000));
    // It counts down a second at a time: two steps in about two seconds. A
    // read of the page can take longer than a second on a busy machine, so
    // the count is read as it stands rather than awaited at one value.
    const later = await waitFor('the count two seconds further', async () => {
      const now = /剩余 (\d+)s$/.exec((await panelText(driven, '.tip')) ?? '');
      const count = now ? Number(now[1]) : NaN;
      if (count <= first - 2) return count;
      throw new Error(`it reads ${count}`);
    }, { timeoutMs: 6_000 });
    expect(first - later).toBeLessThanOrEqual(Math.ceil((Date.now() - shownAt) / 1000) + 1);

    const image = await waitFor('the QR image loaded', async () => {
      const i = await inPanel<{ src: string; alt: string; width: number; complete: boolean }>(
        driven,
        `(() => { const i = document.querySelector('img.qr-img'); return { src: i.src, alt: i.alt, width: i.naturalWidth, complete: i.complete }; })()`,
      );
      if (i.complete) return i;
      throw new Error(`not yet: ${JSON.stringify(i)}`);
    });
    expect(image.src).toMatch(new RegExp(`^${cloud.origin}/qr/scene-\\d+\\.svg$`));
    expect(image.alt).toBe('微信扫码');
    expect(image).toMatchObject({ complete: true });
    expect(image.width).toBeGreaterThan(0);
    expect(cloud.requests.some((r) => r.method === 'GET' && image.src.endsWith(r.url))).toBe(true);
    await lookAt(desktop, 'panel-qr-dark');
  });

  it('with one pet goes straight to the chat view, and the pet window takes up that pet\'s look', async () => {
    cloud.configure({ pets: [octopus] });
    cloud.world.patchPetState('pet-octo', { message: '墨墨来啦', mood: 'happy' });
    cloud.configure({ qr: { waitingPolls: 0 } });
    await waitForView('chat');
    expect(await titleButtons()).toEqual(['退出', '✕', '⏻']);
    const binding = JSON.parse((await storedBinding('pet'))!);
    expect(binding).toEqual({
      token: 'fixture-token',
      active_pet_id: 'pet-octo',
      active_pet: expect.objectContaining({ id: 'pet-octo', name: '墨墨' }),
    });
    const pushes = await waitFor('binding-updated at the pet window', async () => {
      const got = (await driven.pages.pushes('pet')).filter(
        (p) => (p.payload as { event?: string }).event === 'binding-updated',
      );
      if (got.length > 0) return got;
      throw new Error('nothing yet');
    });
    expect(pushes).toHaveLength(1);
    expect((pushes[0].payload as { payload: unknown }).payload).toEqual({});
    expect(toolCalls('pet_select').map((c) => c.params.arguments.pet_id)).toEqual(['pet-octo']);
    // The pet window subscribed afresh on the event and shows the chosen pet's state.
    await waitFor('the pet window\'s bubble', async () => {
      const bubble = await driven.pages.exec<string | null>('pet', `return document.querySelector('.bubble')?.textContent ?? null;`);
      if (bubble?.trim() === '墨墨来啦') return true;
      throw new Error(`the bubble reads ${JSON.stringify(bubble)}`);
    });
    await lookAt(desktop, 'panel-chat-dark');
  });

  it('with two pets offers both and binds the one clicked', async () => {
    await unbind();
    expect(await storedBinding('panel')).toBeNull();
    cloud.configure({ pets: twoPets, qr: { waitingPolls: 0 } });
    await waitForView('select');
    expect(await panelText(driven, '.title')).toBe('选择要一起生活的宠物');
    const names = await inPanel<string[]>(driven, `[...document.querySelectorAll('.pet .name')].map((e) => e.textContent)`);
    expect(names).toEqual(['米沃', '墨墨']);
    expect(await panelText(driven, '.footer')).toBe('+ 去官网再领养一个');
    await lookAt(desktop, 'panel-select-dark');
    await clickPanelButton(desktop, driven, '🪼 米沃 水母');
    await waitForView('chat');
    expect(JSON.parse((await storedBinding('panel'))!).active_pet_id).toBe('pet-jelly');
    expect(toolCalls('pet_select').at(-1)!.params.arguments.pet_id).toBe('pet-jelly');
  });

  it('with no pet offers the adoptable ones and adopts the pick with the device id of "device.json"', async () => {
    await unbind();
    cloud.configure({ qr: { outcome: 'empty', waitingPolls: 0 } });
    await waitForView('adopt');
    expect(await panelText(driven, '.title')).toBe('选择要领养的宠物');
    expect(await panelText(driven, '.footer')).toBe('重新扫码');
    await lookAt(desktop, 'panel-adopt-dark');
    await clickPanelButton(desktop, driven, '🫧 泡泡 泡泡鱼');
    await waitForView('chat');
    const adopt = await waitFor('pet_adopt', () => toolCalls('pet_adopt').at(-1));
    const stored = JSON.parse(readFileSync(join(driven.app.dataDir, 'device.json'), 'utf8'));
    expect(Object.keys(stored)).toEqual(['device_id']);
    expect(stored.device_id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(adopt.params.arguments).toEqual({ token: 'fixture-token', pet_id: 7, device_id: stored.device_id });
    // The id made at the first selection is the one every later call sends.
    expect(new Set(toolCalls('pet_select').map((c) => c.params.arguments.device_id))).toEqual(
      new Set([stored.device_id]),
    );
    expect(JSON.parse((await storedBinding('panel'))!).active_pet_id).toBe(7);
  });

  it('shows the expiry of a code with "重试", which asks for a new code', async () => {
    await unbind();
    cloud.configure({ qr: { outcome: 'expired', waitingPolls: 0 } });
    await waitForPanelText(driven, '.error', '二维码已过期，请重试。');
    await lookAt(desktop, 'panel-expired-dark');
    const creates = toolCalls('auth_qr_create').length;
    cloud.configure({ qr: waitForever });
    await clickPanelButton(desktop, driven, '重试');
    await waitForPanelText(driven, '.tip', /^扫码后自动跳转 · 剩余 \d+s$/);
    expect(toolCalls('auth_qr_create')).toHaveLength(creates + 1);
    expect(await panelText(driven, '.error')).toBeNull();
  });
});
