import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  countdownStepMs,
  errorMessage,
  initialLoginState,
  LoginFlow,
  pollPeriodMs,
  type LoginDeps,
} from '$lib/panel/login/loginFlow';
import type { AuthQrCreateResult, LoginPollResult, PetSummary } from '$lib/service/records';

type Answer<T> = T | Error | (() => Promise<T>);

interface FakeLogin {
  deps: LoginDeps;
  calls: [string, ...unknown[]][];
  qr: Answer<AuthQrCreateResult>[];
  polls: Answer<LoginPollResult>[];
  google: Answer<{ auth_url?: string }>;
  openFails: boolean;
  handOverFails: boolean;
  logs: [string, unknown][];
}

const pet: PetSummary = { id: 'pet-jelly', name: '米沃', appearance: { emoji: '🪼' } };

function answer<T>(a: Answer<T> | undefined, fallback: T): Promise<T> {
  if (a === undefined) return Promise.resolve(fallback);
  if (a instanceof Error) return Promise.reject(a);
  if (typeof a === 'function') return (a as () => Promise<T>)();
  return Promise.resolve(a);
}

function fakeLogin(): FakeLogin {
  let scene = 0;
  let uuid = 0;
  const fake: FakeLogin = {
    calls: [],
    qr: [],
    polls: [],
    google: { auth_url: 'https://cloud.test/google/signin?session_id=x' },
    openFails: false,
    handOverFails: false,
    logs: [],
    deps: {
      authQrCreate: () => {
        scene += 1;
        fake.calls.push(['authQrCreate']);
        return answer(fake.qr.shift(), { qr_image_url: `https://cloud.test/qr/${scene}.svg`, scene_id: `scene-${scene}` });
      },
      authQrPoll: (sceneId) => {
        fake.calls.push(['authQrPoll', sceneId]);
        return answer(fake.polls.shift(), { status: 'waiting' });
      },
      authGoogleStart: (sessionId) => {
        fake.calls.push(['authGoogleStart', sessionId]);
        return answer(fake.google, {});
      },
      authGooglePoll: (sessionId) => {
        fake.calls.push(['authGooglePoll', sessionId]);
        return answer(fake.polls.shift(), { status: 'waiting' });
      },
      openUrl: async (url) => {
        fake.calls.push(['openUrl', url]);
        if (fake.openFails) throw 'Not allowed to open url x';
      },
      randomUuid: () => `uuid-${++uuid}`,
      onPetsReady: async (token, pets) => {
        fake.calls.push(['onPetsReady', token, pets]);
        if (fake.handOverFails) throw new Error('select failed');
      },
      onAdoptRequired: async (token, adoptable, method) => {
        fake.calls.push(['onAdoptRequired', token, adoptable, method]);
      },
      logError: (text, error) => fake.logs.push([text, error]),
    },
  };
  return fake;
}

function start(fake = fakeLogin()) {
  const flow = new LoginFlow(initialLoginState(), fake.deps);
  return { fake, flow, state: flow.state };
}

