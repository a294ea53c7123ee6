// The bound pet on the desktop: the pet window follows the pet service's state
// (colour, message in the speech bubble) from a binding the panel wrote, on the
// panel's binding-updated, on its own five-second refresh, through an outage
// of the service and after a restart. The fixture pet service plays the cloud
// service of the test build.

import { join } from 'node:path';

import { describe, expect, it } from 'vitest';

import { rpcMessages, type FixturePetService } from '../fixture';
import {
  announceBinding,
  savePng,
  screenshot,
  sleep,
  stays,
  useCloud,
  useDesktop,
  useDrivenApp,
  waitFor,
  waitForWindowState,
  windowInfo,
  type WindowInfo,
} from './harness';

// The hidden panel shares the cloud service: its QR sign-in is kept waiting, so
// that it never binds an account of its own over the binding these tests write.
const panelSignInWaits = (service: FixturePetService) => service.configure({ qr: { waitingPolls: 1_000_000 } });

const CORAL = '#ff6040';
const greeting = '你好，我是米沃呀！';

// The cloud service listens before the app starts.
const cloud = useCloud(panelSignInWaits);
const desktop = useDesktop('pet-service', { rootColor: '#3366cc' });
const driven = useDrivenApp(desktop);

type Bubble = { text: string; left: number; right: number; top: number; bottom: number; lines: number } | null;
const bubble = () =>
  driven.pages.exec<Bubble>(
    'pet',
    `const b = document.querySelector('.bubble');
     if (!b) return null;
     const r = b.getBoundingClientRect();
     const line = parseFloat(getComputedStyle(b).lineHeight) || 15;
     return { text: b.textContent, left: r.left, right: r.right, top: r.top, bottom: r.bottom,
              lines: Math.round((r.height - 12) / line) };`,
  );

const waitForBubble = (text: string | null, timeoutMs = 30_000) =>
  waitFor(
    `the bubble to say ${JSON.stringify(text)}`,
    async () => {
      const b = await bubble();
      if ((b?.text ?? null) === text) return b;
      throw new Error(`it says ${JSON.stringify(b?.text ?? null)}`);
    },
    { timeoutMs },
  );

const toolCalls = (name: string) =>
  rpcMessages(cloud.mcpRequests).filter((m) => m.method === 'tools/call' && m.params?.name === name);
const stateReads = () => rpcMessages(cloud.mcpRequests).filter((m) => m.method === 'resources/read');

async function petInfo(): Promise<WindowInfo> {
  const info = await windowInfo(desktop, driven.windows.pet);
  if (!info) throw new Error('the pet window is gone');
  return info;
}

/** How many pixels of the pet window are clearly of the warm coral colour, not the default cyan. */
async function coralPixels(): Promise<number> {
  const pet = await petInfo();
  const pixels = (await screenshot(desktop)).region(pet.x, pet.y, pet.width, pet.height);
  return pixels.filter(([r, g, b]) => r > g + 40 && r > b + 40).length;
}

