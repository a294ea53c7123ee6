// A pet service that holds the pet window's first subscribe does not hold the pet: with a binding kept from an
// earlier run, the window goes to its first place (or to where the user left it) at once, and a click opens the
// panel beside it there, while the subscribe still waits for an answer that never comes.

import { beforeAll, describe, expect, it } from 'vitest';

import { rpcMessages } from '../fixture';
import {
  click,
  jellyBinding,
  mouseMove,
  outerRect,
  useCloud,
  useDesktop,
  useDrivenApp,
  waitFor,
  waitForPetPlaced,
  waitForWindowState,
  windowInfo,
} from './harness';

// Without a binding nothing subscribes; the panel's sign-in waits, so that it binds nothing of its own.
const cloud = useCloud((c) => c.configure({ qr: { waitingPolls: 1_000_000 } }));
const desktop = useDesktop('pet-start-slow-service', { width: 1280, height: 800 });
const driven = useDrivenApp(desktop);

/** The service from a fresh start, holding every subscribe without an answer. */
async function silentService(): Promise<void> {
  await cloud.reset();
  cloud.configure({ qr: { waitingPolls: 1_000_000 } });
  cloud.scriptNext('pet_subscribe', { kind: 'hang' }, 'always');
}

const subscribes = () =>
  cloud.mcpRequests.filter((r) =>
    rpcMessages([r]).some((m) => m.method === 'tools/call' && (m.params as { name?: string })?.name === 'pet_subscribe'),
  );

beforeAll(async () => {
  await waitForPetPlaced(desktop, driven);
  // A binding kept from an earlier run, and no place yet: the next start finds both so.
  await driven.pages.exec(
    'panel',
    `localStorage.setItem('mivo_binding', arguments[0]); localStorage.removeItem('mivo_pos');`,
    JSON.stringify(jellyBinding),
  );
});

/** The pet window, once its subscribe has reached the service and is still unanswered there. */
async function whileSubscribeHangs(): Promise<void> {
  await waitFor('a subscribe at the service', async () => {
    if (subscribes().length > 0) return true;
    throw new Error('none yet');
  }, { timeoutMs: 20_000 });
}

async function clickPet(): Promise<void> {
  const pet = await windowInfo(desktop, driven.windows.pet);
  if (!pet) throw new Error('the pet window is gone');
  const x = pet.x + Math.round(pet.width / 2);
  const y = pet.y + Math.round(pet.height / 2);
  for (const [dx, dy] of [[-30, -30], [-15, -15], [0, 0]]) await mouseMove(desktop, x + dx, y + dy);
  await click(desktop, x, y);
}

describe('the pet window at start with a silent service', () => {
  it('stands at its first place and opens the panel there while the first subscribe is unanswered', async () => {
    await driven.restart({}, silentService);
    await whileSubscribeHangs();
    // Well within the service client's 60 s time-out.
    await waitForPetPlaced(desktop, driven);
    expect(subscribes().every((r) => r.status === undefined)).toBe(true);

    await clickPet();
    const panel = await waitForWindowState(desktop, driven.windows.panel, 'the panel beside the pet', (w) => !!w?.viewable);
    expect(panel).toBeTruthy();
    // Too little room above and below the pet's first place: the panel stands right of it.
    await waitFor('the panel at (728, 280), 380 x 520', async () => {
      const r = await outerRect(desktop, driven.windows.panel);
      if (r?.viewable && r.x === 728 && r.y === 280 && r.width === 380 && r.height === 520) return true;
      throw new Error(`it is at ${JSON.stringify(r)}`);
    });
    expect(subscribes().every((r) => r.status === undefined)).toBe(true);
  });

  it('stands where the user left it while the first subscribe is unanswered', async () => {
    // As a drag would, the move is saved; the next start finds it.
    await driven.pages.invokeOk('pet', 'move_pet_window', { x: 300, y: 420 });
    await waitFor('the place saved', async () => {
      const saved = await driven.pages.exec<string | null>('pet', `return localStorage.getItem('mivo_pos');`);
      if (saved === '{"x":300,"y":420}') return true;
      throw new Error(`saved ${saved}`);
    });
    await driven.restart({}, silentService);
    await whileSubscribeHangs();
    await waitForWindowState(desktop, driven.windows.pet, 'the pet at (300, 420)', (w) => w?.x === 300 && w?.y === 420);
    expect(subscribes().every((r) => r.status === undefined)).toBe(true);
  });
});
