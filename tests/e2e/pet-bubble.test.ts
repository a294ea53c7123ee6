// The pet's speech bubble on the desktop: a message of any length keeps to one
// line inside the 160 x 200 window, with its rounded ends and its shadow fading
// out before the window's sides, over dark, light and blue desktops; a huge
// message neither stops the jellyfish nor the click that opens the panel. The
// fixture pet service plays the cloud service of the test build.

import { join } from 'node:path';

import { beforeAll, describe, expect, it } from 'vitest';

import { rpcMessages } from '../fixture';
import {
  announceBinding,
  click,
  mouseMove,
  near,
  rgb,
  savePng,
  screenshot,
  sleep,
  useCloud,
  useDesktop,
  useDrivenApp,
  waitFor,
  waitForWindowState,
  windowInfo,
  type Rgb,
  type WindowInfo,
} from './harness';

const BLUE = '#3366cc';
const DARK = '#101418';
const LIGHT = '#f2f2ee';

// The hidden panel's sign-in waits, so that it never binds over the binding written here.
const cloud = useCloud((c) => c.configure({ qr: { waitingPolls: 1_000_000 } }));
const desktop = useDesktop('pet-bubble', { rootColor: BLUE });
const driven = useDrivenApp(desktop);

type Bubble = {
  text: string;
  left: number;
  right: number;
  top: number;
  bottom: number;
  height: number;
  lines: number;
  cut: boolean;
  radius: number;
};
const bubble = () =>
  driven.pages.exec<Bubble | null>(
    'pet',
    `const b = document.querySelector('.bubble');
     if (!b) return null;
     const r = b.getBoundingClientRect();
     const line = b.firstElementChild || b;
     const height = parseFloat(getComputedStyle(line).lineHeight) || 15;
     return { text: b.textContent, left: r.left, right: r.right, top: r.top, bottom: r.bottom, height: r.height,
              lines: Math.round(line.getBoundingClientRect().height / height),
              cut: line.scrollWidth > line.clientWidth && getComputedStyle(line).textOverflow === 'ellipsis',
              radius: parseFloat(getComputedStyle(b).borderTopLeftRadius) };`,
  );

const waitForBubble = (starts: string, timeoutMs = 15_000) =>
  waitFor(
    `the bubble to begin with ${JSON.stringify(starts.slice(0, 20))}`,
    async () => {
      const b = await bubble();
      if (b?.text.startsWith(starts)) return b;
      throw new Error(`it says ${JSON.stringify(b?.text.slice(0, 40) ?? null)}`);
    },
    { timeoutMs },
  );

async function petInfo(): Promise<WindowInfo> {
  const info = await windowInfo(desktop, driven.windows.pet);
  if (!info) throw new Error('the pet window is gone');
  return info;
}

const stateReads = () => rpcMessages(cloud.mcpRequests).filter((m) => m.method === 'resources/read').length;

const channelStep = (a: Rgb, b: Rgb) => Math.max(...a.map((v, i) => Math.abs(v - b[i])));

/**
 * The largest step in colour across the pet window's left, right and top
 * edges, along the rows and columns the bubble's shadow reaches: where the
 * window cuts a shadow, the desktop outside and the window's edge pixel differ.
 */
async function stepAtWindowEdges(shown: Bubble): Promise<{ sides: number; top: number }> {
  const pet = await petInfo();
  const shot = await screenshot(desktop);
  let sides = 0;
  for (let y = pet.y; y < pet.y + Math.ceil(shown.bottom) + 34; y++) {
    sides = Math.max(sides, channelStep(shot.pixel(pet.x - 1, y), shot.pixel(pet.x, y)));
    sides = Math.max(sides, channelStep(shot.pixel(pet.x + pet.width, y), shot.pixel(pet.x + pet.width - 1, y)));
  }
  let top = 0;
  for (let x = pet.x; x < pet.x + pet.width; x++) top = Math.max(top, channelStep(shot.pixel(x, pet.y - 1), shot.pixel(x, pet.y)));
  return { sides, top };
}

/**
 * Waits until the compositor has drawn the pet window over a new desktop colour: its top-left corner, where the
 * page paints nothing, shows that colour. On a busy machine that can take a while after the desktop changed.
 */
async function showsThrough(colour: string): Promise<void> {
  const want = rgb(colour);
  await waitFor(`the pet window drawn over ${colour}`, async () => {
    const pet = await petInfo();
    const seen = (await screenshot(desktop)).pixel(pet.x + 1, pet.y + 1);
    if (near(seen, want, 3)) return true;
    throw new Error(`its corner shows ${JSON.stringify(seen)}`);
  });
}

