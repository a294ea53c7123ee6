// A pet service that holds the pet window's first subscribe does not hold the pet: with a binding kept from an
// earlier run, the window goes to its first place (or to where the user left it) at once, and a click opens the
// panel beside it there, while the subscribe still waits for an answer that never comes.

import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';

import { rpcMessages, type FixturePetService } from '../fixture';
import {
  click,
  keepScreenshot,
  mouseMove,
  outerRect,
  restartDrivenApp,
  startDesktop,
  startDrivenApp,
  waitFor,
  waitForPetPlaced,
  waitForWindowState,
  windowInfo,
  type Desktop,
  type DrivenApp,
} from './harness';
import { startCloud } from './panel-support/panelDesk';

const binding = {
  token: 'tok-e2e',
  active_pet_id: 'pet-jelly',
  active_pet: { id: 'pet-jelly', name: '米沃', appearance: { emoji: '🪼', pet_type: '水母', color: '#92ecff' } },
};

let desktop: Desktop;
let cloud: FixturePetService;
let driven: DrivenApp;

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
  cloud = await startCloud();
  // Without a binding nothing subscribes; the panel's sign-in waits, so that it binds nothing of its own.
  cloud.configure({ qr: { waitingPolls: 1_000_000 } });
  desktop = await startDesktop({ width: 1280, height: 800 });
  driven = await startDrivenApp(desktop);
  await waitForPetPlaced(desktop, driven);
  // A binding kept from an earlier run, and no place yet: the next start finds both so.
  await driven.pages.exec(
    'panel',
    `localStorage.setItem('mivo_binding', arguments[0]); localStorage.removeItem('mivo_pos');`,
    JSON.stringify(binding),
  );
});

afterAll(async () => {
  await driven?.stop();
  await desktop?.stop();
  await cloud?.close();
  expect(await desktop?.leftovers()).toEqual([]);
});

afterEach(async ({ task }) => {
  if (task.result?.state === 'fail' && !task.fails) await keepScreenshot(desktop, `pet-start-slow-service-${task.name}`);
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
    driven = await restartDrivenApp(desktop, driven, {}, silentService);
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
    driven = await restartDrivenApp(desktop, driven, {}, silentService);
    await whileSubscribeHangs();
    await waitForWindowState(desktop, driven.windows.pet, 'the pet at (300, 420)', (w) => w?.x === 300 && w?.y === 420);
    expect(subscribes().every((r) => r.status === undefined)).toBe(true);
  });
});