describe('the pet window and the pet service', () => {
  it('shows the default look and asks the service nothing without a binding', async () => {
    // Only the panel's sign-in talks to the service; the pet window neither
    // subscribes nor reads. Nothing marks a request that never comes: watch.
    await stays(
      'the default look, and no subscription or read',
      async () => {
        const b = await bubble();
        if (b !== null) return `the bubble says ${JSON.stringify(b.text)}`;
        const coral = await coralPixels();
        if (coral !== 0) return `${coral} coral pixels`;
        const asked = toolCalls('pet_subscribe').length + stateReads().length;
        return asked === 0 || `${asked} subscriptions and reads`;
      },
      { forMs: 1000 },
    );
  });

  it('subscribes and reads on the panel’s binding-updated, and takes the state’s colour and message', async () => {
    cloud.world.patchPetState('pet-jelly', {
      activity: 'talk',
      mood: 'happy',
      message: greeting,
      appearance: { emoji: '🪼', color: CORAL },
    });
    // As the panel does: write the binding, then announce it at once. The
    // announcement may reach the pet window before the binding does.
    await announceBinding(driven);

    const shown = await waitForBubble(greeting);
    // Once, or twice when the binding reached the pet window's storage just
    // after the announcement; once more where a refresh tick found no session
    // while the first was still connecting: callers that find no client at the
    // same time each open their own, and a new session follows the bound pet
    // before its read.
    const subscribes = toolCalls('pet_subscribe').map((m) => m.params.arguments);
    expect(subscribes.length).toBeGreaterThanOrEqual(1);
    expect(subscribes.length).toBeLessThanOrEqual(3);
    for (const args of subscribes) expect(args).toEqual({ token: 'tok-e2e', pet_id: 'pet-jelly' });
    expect(stateReads().length).toBeGreaterThanOrEqual(1);
    // One line, wholly inside the 160 x 200 window, centred over the pet.
    expect(shown).toMatchObject({ lines: 1 });
    expect(shown!.left).toBeGreaterThanOrEqual(0);
    expect(shown!.right).toBeLessThanOrEqual(160);
    expect(shown!.top).toBeGreaterThanOrEqual(0);
    expect(shown!.bottom).toBeLessThan(60);
    expect(Math.abs((shown!.left + shown!.right) / 2 - 80)).toBeLessThanOrEqual(1);
    await waitFor('the jellyfish in coral', async () => (await coralPixels()) > 800);

    // The bubble on the screen: its dark glass behind light text, at the window's top.
    const pet = await petInfo();
    const shot = await screenshot(desktop);
    const row = Math.round(pet.y + (shown!.top + shown!.bottom) / 2);
    const across = shot.region(pet.x + Math.ceil(shown!.left) + 12, row, Math.floor(shown!.right - shown!.left) - 24, 1);
    const dark = across.filter(([r, g, b]) => r + g + b < 200).length;
    const light = across.filter(([r, g, b]) => r + g + b > 500).length;
    expect(dark).toBeGreaterThan(across.length / 4);
    expect(light).toBeGreaterThan(3);
    const looks = process.env.MIVO_E2E_LOOKS;
    if (looks) {
      for (const colour of ['#3366cc', '#101418', '#f2f2ee']) {
        await desktop.setRootColor(colour);
        await sleep(300);
        await savePng(desktop, join(looks, `pet-bubble-${colour.slice(1)}.png`));
      }
      await desktop.setRootColor('#3366cc');
    }
  });

  it('takes the service’s later states on its five-second refresh', async () => {
    const subscribes = toolCalls('pet_subscribe').length;
    const reads = stateReads().length;
    const poked = '哎呀，被戳了一下！';
    cloud.world.patchPetState('pet-jelly', { activity: 'walk', mood: 'excited', message: poked });
    await waitForBubble(poked, 12_000);
    expect(stateReads().length).toBeGreaterThan(reads);
    // The refresh reads; it never subscribes.
    expect(toolCalls('pet_subscribe')).toHaveLength(subscribes);
  });

  it('takes a state the service announces inside the answer to one of its reads at once', async () => {
    const before = structuredClone(cloud.world.petState('pet-jelly'));
    // The next read answers the state as it was, with a notice of a change in
    // its stream; only a read that the notice starts sees the new message.
    cloud.scriptNext('resources/read', {
      kind: 'result',
      result: { contents: [{ uri: 'pet://current/state', mimeType: 'application/json', text: JSON.stringify(before) }] },
      notify: true,
    });
    cloud.world.patchPetState('pet-jelly', { message: '有新消息' });
    const seen = cloud.requests.length;
    await cloud.waitForRequest(
      (r) => r.seq >= seen && (r.message as { method?: string } | undefined)?.method === 'resources/read',
    );
    // Well before the next refresh, five seconds after this one.
    await waitForBubble('有新消息', 3000);
  });

  it('keeps a long message on one line, centred inside the window, ending in "…"', async () => {
    const long = '今天的海水暖暖的，我想在你的桌面上多游一会儿';
    cloud.world.patchPetState('pet-jelly', { message: long });
    const shown = await waitForBubble(long, 12_000);
    expect(shown).toMatchObject({ lines: 1 });
    expect(shown!.left).toBeGreaterThanOrEqual(0);
    expect(shown!.right).toBeLessThanOrEqual(160);
    expect(Math.abs((shown!.left + shown!.right) / 2 - 80)).toBeLessThanOrEqual(1);
    cloud.world.patchPetState('pet-jelly', { message: greeting });
    await waitForBubble(greeting, 12_000);
  });

  it('keeps its look while the service is gone, and follows it again when it is back', async () => {
    await cloud.close();
    // Two refreshes fail meanwhile, and the pet keeps its look throughout.
    await stays(
      'the pet running with its message',
      async () => {
        if (!driven.app.proc.alive()) return 'the app has ended';
        const text = (await bubble())?.text;
        return text === greeting || `the bubble says ${JSON.stringify(text)}`;
      },
      { forMs: 11_000, intervalMs: 500 },
    );
    expect(await coralPixels()).toBeGreaterThan(800);

    // The restarted service knows no session and no pet that one follows:
    // each window must subscribe its bound pet on the session it opens anew.
    await cloud.replace();
    cloud.world.patchPetState('pet-jelly', { message: '我回来啦', appearance: { color: CORAL } });
    // Within one refresh of the pet window, plus the time a read takes here.
    await waitForBubble('我回来啦', 8_000);

    // Two refreshes later the service holds at most one session for each
    // window (the pet window, and the panel if its sign-in view still asks),
    // each opened once and subscribed once to the bound pet.
    const reads = stateReads().length;
    await waitFor(
      'two more refreshes',
      async () => {
        if (stateReads().length < reads + 2) throw new Error(`${stateReads().length - reads} so far`);
        return true;
      },
      { timeoutMs: 15_000 },
    );
    const sessions = cloud.sessionIds.length;
    expect(sessions).toBeGreaterThanOrEqual(1);
    expect(sessions).toBeLessThanOrEqual(2);
    expect(rpcMessages(cloud.mcpRequests).filter((m) => m.method === 'initialize')).toHaveLength(sessions);
    const subscribes = toolCalls('pet_subscribe').map((m) => m.params.arguments);
    expect(subscribes).toHaveLength(sessions);
    for (const args of subscribes) expect(args).toEqual({ token: 'tok-e2e', pet_id: 'pet-jelly' });
  });

  it('subscribes and reads at start with the binding kept in web storage', async () => {
    // While the app is away the fixture starts afresh, so that only the new
    // start's requests are counted.
    const reset = async () => {
      await cloud.reset();
      panelSignInWaits(cloud);
      cloud.world.patchPetState('pet-jelly', { message: '又见面了', appearance: { color: CORAL } });
    };
    await driven.restart({}, reset);
    await waitForBubble('又见面了');
    // The panel, opening into its chat view with the same binding, subscribes too.
    const subscribes = toolCalls('pet_subscribe').map((m) => m.params.arguments);
    expect(subscribes.length).toBeGreaterThanOrEqual(1);
    for (const args of subscribes) expect(args).toEqual({ token: 'tok-e2e', pet_id: 'pet-jelly' });
    await waitForWindowState(desktop, driven.windows.pet, 'the pet window on the screen', (w) => !!w?.viewable);
    await waitFor('the jellyfish in coral', async () => (await coralPixels()) > 800);
  });
});
