// Requests to a local service that accepts and never answers hold up no
// command: the panel still toggles and the store still saves.

import { expect, it } from 'vitest';

import { startListener, useDesktop, useDrivenApp, useResource, waitFor, waitForWindowState } from './harness';

// It listens before the app starts, and stops after the desktop.
const hung = useResource('the listener that never answers', () => startListener({ port: 18789, hang: true }));
const desktop = useDesktop('hung-requests');
const driven = useDrivenApp(desktop);

it('answers the commands while 80 requests hang', async () => {
  const started = await driven.pages.execAsync<number>(
    'panel',
    `const done = arguments[arguments.length - 1];
     const call = (cmd, args) => window.webkit.messageHandlers.mivo.postMessage({ cmd, args });
     (async () => {
       let n = 0;
       for (let i = 0; i < 80; i++) {
         const rid = await call('http:fetch', { url: 'http://127.0.0.1:18789/mcp', method: 'POST', body: '{}' });
         if (rid.ok) { n++; call('http:fetch_send', { rid: rid.value }); }
       }
       done(n);
     })();`,
  );
  expect(started).toBe(80);
  await waitFor('every request to reach the service', () => hung.connections >= 80 || undefined, { timeoutMs: 15_000 });

  await driven.pages.invokeOk('pet', 'toggle_pet_panel', { petX: 400, petY: 300, petW: 160, petH: 200, scale: 1 });
  await waitForWindowState(desktop, driven.windows.panel, 'the panel to open', (w) => !!w?.viewable);

  const rid = await driven.pages.invokeOk<number>('panel', 'store:load', { name: 'hung.json' });
  await driven.pages.invokeOk('panel', 'store:set', { rid, key: 'k', value: 1 });
  expect(await driven.pages.invoke('panel', 'store:save', { rid })).toEqual({ ok: true, value: null });
});