const names = (fake: FakeLogin) => fake.calls.map((c) => c[0]);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the WeChat QR code', () => {
  it('shows the code with 120 s when the service gives no lifetime, polls every 2 s and counts every second', async () => {
    const { fake, flow, state } = start();
    expect(state.countdown).toBe(120);
    flow.mount();
    expect(state.qrImageUrl).toBeNull(); // "生成二维码中…"
    await vi.advanceTimersByTimeAsync(0);
    expect(state).toMatchObject({ qrImageUrl: 'https://cloud.test/qr/1.svg', loginId: 'scene-1', countdown: 120 });
    await vi.advanceTimersByTimeAsync(countdownStepMs);
    expect(state.countdown).toBe(119);
    await vi.advanceTimersByTimeAsync(pollPeriodMs * 2 - countdownStepMs);
    expect(state.countdown).toBe(116);
    expect(fake.calls.filter((c) => c[0] === 'authQrPoll')).toEqual([
      ['authQrPoll', 'scene-1'],
      ['authQrPoll', 'scene-1'],
    ]);
  });

  it('renews the code at 0 without a message, and with a lifetime of 0 one second after it appeared', async () => {
    const { fake, flow, state } = start();
    fake.qr.push({ qr_image_url: 'a.svg', scene_id: 's-a', expires_in: 0 });
    flow.mount();
    await vi.advanceTimersByTimeAsync(0);
    expect(state.countdown).toBe(0);
    await vi.advanceTimersByTimeAsync(countdownStepMs - 1);
    expect(names(fake)).toEqual(['authQrCreate']);
    fake.qr.push(() => new Promise(() => undefined)); // the renewal hangs: "生成二维码中…" stays
    await vi.advanceTimersByTimeAsync(1);
    expect(names(fake)).toEqual(['authQrCreate', 'authQrCreate']);
    expect(state.qrImageUrl).toBeNull();
    expect(state.errorText).toBeNull();
    expect(flow.timersRunning).toEqual({ poll: false, countdown: false });
  });

  it('polls the scene of a code with an id of any JSON type and a lifetime of its own', async () => {
    const { fake, flow, state } = start();
    fake.qr.push({ qr_image_url: 'n.svg', scene_id: 42, expires_in: 3 });
    flow.mount();
    await vi.advanceTimersByTimeAsync(pollPeriodMs);
    expect(fake.calls.at(-1)).toEqual(['authQrPoll', 42]);
    expect(state.countdown).toBe(1);
  });

  it.each([
    ['an error', () => Promise.reject(new Error('connection refused')), '获取二维码失败：connection refused'],
    [
      'a refused native call',
      () => Promise.reject('url not allowed on the configured scope: x'),
      '获取二维码失败：url not allowed on the configured scope: x',
    ],
  ])('shows a failed request (%s) and runs no timer', async (_, failure, text) => {
    const { fake, flow, state } = start();
    fake.qr.push(failure);
    flow.mount();
    await vi.advanceTimersByTimeAsync(0);
    expect(state.errorText).toBe(text);
    expect(flow.timersRunning).toEqual({ poll: false, countdown: false });
    flow.retry();
    await vi.advanceTimersByTimeAsync(0);
    expect(state.errorText).toBeNull();
    expect(state.qrImageUrl).toBe('https://cloud.test/qr/2.svg');
  });

  it('polls without waiting for slow earlier polls, and skips failed ones silently', async () => {
    const { fake, flow, state } = start();
    fake.polls.push(() => new Promise(() => undefined), new Error('network down'));
    flow.mount();
    await vi.advanceTimersByTimeAsync(pollPeriodMs * 3);
    expect(names(fake).filter((n) => n === 'authQrPoll')).toHaveLength(3);
    expect(state.errorText).toBeNull();
    expect(state.qrImageUrl).not.toBeNull();
  });
});

