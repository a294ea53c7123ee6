// A restart with a stored binding: the panel opens straight into the chat view of the bound pet, subscribing
// to it without asking for a sign-in.

import { describe, expect, it } from 'vitest';

import { rpcMessages } from '../fixture';
import { useCloud, useDesktop, useDrivenApp, waitFor } from './harness';
import { lookAt, openPanel } from './panel-support/panelDesk';

const cloud = useCloud();
const desktop = useDesktop('panel-restart', { width: 1280, height: 800, rootColor: '#f4f4f0' });
// The test records the views a restart goes through from the session's start on.
const driven = useDrivenApp(desktop, {}, { ready: 'session' });

const toolNames = () =>
  rpcMessages(cloud.mcpRequests).map((m) => (m as { params?: { name?: string } }).params?.name).filter(Boolean);

/** The views the panel's body showed since the page started, in order. */
const recordViews = `
  window.__views = [];
  const record = () => {
    const v = document.querySelector('.body')?.dataset.view;
    if (v && window.__views.at(-1) !== v) window.__views.push(v);
  };
  record();
  new MutationObserver(record).observe(document.body, { subtree: true, attributes: true, childList: true });`;

describe('a restart with a stored binding', () => {
  it('opens straight into the chat view, subscribing without a sign-in', async () => {
    // The first start signs in: the fixture finishes the first scan by itself.
    // The fixture finishes the scan after a few polls, two seconds apart.
    await waitFor(
      'the chat view',
      async () =>
        (await driven.pages.exec<string>('panel', `return document.querySelector('.body').dataset.view;`)) === 'chat',
      { timeoutMs: 40_000 },
    );
    await driven.restart({}, () => cloud.reset());
    await driven.pages.exec('panel', recordViews);
    await waitFor('the chat view', async () => (await driven.pages.exec<string[]>('panel', 'return window.__views;')).includes('chat'));
    await openPanel(desktop, driven);
    const views = await driven.pages.exec<string[]>('panel', 'return window.__views;');
    expect(views.filter((v) => v !== 'loading')).toEqual(['chat']);
    await waitFor('the subscription', () => toolNames().includes('pet_subscribe'));
    expect(toolNames()).not.toContain('auth_qr_create');
    const titles = await driven.pages.exec<string[]>(
      'panel',
      `return [...document.querySelectorAll('.titlebar button')].map((b) => b.textContent.trim());`,
    );
    expect(titles).toEqual(['退出', '✕', '⏻']);
    await lookAt(desktop, 'panel-chat-light');
  });
});
