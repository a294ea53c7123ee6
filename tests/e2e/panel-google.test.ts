// Google sign-in from the panel: the button opens the service's sign-in page in the system browser (a recording
// `xdg-open` first on the app's PATH), the sign-in finished at that address leads to the chat view, and "取消"
// stops the waiting so that a sign-in finished afterwards changes nothing.

import { Agent, request } from 'node:https';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { beforeAll, describe, expect, it } from 'vitest';

import { rpcMessages } from '../fixture';
import { caDir, useCloud, useDesktop, useDrivenApp, waitFor } from './harness';
import {
  clickInPanel,
  clickPanelButton,
  installRecordingBrowser,
  lookAt,
  openPanel,
  panelText,
  pathWith,
  waitForPanelText,
  type RecordingBrowser,
} from './panel-support/panelDesk';

const cloud = useCloud((c) => c.configure({ qr: { waitingPolls: 1_000_000 }, google: { waitingPolls: 1_000_000 } }));
const desktop = useDesktop('panel-google', { width: 1280, height: 800, rootColor: '#202020' });
let browser: RecordingBrowser;
const driven = useDrivenApp(desktop, (home) => {
  browser = installRecordingBrowser(home);
  return { env: { PATH: pathWith(browser.binDir) } };
});
beforeAll(() => openPanel(desktop, driven));

const ca = readFileSync(join(caDir, 'ca.pem'));

/** Opens a page of the service as the user's browser would. */
function visit(url: string): Promise<number> {
  return new Promise((resolve, reject) => {
    const req = request(url, { agent: new Agent({ ca }) }, (res) => {
      res.resume();
      res.on('end', () => resolve(res.statusCode ?? 0));
    });
    req.on('error', reject);
    req.end();
  });
}

const googleCalls = (name: string) =>
  rpcMessages(cloud.mcpRequests).filter((m) => (m as { params?: { name?: string } }).params?.name === name) as {
    params: { arguments: { session_id: string } };
  }[];

const view = () => driven.pages.exec<string>('panel', `return document.querySelector('.body').dataset.view;`);

async function startGoogle(): Promise<string> {
  const openedBefore = browser.opened().length;
  await clickPanelButton(desktop, driven, 'Google 登录');
  await waitFor('the Google button', () => panelText(driven, '.google-btn').then((t) => t === 'Sign in with Google' || undefined));
  await clickInPanel(desktop, driven, '.google-btn');
  await waitForPanelText(driven, '.google-waiting span', '已在浏览器打开 Google 登录');
  const opened = await waitFor('the sign-in page opened', () => browser.opened()[openedBefore]);
  return opened;
}

describe('Google sign-in', () => {
  it('opens the service\'s sign-in page in the system browser and waits; "取消" stops waiting', async () => {
    const opened = await startGoogle();
    const start = googleCalls('auth_google_start').at(-1)!;
    const sessionId = start.params.arguments.session_id;
    expect(sessionId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(opened).toBe(`${cloud.origin}/google/signin?session_id=${sessionId}`);
    expect(await panelText(driven, '.google-waiting .tip')).toBe('登录成功后自动返回');
    await lookAt(desktop, 'panel-google-waiting-dark');
    await waitFor('polls of that session', () => googleCalls('auth_google_poll').length >= 2);

    await clickPanelButton(desktop, driven, '取消');
    await waitFor('the Google button again', async () => (await panelText(driven, '.google-btn')) === 'Sign in with Google');
    await lookAt(desktop, 'panel-google-button-dark');
    const polls = googleCalls('auth_google_poll').length;
    expect(await visit(opened)).toBe(200);
    await new Promise((resolve) => setTimeout(resolve, 4500));
    expect(googleCalls('auth_google_poll').length).toBeLessThanOrEqual(polls + 1); // one may have been on its way
    expect(await view()).toBe('qr');
  });

  it('goes to the chat view once the sign-in is finished at the page that was opened', async () => {
    const opened = await startGoogle();
    const sessions = googleCalls('auth_google_start').map((c) => c.params.arguments.session_id);
    expect(new Set(sessions).size).toBe(2); // a fresh session id for every start
    expect(await visit(opened)).toBe(200);
    await waitFor('the chat view', async () => (await view()) === 'chat');
    const binding = JSON.parse((await driven.pages.exec<string>('panel', `return localStorage.getItem('mivo_binding');`))!);
    expect(binding).toMatchObject({ token: 'fixture-token', active_pet_id: 'pet-jelly' });
  });
});
