// A pet service that misbehaves, where a user sees it: a service restarted in
// place that answers the old session with a bare 404 (no body) is followed
// again within one refresh, and the panel's chat and poke reach it; a state
// nested a hundred thousand levels deep is a failed read that keeps the pet
// drawing and keeps its look, and the pet follows once the state is sane. The
// fixture pet service plays the cloud service of the test build.

import { describe, expect, it } from 'vitest';

import type { RecordedRequest } from '../fixture';
import { key, screenshot, typeText, useCloud, useDesktop, useDrivenApp, waitFor, windowInfo } from './harness';
import { lookAt } from './panel-support/panelDesk';
import { PanelWindow, waitForToolCalls } from './panel-support/panelViews';

const CORAL = '#ff6040';
const poked = '哎呀，被戳了一下！';

// The cloud service listens before the app starts; with its defaults the
// panel signs in by itself, with one pet.
const cloud = useCloud();

const desktop = useDesktop('pet-service-faults', { width: 1280, height: 800, rootColor: '#1d232a' });
const driven = useDrivenApp(desktop);
const panel = new PanelWindow(desktop, driven);

const bubbleText = () =>
  driven.pages.exec<string | null>('pet', `return document.querySelector('.bubble')?.textContent ?? null;`);

const waitForBubble = (text: string, timeoutMs: number) =>
  waitFor(
    `the pet's bubble to say ${JSON.stringify(text)}`,
    async () => {
      const shown = await bubbleText();
      if (shown === text) return true;
      throw new Error(`it says ${JSON.stringify(shown)}`);
    },
    { timeoutMs },
  );

/** How many pixels of the pet window are clearly of the warm coral colour, not the default cyan. */
async function coralPixels(): Promise<number> {
  const pet = await windowInfo(desktop, driven.windows.pet);
  if (!pet) throw new Error('the pet window is gone');
  const pixels = (await screenshot(desktop)).region(pet.x, pet.y, pet.width, pet.height);
  return pixels.filter(([r, g, b]) => r > g + 40 && r > b + 40).length;
}

/**
 * The pet page's count of animation frames since the first call: a frame
 * callback of its own beside the renderer's, on the same page thread, so it
 * stops whenever the pet's frames stop.
 */
const framesDrawn = () =>
  driven.pages.exec<number>(
    'pet',
    `if (window.__e2eFrames === undefined) {
       window.__e2eFrames = 0;
       const tick = () => { window.__e2eFrames += 1; requestAnimationFrame(tick); };
       requestAnimationFrame(tick);
     }
     return window.__e2eFrames;`,
  );

const methodOf = (r: RecordedRequest) => (r.message as { method?: string } | undefined)?.method;
const toolOf = (r: RecordedRequest) => (r.message as { params?: { name?: string } } | undefined)?.params?.name;
const sessionOf = (r: RecordedRequest) => r.headers['mcp-session-id'];

/** Restarts the service in place: it forgets every session and answers their requests with a bare 404. */
async function restartService(): Promise<number> {
  cloud.configure({ unknownSession: 'bare404' });
  // The restart comes between two requests, as this test means it: a request that a session was still answering
  // when the service forgot it would end as that session's own, not with the 404 a restarted service gives.
  // The check and the start of the restart run in one go, so no request arrives between them.
  const restart = await waitFor('a moment with no request in flight at the service', async () => {
    const inFlight = cloud.mcpRequests.filter((r) => r.status === undefined).length;
    if (inFlight > 0) throw new Error(`${inFlight} request(s) in flight`);
    return { from: cloud.requests.length, done: cloud.restart() };
  });
  await restart.done;
  return restart.from;
}

/** The sessions named by the requests before `from`. */
const sessionsBefore = (from: number) =>
  new Set(cloud.mcpRequests.filter((r) => r.seq < from && sessionOf(r)).map((r) => sessionOf(r)!));

/** The requests since `from` that named a session from before it and were answered with 404. */
const lostRequests = (from: number) => {
  const old = sessionsBefore(from);
  return cloud.mcpRequests.filter((r) => r.seq >= from && r.status === 404 && old.has(sessionOf(r) ?? ''));
};

/** The first request since `from` that called the tool and was answered, and whether its session is a new one. */
function answeredCall(tool: string, from: number): { newSession: boolean } {
  const call = cloud.mcpRequests.find((r) => r.seq >= from && toolOf(r) === tool && r.status === 200);
  if (!call) throw new Error(`no answered ${tool} since the restart`);
  return { newSession: !sessionsBefore(from).has(sessionOf(call) ?? '') };
}

