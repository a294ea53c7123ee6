// Members of the wrong JSON type in the service's records, sent by the fixture pet service and read through the
// real client into the logic of each view: each counts as missing, and nothing throws. An object with a member
// `toString` that is no function cannot become a text at all, which is what broke the views.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { avatarEmoji, avatarUrl, petName } from '$lib/panel/chat/chatLook';
import { initialLoginState, LoginFlow, type LoginDeps } from '$lib/panel/login/loginFlow';
import { initialPanelState, PanelMachine } from '$lib/panel/panelMachine';
import { petIcon, shownText } from '$lib/panel/picker/pickerRules';
import { petLook } from '$lib/petWindow/petLook';
import type { Binding, PetSummary } from '$lib/service/records';
import { fakePanel } from './panelFakes';
import { useServiceFixture } from './serviceHarness';

const noText = { toString: 1 };

const { fixture, service } = useServiceFixture();

const binding: Binding = {
  token: 'tok-1',
  active_pet_id: 'pet-jelly',
  active_pet: { id: 'pet-jelly', name: '米沃', appearance: { emoji: '🪼', icon_url: 'https://cloud.test/jelly.png' } },
};

describe('a pet state', () => {
  const fine = { activity: 'talk', mood: 'happy', message: '你好', appearance: { color: '#ff8800', emoji: '🐙' } };
  const look = { activity: 'talk', mood: 'happy', accentColor: '#ff8800', message: '你好' as string | null };
  // The binding mirrors the latest state: a member that the state lacks is dropped from the bound pet too, so a
  // member of the wrong type shows as the chat view's fallback.
  const chat = { name: '米沃', emoji: '🐙', url: undefined as string | undefined };

  it.each<[string, Record<string, unknown>, Partial<typeof look>, Partial<typeof chat>]>([
    ['message', { message: noText }, { message: null }, {}],
    ['message as a list', { message: ['你', '好'] }, { message: null }, {}],
    ['activity', { activity: noText }, { activity: 'idle' }, {}],
    ['mood', { mood: 42 }, { mood: 'neutral' }, {}],
    ['appearance', { appearance: 'coral' }, { accentColor: '#92ecff' }, { emoji: '🐾' }],
    ['appearance.color', { appearance: { color: noText, emoji: '🐙' } }, { accentColor: '#92ecff' }, {}],
    ['appearance.emoji', { appearance: { color: '#ff8800', emoji: noText } }, {}, { emoji: '🐾' }],
    ['appearance.icon_url', { appearance: { color: '#ff8800', emoji: '🐙', icon_url: noText } }, {}, {}],
    ['name', { name: noText }, {}, { name: '' }],
  ])('%s of the wrong type', async (_member, members, lookChange, chatChange) => {
    fixture.world.patchPetState('pet-jelly', { ...fine, ...members });
    await service.subscribePet('tok-1', 'pet-jelly');
    const state = await service.readPetState();
    expect(state).not.toBeNull();

    // The pet window.
    expect(petLook(state)).toEqual({ ...look, ...lookChange });

    // The panel takes the state, stores the binding refreshed from it, and its chat view shows the pet.
    const panel = fakePanel(structuredClone(binding));
    panel.deps.readPetState = service.readPetState;
    const machine = new PanelMachine(initialPanelState(), panel.deps);
    await machine.mount();
    machine.teardown();
    const { petState, binding: refreshed } = machine.state;
    expect(refreshed).toEqual(panel.stored.binding);
    const shown = {
      name: petName(petState, refreshed!),
      emoji: avatarEmoji(petState, refreshed!),
      url: avatarUrl(petState, refreshed!),
    };
    expect(shown).toEqual({ ...chat, ...chatChange });
  });

  it('with an id of the wrong type refreshes no binding', async () => {
    fixture.scriptNext('resources/read', {
      kind: 'result',
      result: { contents: [{ uri: 'pet://current/state', text: JSON.stringify({ id: { toString: 1 }, name: 'x' }) }] },
    });
    const panel = fakePanel(structuredClone(binding));
    panel.deps.readPetState = service.readPetState;
    const machine = new PanelMachine(initialPanelState(), panel.deps);
    await machine.mount();
    machine.teardown();
    expect(machine.state.binding).toEqual(binding);
    expect(petName(machine.state.petState, binding)).toBe('x');
  });
});