/** How many pixels of the pet below the bubble change within 300 ms. */
async function motion(): Promise<number> {
  const pet = await petInfo();
  const a = (await screenshot(desktop)).region(pet.x, pet.y + 70, pet.width, 120);
  await sleep(300);
  const b = (await screenshot(desktop)).region(pet.x, pet.y + 70, pet.width, 120);
  return a.filter((p, i) => channelStep(p, b[i]) > 8).length;
}

beforeAll(async () => {
  cloud.world.patchPetState('pet-jelly', { activity: 'talk', message: '你好' });
  await announceBinding(driven);
  await waitForBubble('你好');
});

describe('the speech bubble', () => {
  it.each([
    ['a short message', '你好呀', false],
    ['a message wider than the window', '今天的海水暖暖的，我想在你的桌面上多游一会儿', true],
    ['a long Latin message', 'The sea is warm today and I would like to swim a while longer on your desktop', true],
  ])('keeps %s on one line inside the window, ending in "…" where it is cut', async (_name, message, cut) => {
    cloud.world.patchPetState('pet-jelly', { message });
    // The state reaches the pet by its 5 s refresh, which a busy machine can make late more than once.
    const shown = await waitForBubble(message.slice(0, 30), 30_000);
    expect(shown).toMatchObject({ lines: 1, cut });
    expect(message.startsWith(shown.text.replace(/…$/, ''))).toBe(true);
    // Inside the window with room for the shadow to fade, centred over the pet, its ends round.
    expect(shown.left).toBeGreaterThanOrEqual(18);
    expect(shown.right).toBeLessThanOrEqual(160 - 18);
    expect(shown.top).toBeGreaterThanOrEqual(0);
    expect(Math.abs((shown.left + shown.right) / 2 - 80)).toBeLessThanOrEqual(1);
    expect(shown.radius).toBe(14);
    expect(shown.height).toBeLessThanOrEqual(2 * shown.radius + 2);

    for (const colour of [LIGHT, DARK, BLUE]) {
      await desktop.setRootColor(colour);
      await showsThrough(colour);
      const steps = await stepAtWindowEdges(shown);
      // A step of a few levels is what a shadow cut by the window's edge shows on a plain desktop.
      expect(steps, `over ${colour}`).toEqual({ sides: expect.any(Number), top: expect.any(Number) });
      expect(steps.sides, `the sides over ${colour}`).toBeLessThanOrEqual(3);
      expect(steps.top, `the top over ${colour}`).toBeLessThanOrEqual(3);
      const looks = process.env.MIVO_E2E_LOOKS;
      if (looks) await savePng(desktop, join(looks, `pet-bubble-${cut ? 'cut' : 'short'}-${colour.slice(1)}.png`));
    }
  });

  it('shows the beginning of a huge message, and the jellyfish goes on moving and opens the panel', async () => {
    const huge = `开头${'长'.repeat(1_000_000)}`;
    cloud.world.patchPetState('pet-jelly', { message: huge });
    const shown = await waitForBubble('开头长长', 20_000);
    expect(shown).toMatchObject({ lines: 1, cut: true });
    expect(shown.text.length).toBeLessThan(100);
    // Two more refreshes answer the same huge state.
    const reads = stateReads();
    await waitFor('two more reads of the state', async () => {
      if (stateReads() < reads + 2) throw new Error(`${stateReads() - reads} so far`);
      return true;
    }, { timeoutMs: 15_000 });
    await waitFor('the jellyfish to move', async () => {
      const changed = await motion();
      if (changed < 100) throw new Error(`${changed} pixels changed`);
      return changed;
    });

    // A hand comes onto the pet in small steps, then clicks.
    const pet = await petInfo();
    for (let i = 4; i >= 0; i--) await mouseMove(desktop, pet.x + 80 + 6 * i, pet.y + 100 + 6 * i);
    await click(desktop, pet.x + 80, pet.y + 100);
    await waitForWindowState(desktop, driven.windows.panel, 'the panel open', (w) => !!w?.viewable, { timeoutMs: 15_000 });
    await click(desktop, pet.x + 80, pet.y + 100);
    await waitForWindowState(desktop, driven.windows.panel, 'the panel closed', (w) => !!w && !w.viewable, {
      timeoutMs: 15_000,
    });

    cloud.world.patchPetState('pet-jelly', { message: '好多了' });
    await waitForBubble('好多了', 30_000);
  });
});
