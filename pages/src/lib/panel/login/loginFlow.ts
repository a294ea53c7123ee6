// The sign-in view's rules: the WeChat QR code with its countdown and renewal, the Google sign-in opened in the
// system browser, and the polling that hands a finished sign-in to the panel. The component shows the state
// object; the service calls, the opener and the hand-over come in through `LoginDeps`.

import {
  asAuthGoogleStartResult,
  asAuthQrCreateResult,
  asLoginPollResult,
  asPetSummaries,
} from '$lib/service/recordReaders';
import type { AuthGoogleStartResult, AuthQrCreateResult, LoginPollResult, PetSummary } from '$lib/service/records';

export type LoginTab = 'wechat' | 'google';

export const pollPeriodMs = 2000;
export const countdownStepMs = 1000;
/** Seconds a QR code lives when the service does not say. */
export const defaultQrLifetime = 120;

export interface LoginState {
  activeTab: LoginTab;
  qrImageUrl: string | null;
  /** The WeChat scene id of the code shown, or the Google login session id. */
  loginId: unknown;
  countdown: number;
  errorText: string | null;
  googleWaiting: boolean;
}

export function initialLoginState(): LoginState {
  return {
    activeTab: 'wechat',
    qrImageUrl: null,
    loginId: null,
    countdown: defaultQrLifetime,
    errorText: null,
    googleWaiting: false,
  };
}

export interface LoginDeps {
  authQrCreate(): Promise<AuthQrCreateResult>;
  authQrPoll(sceneId: unknown): Promise<LoginPollResult>;
  authGoogleStart(sessionId: string): Promise<AuthGoogleStartResult>;
  authGooglePoll(sessionId: string): Promise<LoginPollResult>;
  /** Opens a page in the system browser. */
  openUrl(url: string): Promise<void>;
  randomUuid(): string;
  onPetsReady(token: string, pets: PetSummary[]): Promise<void>;
  onAdoptRequired(token: string, adoptable: PetSummary[], method: LoginTab): Promise<void>;
  logError(text: string, error: unknown): void;
}

