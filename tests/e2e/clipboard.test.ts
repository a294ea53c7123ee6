// Writing a text to the clipboard from a page, as a user's click does it: the
// web engine's own clipboard API, which needs a secure context and a gesture.

import { afterAll, beforeAll, expect, it } from 'vitest';

import { click, startDesktop, startDrivenApp, waitFor, type Desktop, type DrivenApp } from './harness';

let desktop: Desktop;
let driven: DrivenApp;

beforeAll(async () => {
  desktop = await startDesktop();
  driven = await startDrivenApp(desktop);
});

afterAll(async () => {
  await driven?.stop();
  await desktop?.stop();
  expect(await desktop?.leftovers()).toEqual([]);
});

it('writes the text of a clicked button to the clipboard', async () => {
  const text = 'npx @mivo/server start --port 18789';
  await driven.pages.exec(
    'pet',
    `const text = arguments[0];
     const b = document.createElement('button');
     b.style.cssText = 'position:fixed;inset:0;width:100%;height:100%;z-index:9';
     window.__copied = 'not yet';
     b.addEventListener('click', () =>
       navigator.clipboard.writeText(text).then(() => (window.__copied = 'ok'), (e) => (window.__copied = String(e))));
     document.body.append(b);`,
    text,
  );
  // The pet window stands at its configured place, (100, 100), 160 x 200.
  await click(desktop, 180, 200);
  await waitFor('the page to report the copy', async () => {
    const state = await driven.pages.exec<string>('pet', 'return window.__copied;');
    if (state !== 'ok') throw new Error(state);
    return true;
  });
  expect(await desktop.check('xclip', ['-o', '-selection', 'clipboard'], 5000)).toBe(text);
});