describe('the outcome of a sign-in', () => {
  it('"ok" stops the timers and hands the token and pets over, freezing the countdown', async () => {
    const { fake, flow, state } = start();
    fake.polls.push({ status: 'waiting' }, { status: 'ok', token: 'tok', pets: [pet] });
    flow.mount();
    await vi.advanceTimersByTimeAsync(pollPeriodMs * 2);
    expect(fake.calls.at(-1)).toEqual(['onPetsReady', 'tok', [pet]]);
    expect(flow.timersRunning).toEqual({ poll: false, countdown: false });
    const frozen = state.countdown;
    await vi.advanceTimersByTimeAsync(countdownStepMs * 5);
    expect(state.countdown).toBe(frozen);
  });

  it.each([
    [{ status: 'empty', token: 't' }, []],
    [{ status: 'empty', token: 't', adoptable_pets: null }, []],
    [{ status: 'empty', token: 't', adoptable_pets: [pet] }, [pet]],
  ])('"empty" hands over the adoptable pets (%j) with the tab shown', async (poll, expected) => {
    const { fake, flow } = start();
    fake.polls.push(poll as LoginPollResult);
    flow.mount();
    await vi.advanceTimersByTimeAsync(pollPeriodMs);
    expect(fake.calls.at(-1)).toEqual(['onAdoptRequired', 't', expected, 'wechat']);
  });

  it.each([
    ['wechat', { status: 'expired' }, '二维码已过期，请重试。'],
    ['wechat', { status: 'expired', message: '' }, '二维码已过期，请重试。'],
    ['wechat', { status: 'expired', message: '码失效了' }, '码失效了'],
    ['google', { status: 'expired' }, 'Google 登录已过期，请重试。'],
  ] as const)('on the %s tab "expired" %j shows %s', async (tab, poll, text) => {
    const { fake, flow, state } = start();
    if (tab === 'google') {
      flow.switchTab('google');
      await flow.startGoogle();
    } else {
      flow.mount();
    }
    fake.polls.push(poll);
    await vi.advanceTimersByTimeAsync(pollPeriodMs);
    expect(state.errorText).toBe(text);
    expect(state.googleWaiting).toBe(false);
    expect(flow.timersRunning).toEqual({ poll: false, countdown: false });
  });

  it('keeps waiting on any other status, changing nothing', async () => {
    const { fake, flow, state } = start();
    fake.polls.push({ status: 'scanned' }, { status: '' });
    flow.mount();
    await vi.advanceTimersByTimeAsync(pollPeriodMs * 2);
    expect(state.errorText).toBeNull();
    expect(flow.timersRunning).toEqual({ poll: true, countdown: true });
  });

  it.each([
    ['a hand-over that fails', { status: 'ok', token: 't', pets: [pet] }, true],
    ['an answer that is not an object', null, false],
  ])('%s shows the tab\'s transition text and logs it', async (_, poll, fails) => {
    const { fake, flow, state } = start();
    fake.handOverFails = fails;
    fake.polls.push(poll as unknown as LoginPollResult);
    flow.mount();
    await vi.advanceTimersByTimeAsync(pollPeriodMs);
    expect(state.errorText).toBe('扫码成功了，但进入桌宠失败，请重试。');
    expect(fake.logs.map(([t]) => t)).toEqual(['[qr] post-login transition failed:']);
    expect(flow.timersRunning).toEqual({ poll: false, countdown: false });
  });
});

describe('Google sign-in', () => {
  it('opens the service\'s page in the system browser and polls with a fresh session id per start', async () => {
    const { fake, flow, state } = start();
    flow.switchTab('google');
    expect(names(fake)).toEqual([]); // the tab alone starts nothing
    await flow.startGoogle();
    expect(fake.calls).toEqual([
      ['authGoogleStart', 'uuid-1'],
      ['openUrl', 'https://cloud.test/google/signin?session_id=x'],
    ]);
    expect(state).toMatchObject({ googleWaiting: true, loginId: 'uuid-1' });
    await vi.advanceTimersByTimeAsync(pollPeriodMs);
    expect(fake.calls.at(-1)).toEqual(['authGooglePoll', 'uuid-1']);
    expect(flow.timersRunning).toEqual({ poll: true, countdown: false });

    flow.cancelGoogle();
    expect(state.googleWaiting).toBe(false);
    const polled = fake.calls.length;
    await vi.advanceTimersByTimeAsync(pollPeriodMs * 3);
    expect(fake.calls.length).toBe(polled);

    await flow.startGoogle();
    expect(fake.calls.at(-2)).toEqual(['authGoogleStart', 'uuid-2']);
  });

  it.each([
    ['"取消"', (flow: LoginFlow) => flow.cancelGoogle()],
    ['a tab switch', (flow: LoginFlow) => flow.switchTab('wechat')],
  ])('ignores the answer of a poll still on its way at %s: the sign-in finished later does nothing', async (_name, leave) => {
    const { fake, flow, state } = start();
    let late: (a: LoginPollResult) => void = () => undefined;
    fake.polls.push(() => new Promise((resolve) => (late = resolve)));
    flow.switchTab('google');
    await flow.startGoogle();
    await vi.advanceTimersByTimeAsync(pollPeriodMs);
    leave(flow);
    late({ status: 'ok', token: 't', pets: [pet] });
    await vi.advanceTimersByTimeAsync(0);
    expect(names(fake)).not.toContain('onPetsReady');
    expect(state.googleWaiting).toBe(false);
  });

  it.each([
    ['the start fails', () => (fake: FakeLogin) => (fake.google = new Error('boom')), 'Google 登录失败：boom'],
    ['the opener refuses', () => (fake: FakeLogin) => (fake.openFails = true), 'Google 登录失败：Not allowed to open url x'],
  ])('shows the failure when %s, with no timer, and "重试" starts again', async (_, make, text) => {
    const { fake, flow, state } = start();
    make()(fake);
    flow.switchTab('google');
    await flow.startGoogle();
    expect(state.errorText).toBe(text);
    expect(state.googleWaiting).toBe(false);
    expect(flow.timersRunning).toEqual({ poll: false, countdown: false });
    fake.google = { auth_url: 'https://cloud.test/again' };
    fake.openFails = false;
    flow.retry();
    await vi.advanceTimersByTimeAsync(0);
    expect(state.errorText).toBeNull();
    expect(state.googleWaiting).toBe(true);
  });

  it('hands an "empty" sign-in over with the method "google" and the Google transition text on failure', async () => {
    const { fake, flow, state } = start();
    flow.switchTab('google');
    await flow.startGoogle();
    fake.polls.push({ status: 'empty', token: 'g', adoptable_pets: [pet] });
    await vi.advanceTimersByTimeAsync(pollPeriodMs);
    expect(fake.calls.at(-1)).toEqual(['onAdoptRequired', 'g', [pet], 'google']);

    await flow.startGoogle();
    fake.handOverFails = true;
    fake.polls.push({ status: 'ok', token: 'g', pets: [pet] });
    await vi.advanceTimersByTimeAsync(pollPeriodMs);
    expect(state.errorText).toBe('登录成功了，但进入桌宠失败，请重试。');
  });
});