/** An error's message; a refused native call fails with a bare text, which is its own message. */
export function errorMessage(error: unknown): string {
  if (typeof error === 'object' && error !== null && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return String(error);
}

/** The account token of a finished sign-in; one without a token cannot be handed over. */
function tokenOf(answer: LoginPollResult): string {
  if (answer.token === undefined) throw new TypeError('the sign-in answer has no token');
  return answer.token;
}

const expiredText: Record<LoginTab, string> = {
  wechat: '二维码已过期，请重试。',
  google: 'Google 登录已过期，请重试。',
};

const handOverFailedText: Record<LoginTab, string> = {
  wechat: '扫码成功了，但进入桌宠失败，请重试。',
  google: '登录成功了，但进入桌宠失败，请重试。',
};

export class LoginFlow {
  private pollTimer: ReturnType<typeof setInterval> | null = null;
  private countdownTimer: ReturnType<typeof setInterval> | null = null;
  /**
   * Counts the times the user stopped the waiting ("取消", a tab switch): a poll
   * sent before one answers into a sign-in that is no longer waited for, and
   * a sign-in finished in the browser after it must change nothing.
   */
  private abandoned = 0;
  // Once the view is gone, answers still in flight may change its state but start no timer: a code that
  // arrives late must not be polled and renewed for ever by a view nobody can see again.
  private gone = false;

  constructor(
    readonly state: LoginState,
    private readonly deps: LoginDeps,
  ) {}

  mount(): void {
    void this.loadQr();
  }

  teardown(): void {
    this.gone = true;
    this.stopTimers();
  }

  get timersRunning(): { poll: boolean; countdown: boolean } {
    return { poll: this.pollTimer !== null, countdown: this.countdownTimer !== null };
  }

  async loadQr(): Promise<void> {
    const { state, deps } = this;
    state.errorText = null;
    state.qrImageUrl = null;
    let answer: AuthQrCreateResult;
    try {
      // Members of the wrong type count as missing: no image shows the loading text, no lifetime the default.
      answer = asAuthQrCreateResult(await deps.authQrCreate());
    } catch (error) {
      state.errorText = `获取二维码失败：${errorMessage(error)}`;
      return;
    }
    state.qrImageUrl = answer.qr_image_url ?? null;
    state.loginId = answer.scene_id;
    state.countdown = answer.expires_in ?? defaultQrLifetime;
    const sceneId = answer.scene_id;
    this.startPolling(() => deps.authQrPoll(sceneId));
    this.startCountdown();
  }

  async startGoogle(): Promise<void> {
    const { state, deps } = this;
    state.errorText = null;
    state.googleWaiting = false;
    this.stopTimers();
    const sessionId = deps.randomUuid();
    try {
      const answer = asAuthGoogleStartResult(await deps.authGoogleStart(sessionId));
      if (answer.auth_url === undefined) throw new Error('the service gave no sign-in page');
      await deps.openUrl(answer.auth_url);
    } catch (error) {
      state.errorText = `Google 登录失败：${errorMessage(error)}`;
      return;
    }
    state.googleWaiting = true;
    state.loginId = sessionId;
    this.startPolling(() => deps.authGooglePoll(sessionId));
  }

  startPolling(poll: () => Promise<LoginPollResult>): void {
    if (this.pollTimer !== null) clearInterval(this.pollTimer);
    this.pollTimer = null;
    if (this.gone) return;
    // Polls do not wait for each other: a slow service sees them overlap.
    this.pollTimer = setInterval(() => void this.pollOnce(poll), pollPeriodMs);
  }

  startCountdown(): void {
    if (this.countdownTimer !== null) clearInterval(this.countdownTimer);
    this.countdownTimer = null;
    if (this.gone) return;
    this.countdownTimer = setInterval(() => {
      this.state.countdown -= 1;
      if (this.state.countdown <= 0) {
        this.stopTimers();
        void this.loadQr();
      }
    }, countdownStepMs);
  }

  stopTimers(): void {
    if (this.pollTimer !== null) clearInterval(this.pollTimer);
    if (this.countdownTimer !== null) clearInterval(this.countdownTimer);
    this.pollTimer = null;
    this.countdownTimer = null;
  }

  switchTab(tab: LoginTab): void {
    const { state } = this;
    this.stopTimers();
    this.abandoned += 1;
    state.activeTab = tab;
    state.errorText = null;
    state.qrImageUrl = null;
    state.googleWaiting = false;
    if (tab === 'wechat') void this.loadQr();
  }

  /** "重试": the tab's own way of starting again. */
  retry(): void {
    if (this.state.activeTab === 'wechat') void this.loadQr();
    else void this.startGoogle();
  }

  /** "取消": stop waiting for the page left open in the browser. */
  cancelGoogle(): void {
    this.stopTimers();
    this.abandoned += 1;
    this.state.googleWaiting = false;
  }

  private async pollOnce(poll: () => Promise<LoginPollResult>): Promise<void> {
    const abandoned = this.abandoned;
    let answer: LoginPollResult | null;
    try {
      // Members of the wrong type count as missing: a status that is no text keeps the sign-in pending.
      answer = asLoginPollResult(await poll());
    } catch {
      return; // a single failed poll is skipped; the next tick asks again
    }
    if (this.abandoned !== abandoned) return;
    const { state, deps } = this;
    const tab = state.activeTab;
    try {
      if (answer === null) throw new TypeError('the sign-in answer is not an object');
      switch (answer.status) {
        case 'ok':
          this.finish();
          await deps.onPetsReady(tokenOf(answer), answer.pets as PetSummary[]);
          break;
        case 'empty':
          this.finish();
          await deps.onAdoptRequired(tokenOf(answer), asPetSummaries(answer.adoptable_pets) ?? [], tab);
          break;
        case 'expired':
          this.finish();
          state.errorText =
            typeof answer.message === 'string' && answer.message !== '' ? answer.message : expiredText[tab];
          break;
        default:
          break; // the service's own waiting states
      }
    } catch (error) {
      this.finish();
      deps.logError('[qr] post-login transition failed:', error);
      state.errorText = handOverFailedText[tab];
    }
  }

  private finish(): void {
    this.stopTimers();
    this.state.googleWaiting = false;
  }
}