describe('a pet service that misbehaves', () => {
  it('is followed again within one refresh after it restarts answering bare 404s, and takes the panel’s chat and poke', async () => {
    await panel.open();
    await panel.waitForText('.chat .hello', '和你的宠物打个招呼吧～', 30_000);
    expect(await panel.binding()).toMatchObject({ token: 'fixture-token', active_pet_id: 'pet-jelly' });
    cloud.world.patchPetState('pet-jelly', { message: '重启之前' });
    await waitForBubble('重启之前', 15_000);

    let from = await restartService();
    cloud.world.patchPetState('pet-jelly', { message: '重启之后', appearance: { emoji: '🪼', color: CORAL } });
    // Within one refresh of the pet window (five seconds), and the time a new session and a read take here.
    await waitForBubble('重启之后', 12_000);
    await waitFor('the jellyfish in coral', async () => (await coralPixels()) > 800);
    expect(lostRequests(from).length).toBeGreaterThanOrEqual(1);
    await lookAt(desktop, 'pet-service-faults-after-restart');

    // The panel's chat after another restart: it reaches the service on a new session and the reply shows.
    from = await restartService();
    await panel.focusOn('.chat textarea');
    await typeText(desktop, 'still there');
    await key(desktop, 'Return');
    const [chat] = await waitForToolCalls(cloud, 'pet_chat');
    expect(chat.arguments).toMatchObject({ token: 'fixture-token', pet_id: 'pet-jelly', message: 'still there' });
    await panel.waitForText('.chat .row .bubble', '嗯嗯！米沃听到你说「still there」');
    expect(answeredCall('pet_chat', from)).toEqual({ newSession: true });
    expect(lostRequests(from).length).toBeGreaterThanOrEqual(1);

    // And the poke after one more: it reaches the service, and the pet window shows the poked pet.
    from = await restartService();
    await panel.clickOn('.chat .poke');
    const [poke] = await waitForToolCalls(cloud, 'pet_interact');
    expect(poke.arguments).toEqual({ token: 'fixture-token', pet_id: 'pet-jelly', type: 'poke' });
    expect(await waitFor('the poke answered', () => answeredCall('pet_interact', from))).toEqual({ newSession: true });
    await waitForBubble(poked, 12_000);
    await lookAt(desktop, 'pet-service-faults-poked');
  });

  it('keeps drawing and keeps its look while the state is nested 100 000 levels deep, and follows the sane state again', async () => {
    // The pet's look before: a message in the bubble and the coral colour.
    cloud.world.patchPetState('pet-jelly', { message: '深之前', appearance: { emoji: '🪼', color: CORAL } });
    await waitForBubble('深之前', 12_000);
    await waitFor('the jellyfish in coral', async () => (await coralPixels()) > 800);
    const frames = await framesDrawn();

    const from = cloud.requests.length;
    cloud.configure({ stateNesting: { member: 'viewer_role', depth: 100_000 } });
    cloud.world.patchPetState('pet-jelly', { message: '深处的消息', appearance: { emoji: '🪼', color: '#92ecff' } });
    const deepReads = () =>
      cloud.mcpRequests.filter((r) => r.seq >= from && methodOf(r) === 'resources/read' && r.status !== undefined);
    // Every window that reads (the pet window and the panel) reads the deep state at least twice. At each read
    // answered, the pet has drawn frames since the same session's read before, and still shows its look.
    const framesAtRead = new Map<string, number>();
    const seen: string[] = [];
    let counted = 0;
    await waitFor(
      'two answered reads of the deep state on every session that reads',
      async () => {
        const reads = deepReads();
        for (const read of reads.slice(counted)) {
          const session = sessionOf(read) ?? '';
          const now = await framesDrawn();
          const before = framesAtRead.get(session);
          if (before !== undefined && now <= before) seen.push(`no frame drawn between two reads (${now} frames)`);
          framesAtRead.set(session, now);
          const text = await bubbleText();
          if (text !== '深之前') seen.push(`the bubble said ${JSON.stringify(text)}`);
        }
        counted = reads.length;
        const perSession = new Map<string, number>();
        for (const r of reads) perSession.set(sessionOf(r) ?? '', (perSession.get(sessionOf(r) ?? '') ?? 0) + 1);
        const fewest = Math.min(...perSession.values());
        if (reads.length < 4 || fewest < 2) throw new Error(`${reads.length} reads on ${perSession.size} sessions`);
        return true;
      },
      { timeoutMs: 40_000 },
    );
    expect(seen).toEqual([]);
    // The failed reads kept the pet's look: its message and the coral colour.
    expect(await bubbleText()).toBe('深之前');
    expect(await coralPixels()).toBeGreaterThan(800);
    expect(await framesDrawn()).toBeGreaterThan(frames);
    await lookAt(desktop, 'pet-service-faults-deep-state');

    cloud.configure({ stateNesting: null });
    await waitForBubble('深处的消息', 12_000);
    await waitFor('the jellyfish back in cyan', async () => (await coralPixels()) < 50);
    const later = await framesDrawn();
    await waitFor('the pet drawing on', async () => ((await framesDrawn()) > later ? true : undefined));
  });
});
