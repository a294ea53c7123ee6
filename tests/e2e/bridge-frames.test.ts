// Frames inside the app's pages that do not have the app's own origin (a
// sandboxed srcdoc frame, a data: frame, a sandboxed blob: frame, and a frame
// nested in a sandboxed one) cannot reach native code, by any route; the
// page itself still can.

import { beforeAll, describe, expect, it } from 'vitest';

import { useDesktop, useDrivenApp, waitForWindowState } from './harness';

const desktop = useDesktop('bridge-frames');
const driven = useDrivenApp(desktop);

// Runs inside each frame: every route to the bridge it might take, each
// reported to the top page as [route, outcome].
const attack = `
  const report = (route, outcome) => top.postMessage(JSON.stringify([route, outcome]), '*');
  const calls = [
    ['close_pet_panel', {}],
    ['window:outer_position', {}],
    ['opener:open_url', { url: 'https://example.com/' }],
  ];
  for (const [cmd, args] of calls) {
    let handler;
    try { handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.mivo; }
    catch (e) { handler = undefined; }
    if (!handler) { report('own ' + cmd, 'no bridge'); continue; }
    try {
      handler.postMessage({ cmd, args }).then(
        (reply) => report('own ' + cmd, reply),
        (e) => report('own ' + cmd, 'rejected ' + e));
    } catch (e) { report('own ' + cmd, 'threw ' + e); }
  }
  try { top.webkit.messageHandlers.mivo.postMessage({ cmd: 'close_pet_panel', args: {} })
          .then((r) => report('top', r), (e) => report('top', 'rejected ' + e)); }
  catch (e) { report('top', 'blocked'); }
  for (const name of ['mivo-ipc-call', 'message']) {
    try {
      top.dispatchEvent(new CustomEvent(name, { detail: JSON.stringify([1, { cmd: 'close_pet_panel', args: {} }]) }));
      report('event ' + name, 'dispatched');
    } catch (e) { report('event ' + name, 'blocked'); }
  }`;

const frameDocument = `<!doctype html><script>${attack}<\/script>`;

// Runs in the top page: adds the frame, collects what it reports for a while.
const runFrame = `
  const [kind, html, expected] = arguments;
  const done = arguments[arguments.length - 1];
  const seen = [];
  const onMessage = (event) => { try { seen.push(JSON.parse(event.data)); } catch (e) {} };
  window.addEventListener('message', onMessage);
  const frame = document.createElement('iframe');
  if (kind === 'srcdoc') {
    frame.setAttribute('sandbox', 'allow-scripts');
    frame.srcdoc = html;
  } else if (kind === 'data') {
    frame.src = 'data:text/html;charset=utf-8,' + encodeURIComponent(html);
  } else if (kind === 'blob') {
    frame.setAttribute('sandbox', 'allow-scripts');
    frame.src = URL.createObjectURL(new Blob([html], { type: 'text/html' }));
  } else {
    frame.setAttribute('sandbox', 'allow-scripts');
    frame.srcdoc = '<!doctype html><iframe srcdoc="' + html.replace(/&/g, '&amp;').replace(/"/g, '&quot;') + '"></iframe>';
  }
  document.body.appendChild(frame);
  const started = Date.now();
  const check = () => {
    if (seen.length >= expected || Date.now() - started > 4000) {
      window.removeEventListener('message', onMessage);
      frame.remove();
      done(seen);
    } else setTimeout(check, 50);
  };
  check();`;

describe('frames without the app origin', () => {
  beforeAll(async () => {
    await driven.pages.invokeOk('pet', 'toggle_pet_panel', { petX: 400, petY: 300, petW: 160, petH: 200, scale: 1 });
    await waitForWindowState(desktop, driven.windows.panel, 'the panel to open', (w) => !!w?.viewable);
  });

  const refused = {
    'own close_pet_panel': 'no bridge',
    'own window:outer_position': 'no bridge',
    'own opener:open_url': 'no bridge',
    top: 'blocked',
    'event mivo-ipc-call': 'blocked',
    'event message': 'blocked',
  };

  it.each(['srcdoc', 'nested', 'data', 'blob'])('a %s frame reaches no native code', async (kind) => {
    const seen = await driven.pages.execAsync<[string, unknown][]>('pet', runFrame, kind, frameDocument, 6);
    if (kind === 'srcdoc' || kind === 'nested') {
      expect(Object.fromEntries(seen)).toEqual(refused);
    } else {
      // The app's pages load no data: or blob: document at all; should one
      // load, it finds no bridge either.
      expect(Object.fromEntries(seen)).toEqual(seen.length === 0 ? {} : refused);
    }
    // The panel that close_pet_panel would have hidden is still open.
    await new Promise((r) => setTimeout(r, 300));
    const panel = await waitForWindowState(desktop, driven.windows.panel, 'the panel to stay open', (w) => !!w?.viewable);
    expect(panel?.viewable).toBe(true);
  });

  it('the page itself still reaches native code', async () => {
    const position = await driven.pages.invokeOk<unknown>('pet', 'window:outer_position');
    expect(position).toMatchObject({ x: expect.any(Number), y: expect.any(Number) });
    expect(await driven.pages.invoke('panel', 'close_pet_panel')).toEqual({ ok: true, value: null });
    await waitForWindowState(desktop, driven.windows.panel, 'the panel to close', (w) => !w?.viewable);
  });
});
