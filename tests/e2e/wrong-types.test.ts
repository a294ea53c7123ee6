// Values of the wrong JSON type from the pet service, where a user sees them:
// a pet state whose message and colour are objects keeps the jellyfish
// moving and the bubble working, and a QR code whose image address is an
// object shows the loading text only until the next code comes. The fixture
// pet service plays the cloud service of the test build.

import { afterEach, describe, expect, it } from 'vitest';

import { rpcMessages } from '../fixture';
import {
  announceBinding,
  click,
  screenshot,
  useCloud,
  useDesktop,
  useDrivenApp,
  waitFor,
  waitForWindowState,
  windowInfo,
} from './harness';

// An object with a member `toString` that is no function has no text at all.
const noText = { toString: 1 };

// The panel's first code comes with an image address that is an object and
// a lifetime of 1 s, renewed before its first poll; the next one is the
// fixture's own. No sign-in finishes.
const cloud = useCloud((service) => {
  service.configure({ qr: { waitingPolls: 1_000_000 } });
  service.scriptNext('auth_qr_create', {
    kind: 'result',
    result: { content: [{ type: 'text', text: JSON.stringify({ qr_image_url: noText, scene_id: 'odd', expires_in: 1 }) }] },
  });
});
const desktop = useDesktop('wrong-types', { rootColor: '#3366cc' });
const driven = useDrivenApp(desktop);

const toolCalls = (name: string) =>
  rpcMessages(cloud.mcpRequests).filter((m) => m.method === 'tools/call' && m.params?.name === name);

const bubbleText = () =>
  driven.pages.exec<string | null>('pet', `return document.querySelector('.bubble')?.textContent ?? null;`);

async function petPixels(): Promise<number[][]> {
  const pet = await windowInfo(desktop, driven.windows.pet);
  if (!pet) throw new Error('the pet window is gone');
  return (await screenshot(desktop)).region(pet.x, pet.y, pet.width, pet.height);
}

/** How many pixels differ between two pictures of the same region. */
const changed = (a: number[][], b: number[][]) =>
  a.filter((pixel, i) => pixel.some((channel, c) => Math.abs(channel - (b[i]?.[c] ?? -1)) > 8)).length;

// What the service received, for a failed test.
afterEach(({ task }) => {
  if (task.result?.state !== 'fail') return;
  const seen = rpcMessages(cloud.mcpRequests).map((m) => (m.method === 'tools/call' ? m.params?.name : m.method));
  console.error(`what the service received: ${seen.join(' ')}`);
});

describe('values of the wrong type from the pet service', () => {
  it('a QR image address that is no text shows the loading text until the next code', async () => {
    // Opened as a user does, with a click on the pet: a hidden page's timers
    // run slowly.
    const pet = await waitForWindowState(desktop, driven.windows.pet, 'the pet window on the screen', (w) => !!w?.viewable);
    await click(desktop, pet!.x + 80, pet!.y + 100);
    await waitForWindowState(desktop, driven.windows.panel, 'the panel shown', (w) => !!w?.viewable);
    const shown = await waitFor(
      'the next QR code with its count',
      async () => {
        const view = await driven.pages.exec<{ src: string | null; tip: string | null }>(
          'panel',
          `return { src: document.querySelector('.qr-img')?.getAttribute('src') ?? null,
                    tip: document.querySelector('.tip')?.textContent ?? null };`,
        );
        if (!view.src) throw new Error('no QR image yet');
        return view;
      },
      { timeoutMs: 20_000 },
    );
    expect(shown.src).toBe(`${cloud.origin}/qr/scene-1.svg`);
    expect(shown.tip).toMatch(/剩余 \d+s/);
    expect(toolCalls('auth_qr_create').length).toBeGreaterThanOrEqual(2);
  });

  it('a message and a colour that are no texts keep the jellyfish moving, and the next message shows', async () => {
    cloud.world.patchPetState('pet-jelly', { activity: 'talk', message: noText, appearance: { color: noText } });
    await announceBinding(driven);
    // The pet window has read the odd state.
    await waitFor('the pet window to read the state', async () => {
      const reads = rpcMessages(cloud.mcpRequests).filter((m) => m.method === 'resources/read');
      if (toolCalls('pet_subscribe').length === 0 || reads.length === 0) throw new Error('not yet');
      return true;
    });
    // Still moving well after the read: two pictures a moment apart differ.
    const before = await petPixels();
    await waitFor('the jellyfish to move', async () => {
      const moved = changed(before, await petPixels());
      if (moved < 50) throw new Error(`${moved} pixels changed`);
      return true;
    });
    expect(await bubbleText()).toBeNull();

    cloud.world.patchPetState('pet-jelly', { message: '我还在游', appearance: { color: '#ff6040' } });
    await waitFor(
      'the bubble to show the next message',
      async () => {
        const text = await bubbleText();
        if (text !== '我还在游') throw new Error(`it says ${JSON.stringify(text)}`);
        return true;
      },
      { timeoutMs: 12_000 },
    );
    const later = await petPixels();
    await waitFor('the jellyfish to move on', async () => {
      const moved = changed(later, await petPixels());
      if (moved < 50) throw new Error(`${moved} pixels changed`);
      return true;
    });
  });
});