describe('the sign-in answers', () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] }));
  afterEach(() => vi.useRealTimers());

  function signIn() {
    const handed: unknown[][] = [];
    const logs: unknown[] = [];
    const deps: LoginDeps = {
      authQrCreate: service.authQrCreate,
      authQrPoll: service.authQrPoll,
      authGoogleStart: service.authGoogleStart,
      authGooglePoll: service.authGooglePoll,
      openUrl: async (url) => void handed.push(['openUrl', url]),
      randomUuid: () => 'login-1',
      onPetsReady: async (token, pets) => void handed.push(['onPetsReady', token, pets]),
      onAdoptRequired: async (token, pets, method) => void handed.push(['onAdoptRequired', token, pets, method]),
      logError: (_text, error) => void logs.push(error),
    };
    const flow = new LoginFlow(initialLoginState(), deps);
    return { flow, state: flow.state, handed, logs };
  }

  const answer = (value: unknown) => ({ kind: 'result' as const, result: { content: [{ type: 'text', text: JSON.stringify(value) }] } });

  it.each<[string, Record<string, unknown>, { image: string | null; countdown: number }]>([
    ['qr_image_url', { qr_image_url: noText, scene_id: 's', expires_in: 30 }, { image: null, countdown: 29 }],
    ['expires_in', { qr_image_url: 'https://cloud.test/qr.svg', scene_id: 's', expires_in: '30' }, { image: 'https://cloud.test/qr.svg', countdown: 119 }],
    ['expires_in as an object', { qr_image_url: 'https://cloud.test/qr.svg', scene_id: 's', expires_in: noText }, { image: 'https://cloud.test/qr.svg', countdown: 119 }],
  ])('a QR code whose %s has the wrong type: the loading text or the default lifetime, and the count goes on', async (_m, created, shown) => {
    fixture.scriptNext('auth_qr_create', answer(created));
    const { flow, state } = signIn();
    await flow.loadQr();
    expect(state.errorText).toBeNull();
    vi.advanceTimersByTime(1000);
    expect({ image: state.qrImageUrl, countdown: state.countdown }).toEqual(shown);
    expect(flow.timersRunning).toEqual({ poll: true, countdown: true });
    flow.teardown();
  });

  const pet = { id: 'pet-jelly', name: '米沃', appearance: { emoji: '🪼', pet_type: '水母' } };

  it.each<[string, Record<string, unknown>, (outcome: ReturnType<typeof signIn>) => void]>([
    [
      'a pet name, emoji and type',
      { status: 'ok', token: 't', pets: [{ id: 'a', name: noText, appearance: { emoji: noText, pet_type: [1] } }, pet] },
      ({ handed }) => {
        const pets = handed[0][2] as PetSummary[];
        expect(pets.map((p) => [shownText(p.name), petIcon(p), shownText(p.appearance?.pet_type)])).toEqual([
          ['', { kind: 'emoji', text: '' }, ''],
          ['米沃', { kind: 'emoji', text: '🪼' }, '水母'],
        ]);
      },
    ],
    [
      'an icon address and an appearance',
      { status: 'ok', token: 't', pets: [{ id: 'a', name: 'A', appearance: { icon_url: noText, emoji: '🐙' } }, { id: 'b', name: 'B', appearance: 'x' }] },
      ({ handed }) => {
        const pets = handed[0][2] as PetSummary[];
        expect(pets.map(petIcon)).toEqual([{ kind: 'emoji', text: '🐙' }, { kind: 'emoji', text: '' }]);
      },
    ],
    [
      'entries of the pet list that are no pets',
      { status: 'ok', token: 't', pets: [null, 'pet', { id: noText, name: 'x' }, pet] },
      ({ handed }) => expect(handed).toEqual([['onPetsReady', 't', [pet]]]),
    ],
    [
      'the adoptable pets',
      { status: 'empty', token: 't', adoptable_pets: noText },
      ({ handed }) => expect(handed).toEqual([['onAdoptRequired', 't', [], 'wechat']]),
    ],
    [
      'the token',
      { status: 'ok', token: noText, pets: [pet] },
      ({ handed, state }) => {
        expect(handed).toEqual([]);
        expect(state.errorText).toBe('扫码成功了，但进入桌宠失败，请重试。');
      },
    ],
    [
      'the expiry message',
      { status: 'expired', message: noText },
      ({ state }) => expect(state.errorText).toBe('二维码已过期，请重试。'),
    ],
  ])('a finished sign-in with %s of the wrong type', async (_m, polled, check) => {
    fixture.configure({ qr: { waitingPolls: 0 } });
    fixture.scriptNext('auth_qr_poll', answer(polled));
    const outcome = signIn();
    await outcome.flow.loadQr();
    vi.advanceTimersByTime(2000);
    await vi.waitFor(() => expect(outcome.flow.timersRunning.poll).toBe(false), { timeout: 10_000 });
    check(outcome);
    outcome.flow.teardown();
  });

  it('a status of the wrong type keeps the sign-in pending', async () => {
    fixture.scriptNext('auth_qr_poll', answer({ status: noText, token: 't', pets: [pet] }));
    const { flow, state, handed } = signIn();
    await flow.loadQr();
    vi.advanceTimersByTime(2000);
    await fixture.waitForRequest((r) => (r.message as { params?: { name?: string } })?.params?.name === 'auth_qr_poll');
    await vi.waitFor(() => expect(fixture.mcpRequests.at(-1)?.status).toBe(200));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(handed).toEqual([]);
    expect(state.errorText).toBeNull();
    expect(flow.timersRunning).toEqual({ poll: true, countdown: true });
    flow.teardown();
  });

  it('a Google sign-in page address of the wrong type fails the start with a message', async () => {
    fixture.scriptNext('auth_google_start', answer({ auth_url: noText }));
    const { flow, state, handed } = signIn();
    flow.switchTab('google');
    await flow.startGoogle();
    expect(handed).toEqual([]);
    expect(state.errorText).toBe('Google 登录失败：the service gave no sign-in page');
    expect(state.googleWaiting).toBe(false);
    flow.teardown();
  });
});
