// How the web views run the app's pages: timers of the hidden panel, audio
// without a gesture, one shared web storage that outlives the process, pages
// kept on the app’s own origin, what the asset scheme answers and the clipboard.

import { readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';

import { describe, expect, it } from 'vitest';

import {
  click,
  repoRoot,
  stays,
  startListener,
  useDesktop,
  useDrivenApp,
  useResource,
  waitFor,
  windowInfo,
  type Label,
} from './harness';

const desktop = useDesktop('runtime');
const driven = useDrivenApp(desktop);

describe('the web views', () => {
  it('runs the hidden panel page’s timers at full rate', async () => {
    expect(await windowInfo(desktop, driven.windows.panel)).toMatchObject({ viewable: false });
    expect(await driven.pages.exec('panel', 'return document.visibilityState')).toBe('hidden');
    // A throttled hidden page would tick about once a second, 3 times in 3 s,
    // in any window. The panel's page shares its web process with the pet's,
    // which on a busy machine may hold it back for a moment while both start:
    // one window of 3 s with 30 ticks or more shows that nothing throttles it.
    await waitFor(
      'a hidden panel page ticking at full rate',
      async () => {
        const ticks = await driven.pages.execAsync<number>(
          'panel',
          `const done = arguments[0];
           let ticks = 0;
           const timer = setInterval(() => ticks++, 20);
           setTimeout(() => { clearInterval(timer); done(ticks); }, 3000);`,
        );
        if (ticks < 30) throw new Error(`${ticks} ticks of 20 ms in 3 s`);
        return true;
      },
      { timeoutMs: 30_000 },
    );
  }, 60_000);

  it('runs Web Audio in the pet view without a user gesture', async () => {
    const audio = await driven.pages.execAsync<{ state: string; advanced: boolean }>(
      'pet',
      `const done = arguments[0];
       const context = new AudioContext();
       const deadline = Date.now() + 5000;
       const check = () => {
         if (context.state === 'running' && context.currentTime > 0) {
           done({ state: context.state, advanced: true });
           void context.close();
         } else if (Date.now() > deadline) {
           done({ state: context.state, advanced: context.currentTime > 0 });
         } else {
           setTimeout(check, 50);
         }
       };
       check();`,
    );
    expect(audio).toEqual({ state: 'running', advanced: true });
  });
});

describe('pages stay on the app’s own origin', () => {
  const elsewhere = useResource('a listener of another origin', () => startListener());

  // Each way out starts a moment after the script has returned, so that the
  // WebDriver answer is not lost with a document that might go away.
  // way, window, its page, the script, the frames it leaves in the page
  const ways: [string, Label, string, (origin: string) => string, number][] = [
    ['a navigation to a web page', 'pet', '/', (o) => `location.href = '${o}/navigated';`, 0],
    ['a navigation to another host name', 'panel', '/panel', () => `location.href = 'https://example.invalid/';`, 0],
    ['a navigation to a data: URL', 'pet', '/', () => `location.href = 'data:text/html,<p>left</p>';`, 0],
    [
      'an iframe of another origin',
      'panel',
      '/panel',
      (o) => `const frame = document.createElement('iframe');
              frame.src = '${o}/framed';
              frame.onload = () => { window.__e2eFrameLoads = (window.__e2eFrameLoads || 0) + 1; };
              document.body.appendChild(frame);`,
      1,
    ],
    ['a window opened by script', 'pet', '/', (o) => `window.__e2eOpened = String(window.open('${o}/opened'));`, 0],
  ];

  it.each(ways)('blocks %s', async (_way, label, path, attempt, frames) => {
    await driven.pages.exec(
      label,
      `window.__e2eMarker = 'still here'; setTimeout(() => { ${attempt(elsewhere.origin)} }, 50);`,
    );
    // Nothing announces a navigation that never happens; one that was let
    // through would reach the listener within a moment.
    await stays('no connection to the other origin', () => elsewhere.connections === 0 || `${elsewhere.connections} connections`, {
      forMs: 1000,
    });
    type Page = { href: string; marker: string; frames: string[]; loads: number; opened: string };
    const page = await driven.pages.exec<Page>(
      label,
      `return {
         href: location.href,
         marker: window.__e2eMarker,
         frames: [...document.querySelectorAll('iframe')].map((f) => f.contentWindow.location.href),
         loads: window.__e2eFrameLoads || 0,
         opened: window.__e2eOpened ?? 'not tried',
       };`,
    );
    expect(page.href).toBe(`mivo://app${path}`);
    expect(page.marker).toBe('still here');
    // A frame that had loaded the other origin would not even let the page read its address.
    expect(page.frames).toEqual(Array(frames).fill('about:blank'));
    expect(page.loads).toBe(0);
    expect(['not tried', 'null']).toContain(page.opened);
    expect(elsewhere.connections).toBe(0);
    // The page's bridge still answers.
    expect(await driven.pages.invoke(label, 'close_pet_panel')).toEqual({ ok: true, value: null });
    await driven.pages.exec(label, `document.querySelectorAll('iframe').forEach((f) => f.remove());`);
  });
});

describe('the asset scheme', () => {
  // Runs in the page: the status and the body (as base64) of a request, or the error.
  const fetchScript = `
    const [url, done] = arguments;
    fetch(url).then(async (reply) => {
      const bytes = new Uint8Array(await reply.arrayBuffer());
      let binary = '';
      for (const b of bytes) binary += String.fromCharCode(b);
      done({ status: reply.status, type: reply.headers.get('content-type'), body: btoa(binary) });
    }, (error) => done({ error: String(error) }));`;
  type Fetched = { status?: number; type?: string | null; body?: string; error?: string };
  const get = (url: string) => driven.pages.execAsync<Fetched>('pet', fetchScript, url);
  const decoded = (reply: Fetched) => Buffer.from(reply.body ?? '', 'base64').toString('utf8');

  it.each([
    // request, the file it must answer
    ['/panel/', '/panel.html'],
    ['/panel', '/panel.html'],
    ['/embed/mivo/', '/embed/mivo/index.html'],
    ['/favicon%2Epng', '/favicon.png'],
    ['/pet-packages//mivo/manifest.json', '/pet-packages/mivo/manifest.json'],
    // A path that names no file falls back to the index shell, with status 200.
    ['/no-such-file.js', '/index.html'],
  ])('answers %s with %s', async (url, file) => {
    const [reply, exact] = await Promise.all([get(url), get(file)]);
    expect(exact).toMatchObject({ status: 200 });
    expect(reply).toEqual(exact);
  });

  it('serves the right documents behind those names', async () => {
    const favicon = await get('/favicon.png');
    expect(favicon).toEqual({
      status: 200,
      type: 'image/png',
      body: readFileSync(join(repoRoot, 'pages/static/favicon.png')).toString('base64'),
    });
    const [index, panel] = await Promise.all([get('/index.html'), get('/panel.html')]);
    expect(decoded(index)).toMatch(/^<!doctype html>/i);
    expect(decoded(panel)).toMatch(/^<!doctype html>/i);
    expect(decoded(panel)).not.toBe(decoded(index));
    expect(index.type).toBe('text/html');
    const manifest = await get('/pet-packages/mivo/manifest.json');
    expect(manifest.type).toBe('application/json');
    expect(JSON.parse(decoded(manifest))).toMatchObject({
      id: expect.any(String),
      protocolVersion: 1,
    });
  });

  it('shows the error page with status 404 for a path that names no route', async () => {
    const shown = await driven.pages.execAsync<{ heading: string; font: string }>(
      'pet',
      `const done = arguments[arguments.length - 1];
       const frame = document.createElement('iframe');
       frame.src = '/no/such/route';
       frame.addEventListener('load', () => {
         const doc = frame.contentDocument;
         const poll = () => {
           const h1 = doc.querySelector('h1');
           if (!h1) return setTimeout(poll, 50);
           done({ heading: h1.textContent, font: getComputedStyle(doc.documentElement).fontFamily });
           frame.remove();
         };
         poll();
       });
       document.body.append(frame);`,
    );
    expect(shown.heading).toBe('404');
    expect(shown.font).toContain('PingFang SC');
  });

  it.each(['mivo://other/', 'mivo://other/panel', 'mivo://other/favicon.png'])(
    'refuses %s, another host of the scheme',
    async (url) => {
      expect(await get(url)).toEqual({ error: expect.stringMatching(/^TypeError/) });
    },
  );
});

describe('the jellyfish in the app’s own engine', () => {
  it('draws and animates the embed page’s jellyfish in a web view', async () => {
    // Two samples of the canvas a moment apart: how many pixels are painted,
    // and whether the picture changed (the jellyfish swims).
    const sampled = await driven.pages.execAsync<{ painted: number[]; changed: boolean } | { error: string }>(
      'pet',
      `const done = arguments[arguments.length - 1];
       const frame = document.createElement('iframe');
       frame.style.cssText = 'position:fixed;left:0;top:0;width:160px;height:200px;border:0';
       frame.src = '/embed/mivo/';
       const sample = (canvas) => {
         const ctx = canvas.getContext('2d');
         const data = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
         let painted = 0;
         for (let i = 3; i < data.length; i += 4) if (data[i] > 0) painted++;
         return { painted, data };
       };
       frame.addEventListener('load', () => {
         const waitForCanvas = () => {
           const canvas = frame.contentDocument.querySelector('canvas');
           if (!canvas || canvas.width === 0) return setTimeout(waitForCanvas, 50);
           // The first frames, then later ones until one differs: a busy
           // machine may draw a frame late.
           setTimeout(() => {
             const a = sample(canvas);
             const deadline = Date.now() + 5000;
             const compare = () => {
               const b = sample(canvas);
               let changed = false;
               for (let i = 0; i < a.data.length && !changed; i++) changed = a.data[i] !== b.data[i];
               if (!changed && Date.now() < deadline) return setTimeout(compare, 100);
               frame.remove();
               done({ painted: [a.painted, b.painted], changed });
             };
             setTimeout(compare, 400);
           }, 500);
         };
         waitForCanvas();
       });
       frame.addEventListener('error', () => done({ error: 'the embed page did not load' }));
       document.body.append(frame);`,
    );
    if ('error' in sampled) throw new Error(sampled.error);
    // A jellyfish covers a good part of its 150 x 184 canvas, but not all of it.
    for (const painted of sampled.painted) expect(painted).toBeGreaterThan(2000);
    expect(sampled.changed).toBe(true);
  });
});

describe('the clipboard', () => {
  // The web engine's own clipboard API: the custom scheme is a secure
  // context, and a user's click is the gesture it asks for.
  it('writes the text of a clicked button to the clipboard', async () => {
    const text = 'npx @mivo/server start --port 18789';
    await driven.pages.exec(
      'pet',
      `const text = arguments[0];
       const b = document.createElement('button');
       b.id = 'copy-test';
       b.style.cssText = 'position:fixed;inset:0;width:100%;height:100%;z-index:9';
       window.__copied = 'not yet';
       b.addEventListener('click', () =>
         navigator.clipboard.writeText(text).then(() => (window.__copied = 'ok'), (e) => (window.__copied = String(e))));
       document.body.append(b);`,
      text,
    );
    const pet = await windowInfo(desktop, driven.windows.pet);
    if (!pet) throw new Error('the pet window is gone');
    await click(desktop, pet.x + pet.width / 2, pet.y + pet.height / 2);
    await waitFor('the page to report the copy', async () => {
      const state = await driven.pages.exec<string>('pet', 'return window.__copied;');
      if (state !== 'ok') throw new Error(state);
      return true;
    });
    expect(await desktop.check('xclip', ['-o', '-selection', 'clipboard'], 5000)).toBe(text);
    await driven.pages.exec('pet', `document.getElementById('copy-test').remove();`);
  });
});

describe('web storage and the data directory', () => {
  it('keeps its data in a user-only directory', () => {
    const info = statSync(driven.app.dataDir);
    expect(info.isDirectory()).toBe(true);
    expect(info.mode & 0o777).toBe(0o700);
  });

  it('shares web storage between the windows and keeps it across a restart', async () => {
    const value = `米沃 ${Date.now()}`;
    await driven.pages.exec('pet', `localStorage.setItem('mivo_e2e', arguments[0]);`, value);
    // The other window's copy follows a moment later.
    await waitFor('the panel to see what the pet page stored', async () =>
      (await driven.pages.exec('panel', `return localStorage.getItem('mivo_e2e');`)) === value,
    );
    await driven.pages.exec('panel', `localStorage.setItem('mivo_e2e_panel', 'from the panel');`);

    // Quit as a user does; the web engine's helpers finish writing the storage after the app has gone, and the
    // next start is on the same home.
    await driven.restart({}, async () => {
      expect(await driven.app.waitExit()).toEqual({ code: 0, signal: null });
    });

    for (const label of ['pet', 'panel'] as const) {
      expect(
        await driven.pages.exec(label, `return [localStorage.getItem('mivo_e2e'), localStorage.getItem('mivo_e2e_panel')];`),
      ).toEqual([value, 'from the panel']);
    }
    expect(statSync(driven.app.dataDir).mode & 0o777).toBe(0o700);
  });
});