describe('tabs and teardown', () => {
  it('a tab switch stops the QR polling, and WeChat asks for a new code every time', async () => {
    const { fake, flow, state } = start();
    flow.mount();
    await vi.advanceTimersByTimeAsync(0);
    flow.switchTab('google');
    expect(state).toMatchObject({ activeTab: 'google', qrImageUrl: null, errorText: null, googleWaiting: false });
    expect(flow.timersRunning).toEqual({ poll: false, countdown: false });
    flow.switchTab('wechat');
    await vi.advanceTimersByTimeAsync(0);
    flow.switchTab('wechat');
    await vi.advanceTimersByTimeAsync(0);
    expect(names(fake).filter((n) => n === 'authQrCreate')).toHaveLength(3);
    expect(state.qrImageUrl).toBe('https://cloud.test/qr/3.svg');
  });

  it('stops its timers when the view goes, and a code that arrives later starts none', async () => {
    const { fake, flow } = start();
    let deliver: (a: AuthQrCreateResult) => void = () => undefined;
    fake.qr.push(() => new Promise((resolve) => (deliver = resolve)));
    flow.mount();
    flow.teardown();
    deliver({ qr_image_url: 'late.svg', scene_id: 'late' });
    await vi.advanceTimersByTimeAsync(pollPeriodMs * 5);
    expect(names(fake)).toEqual(['authQrCreate']);
    expect(flow.timersRunning).toEqual({ poll: false, countdown: false });
  });

  it('a poll in flight at a final status is still handled when it answers', async () => {
    const { fake, flow } = start();
    let late: (a: LoginPollResult) => void = () => undefined;
    fake.polls.push(() => new Promise((resolve) => (late = resolve)), { status: 'ok', token: 't', pets: [pet] });
    flow.mount();
    await vi.advanceTimersByTimeAsync(pollPeriodMs * 2);
    late({ status: 'ok', token: 't', pets: [pet] });
    await vi.advanceTimersByTimeAsync(0);
    expect(names(fake).filter((n) => n === 'onPetsReady')).toHaveLength(2);
  });
});

it('takes the message of an error object and the text of anything else', () => {
  expect(errorMessage(new Error('a'))).toBe('a');
  expect(errorMessage({ message: 'b' })).toBe('b');
  expect(errorMessage('c')).toBe('c');
  expect(errorMessage(404)).toBe('404');
});
