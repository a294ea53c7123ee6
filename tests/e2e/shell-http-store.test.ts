// The shell's HTTP fetch, key-value store and opener, called from the app's own
// pages: requests to the fixture pet services in scope (also by the pages'
// pet-service client), refusals that open no connection, a cancelled request,
// the store file "device.json" on disk, and URLs handed to the desktop's
// default application.

import { chmodSync, existsSync, mkdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { afterEach, beforeAll, describe, expect, it } from 'vitest';

import { startFixture, type FixturePetService } from '../fixture';
import {
  bundlePageModule,
  cloudPort,
  loadPageModule,
  startListener,
  useCloud,
  useDesktop,
  useDrivenApp,
  useResource,
  waitFor,
  type AppHome,
  type Label,
  type Reply,
} from './harness';

// The test build's cloud service, and the local pet service of adoption mode.
const cloudOrigin = `https://127.0.0.1:${cloudPort}`;
const localPort = 18789;
const localOrigin = `http://127.0.0.1:${localPort}`;
// Off the scope: the same host on another port.
const otherPort = 18790;

const desktop = useDesktop('shell-http-store');
let opened: string; // what the desktop's fake browser was asked to open, a line each
const driven = useDrivenApp(desktop, (home) => {
  opened = installFakeBrowser(home);
  return {};
});

/**
 * Makes a desktop entry the default handler of http, https and mailto URLs in
 * the app's private XDG directories; it writes each URL it gets to a file.
 */
function installFakeBrowser(h: AppHome): string {
  const log = join(h.home, 'opened.txt');
  const script = join(h.home, 'fake-browser');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$@" >> '${log}'\n`);
  chmodSync(script, 0o755);
  const apps = join(h.dataHome, 'applications');
  mkdirSync(apps, { recursive: true });
  const schemes = ['http', 'https', 'mailto'].map((s) => `x-scheme-handler/${s}`);
  writeFileSync(
    join(apps, 'mivo-e2e-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=e2e browser\nExec=${script} %u\nNoDisplay=true\nMimeType=${schemes.join(';')};\n`,
  );
  writeFileSync(
    join(h.configHome, 'mimeapps.list'),
    `[Default Applications]\n${schemes.map((s) => `${s}=mivo-e2e-browser.desktop`).join('\n')}\n`,
  );
  return log;
}

const openedUrls = () => (existsSync(opened) ? readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []);

const refusal = (url: string) => `url not allowed on the configured scope: ${url}`;

interface Fetched {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  body: string;
}

type FetchReply = { ok: true; value: Fetched } | { ok: false; error: string };

/** One request through the three HTTP commands, from the page of `label`. */
async function fetchThroughShell(args: Record<string, unknown>, label: Label = 'panel'): Promise<FetchReply> {
  const rid = await driven.pages.invoke(label, 'http:fetch', args);
  if (!rid.ok) return rid;
  const head = await driven.pages.invoke(label, 'http:fetch_send', { rid: rid.value });
  if (!head.ok) return head;
  // The body comes in pieces until an empty one.
  const pieces: Buffer[] = [];
  for (;;) {
    const piece = await driven.pages.invoke(label, 'http:fetch_read_body', { rid: rid.value });
    if (!piece.ok) return piece;
    if (piece.value === '') break;
    pieces.push(Buffer.from(piece.value as string, 'base64'));
  }
  const value = { ...(head.value as Omit<Fetched, 'body'>), body: Buffer.concat(pieces).toString('utf8') };
  return { ok: true, value };
}

const header = (fetched: Fetched, name: string) => fetched.headers.find(([n]) => n.toLowerCase() === name)?.[1];

const initialize = JSON.stringify({
  jsonrpc: '2.0',
  id: 0,
  method: 'initialize',
  params: { protocolVersion: '2025-11-25', capabilities: {}, clientInfo: { name: 'e2e', version: '1' } },
});
const protocolHeaders = [
  ['content-type', 'application/json'],
  ['accept', 'application/json, text/event-stream'],
  ['x-mivo-e2e', 'one two'],
];

// Every request of a test carries a query of its own, so that other traffic of
// the pages to the same services cannot be mistaken for it.
const sent = (service: FixturePetService, url: string) => service.requests.filter((r) => r.url === url);

describe('HTTP fetch to the pet services in scope', () => {
  const local = useResource('the local pet service', () => startFixture({ port: localPort }));
  const cloud = useCloud();
  const other = useResource('a listener off the scope', () => startListener({ port: otherPort }));

  afterEach(async () => {
    await local.reset();
    await cloud.reset();
  });

  it('sends a POST to the local pet service with its headers and body, and answers the reply', async () => {
    const url = `${localOrigin}/mcp?e2e=post`;
    const reply = await fetchThroughShell({ url, method: 'POST', headers: protocolHeaders, body: initialize });
    expect(reply.ok).toBe(true);
    const fetched = (reply as { value: Fetched }).value;
    expect(fetched).toMatchObject({ status: 200, statusText: 'OK', url });
    expect(header(fetched, 'content-type')).toBe('text/event-stream');
    expect(header(fetched, 'mcp-session-id')).toEqual(expect.any(String));
    expect(fetched.body).toContain('"serverInfo":{"name":"mivo-fixture"');

    expect(sent(local, '/mcp?e2e=post')).toHaveLength(1);
    const [seen] = sent(local, '/mcp?e2e=post');
    expect(seen).toMatchObject({ method: 'POST', body: initialize });
    expect(seen.headers).toMatchObject({
      'content-type': 'application/json',
      accept: 'application/json, text/event-stream',
      'x-mivo-e2e': 'one two',
      'content-length': String(Buffer.byteLength(initialize)),
    });
  });

  it('reaches the cloud service over HTTPS with the test CA', async () => {
    const reply = await fetchThroughShell({ url: `${cloudOrigin}/adopt?from=e2e` });
    expect(reply).toMatchObject({ ok: true, value: { status: 200, url: `${cloudOrigin}/adopt?from=e2e` } });
    const fetched = (reply as { value: Fetched }).value;
    expect(header(fetched, 'content-type')).toBe('text/html; charset=utf-8');
    expect(fetched.body).toContain('<p>领养一只新宠物</p>');
    expect(sent(cloud, '/adopt?from=e2e')).toMatchObject([{ method: 'GET' }]);
  });

  it('refuses a redirect that leads off the scope, without connecting there', async () => {
    const target = `http://127.0.0.1:${otherPort}/mcp`;
    local.scriptNext('initialize', { kind: 'http', status: 307, headers: { location: target } });
    const url = `${localOrigin}/mcp?e2e=redirect-off`;
    expect(await fetchThroughShell({ url, method: 'POST', headers: protocolHeaders, body: initialize })).toEqual({
      ok: false,
      error: refusal(target),
    });
    expect(sent(local, '/mcp?e2e=redirect-off')).toHaveLength(1);
    expect(other.connections).toBe(0);
  });

  it('follows a redirect to the other service in scope, keeping method and body', async () => {
    const target = `${cloudOrigin}/mcp?e2e=redirected`;
    local.scriptNext('initialize', { kind: 'http', status: 307, headers: { location: target } });
    const url = `${localOrigin}/mcp?e2e=redirect-in`;
    const reply = await fetchThroughShell({ url, method: 'POST', headers: protocolHeaders, body: initialize });
    expect(reply).toMatchObject({ ok: true, value: { status: 200, url: target } });
    expect(sent(cloud, '/mcp?e2e=redirected')).toMatchObject([{ method: 'POST', body: initialize }]);
  });

  describe('the pages’ pet-service client', () => {
    beforeAll(async () => {
      const code = await bundlePageModule({
        entry: 'pages/src/lib/service/petService.ts',
        globalName: '__e2ePetService',
        define: { __MIVO_CLOUD_ORIGIN__: cloudOrigin },
      });
      await loadPageModule(driven.pages, 'panel', code);
    });

    // Runs in the panel page: an async function of the client module `m`, answering its result or its error text.
    const run = <T>(body: string) =>
      driven.pages.execAsync<{ value: T } | { error: string }>(
        'panel',
        `const done = arguments[0];
         const m = globalThis.__e2ePetService;
         (async () => { ${body} })().then((value) => done({ value }), (e) => done({ error: String(e) }));`,
      );

    it('talks to the cloud service through the shell, never through the web engine', async () => {
      const endpoint = `${cloudOrigin}/mcp?e2e=client`;
      const result = await run<{ cloud: string; qr: unknown; chat: string[]; pushed: unknown[]; state: unknown }>(`
        const cloud = m.cloudMcpUrl;
        await m.setEndpoint('${endpoint}');
        const pushed = [];
        m.onPetStateChanged((state) => pushed.push(state));
        const qr = await m.authQrCreate();
        await m.subscribePet('token-1', 'pet-jelly');
        const chat = [];
        for await (const text of m.chatWithPet('token-1', 'pet-jelly', 'chat-1', '你好')) chat.push(text);
        // The chat's answer announced the changed state; the listener gets it once the client has read it.
        for (const deadline = Date.now() + 5000; pushed.length === 0 && Date.now() < deadline; ) {
          await new Promise((resolve) => setTimeout(resolve, 20));
        }
        return { cloud, qr, chat, pushed, state: await m.readPetState() };`);
      expect(result).toMatchObject({
        value: {
          cloud: `${cloudOrigin}/mcp`,
          qr: { scene_id: 'scene-1', qr_image_url: `${cloudOrigin}/qr/scene-1.svg` },
          chat: ['嗯嗯！', expect.stringMatching(/听到你说「你好」$/)],
          pushed: [{ id: 'pet-jelly', activity: 'talk', mood: 'happy' }],
          state: { id: 'pet-jelly', activity: 'talk', mood: 'happy' },
        },
      });

      const requests = sent(cloud, '/mcp?e2e=client');
      expect(requests.slice(0, 3).map((r) => (r.message as { method?: string }).method)).toEqual([
        'initialize',
        'notifications/initialized',
        'tools/call',
      ]);
      expect(requests[0].message).toMatchObject({ params: { clientInfo: { name: 'mivo-desktop', version: '0.1.0' } } });
      // Only POSTs reach the service, none with the engine's marks (an origin, a browser's user agent).
      for (const request of requests) {
        expect(request.method).toBe('POST');
        expect(request.headers.origin).toBeUndefined();
        expect(request.headers['user-agent'] ?? '').not.toMatch(/WebKit/);
      }
    });

    it('switches to the local service, and fails with the refusal for an endpoint off the scope', async () => {
      const switched = await run(`
        await m.setEndpoint('${localOrigin}/mcp?e2e=client');
        return m.authQrCreate();`);
      expect(switched).toMatchObject({ value: { qr_image_url: `${localOrigin}/qr/scene-1.svg` } });
      expect(sent(local, '/mcp?e2e=client').length).toBeGreaterThanOrEqual(3);

      const off = `http://127.0.0.1:${otherPort}/mcp`;
      expect(await run(`await m.setEndpoint('${off}'); return m.authQrCreate();`)).toEqual({ error: refusal(off) });
      expect(other.connections).toBe(0);
      // The refused connect cached nothing: the next call connects anew.
      const again = `${cloudOrigin}/mcp?e2e=client-again`;
      expect(await run(`await m.setEndpoint('${again}'); return m.authQrCreate();`)).toMatchObject({
        value: { scene_id: expect.any(String) },
      });
      expect(sent(cloud, '/mcp?e2e=client-again')[0]?.message).toMatchObject({ method: 'initialize' });
    });
  });
});

describe('HTTP fetch refusals and cancelling', () => {
  // Plain listeners on the local service's port and one beside it, so that
  // any connection at all is seen (a TLS hello included). The cloud's port is
  // left alone: the pages may have traffic of their own there.
  const listeners = [localPort, otherPort].map((port) =>
    useResource(`a listener on port ${port}`, () => startListener({ port, hang: true })),
  );

  it.each([
    `http://127.0.0.1:${otherPort}/mcp`,
    `http://localhost:${localPort}/mcp`,
    `https://127.0.0.1:${localPort}/`,
    `http://127.0.0.1:${cloudPort}/mcp`,
    `${localOrigin}@127.0.0.1:${otherPort}/mcp`,
    `http://127.0.0.1.nip.io:${localPort}/mcp`,
  ])('refuses %s before connecting', async (url) => {
    for (const label of ['pet', 'panel'] as const) {
      expect(await driven.pages.invoke(label, 'http:fetch', { url, method: 'POST', body: '{}' })).toEqual({
        ok: false,
        error: refusal(url),
      });
    }
    expect(listeners.map((l) => l.connections)).toEqual([0, 0]);
  });

  it('cancels a request that has no answer yet', async () => {
    const [slow] = listeners;
    const rid = await driven.pages.invokeOk<number>('panel', 'http:fetch', {
      url: `${localOrigin}/slow`,
      method: 'POST',
      body: 'wait',
    });
    // The page waits for the head on its own; the test cancels once the request has arrived.
    await driven.pages.exec(
      'panel',
      `window.webkit.messageHandlers.mivo.postMessage({ cmd: 'http:fetch_send', args: { rid: arguments[0] } })
         .then((reply) => { window.__e2eHead = reply; });`,
      rid,
    );
    await waitFor('the slow request to arrive', () => slow.requests.length === 1);
    expect(slow.requests[0]).toMatchObject({ method: 'POST', url: '/slow' });

    expect(await driven.pages.invoke('panel', 'http:fetch_cancel', { rid })).toEqual({ ok: true, value: null });
    const settled = await waitFor('the head to settle', () =>
      driven.pages.exec<Reply | null>('panel', 'return window.__e2eHead ?? null;'),
    );
    expect(settled).toEqual({ ok: false, error: 'request cancelled' });
    await waitFor('the connection to be closed', () => slow.closedConnections === slow.connections);
    expect(await driven.pages.invoke('panel', 'http:fetch_read_body', { rid })).toEqual({
      ok: false,
      error: `invalid request id ${rid}`,
    });
  });
});

describe('the opener', () => {
  it.each(['file:///etc/passwd', 'smb://server/share', 'javascript:alert(1)'])('refuses to open %s', async (url) => {
    expect(await driven.pages.invoke('panel', 'opener:open_url', { url })).toEqual({
      ok: false,
      error: `Not allowed to open url ${url}`,
    });
  });

  it('hands the URLs it admits to the desktop’s default application', async () => {
    const web = 'https://example.com/signin?state=a%20b&next=/x';
    const mail = 'mailto:someone@example.com';
    expect(await driven.pages.invoke('panel', 'opener:open_url', { url: web })).toEqual({ ok: true, value: null });
    expect(await driven.pages.invoke('pet', 'opener:open_url', { url: mail })).toEqual({ ok: true, value: null });
    await waitFor('the fake browser to get both URLs', () => openedUrls().length >= 2);
    // Nothing refused earlier reached it either.
    expect(openedUrls().sort()).toEqual([web, mail].sort());
  });

  it('opens a link meant for a new window with the default application, not in the page', async () => {
    const link = 'https://example.com/download';
    await driven.pages.exec(
      'panel',
      `const a = document.createElement('a');
       a.href = arguments[0];
       a.target = '_blank';
       a.textContent = 'download';
       document.body.appendChild(a);
       a.click();
       a.remove();`,
      link,
    );
    await waitFor('the fake browser to get the link', () => openedUrls().includes(link));
    expect(await driven.pages.exec('panel', 'return location.href')).toBe('mivo://app/panel');
  });
});

describe('the key-value store', () => {
  const storeFile = () => join(driven.app.dataDir, 'device.json');
  const damaged = expect.stringMatching(/device\.json.*damaged|damaged.*device\.json/);

  it.each([
    ['a cut-off JSON object', '{"device_id": "abc", "other": '],
    ['a JSON list', '["abc"]'],
    ['an empty file', ''],
    ['text that is not JSON', 'device_id=abc\n'],
  ])('refuses a device.json holding %s with a clear error, leaving the file as it was', async (_what, text) => {
    writeFileSync(storeFile(), text, { mode: 0o600 });
    for (let attempt = 0; attempt < 2; attempt++) {
      expect(await driven.pages.invoke('panel', 'store:load', { name: 'device.json' })).toEqual({ ok: false, error: damaged });
    }
    expect(readFileSync(storeFile(), 'utf8')).toBe(text);
  });

  it('saves device.json as JSON only its user can read, and reads it back after a restart', async () => {
    rmSync(storeFile(), { force: true });
    const deviceId = `device-${Date.now()}`;
    const rid = await driven.pages.invokeOk<number>('panel', 'store:load', { name: 'device.json' });
    expect(await driven.pages.invoke('panel', 'store:get', { rid, key: 'device_id' })).toEqual({
      ok: true,
      value: [null, false],
    });
    await driven.pages.invokeOk('panel', 'store:set', { rid, key: 'device_id', value: deviceId });
    expect(existsSync(storeFile())).toBe(false); // nothing is written before the save
    expect(await driven.pages.invoke('panel', 'store:save', { rid })).toEqual({ ok: true, value: null });

    expect(JSON.parse(readFileSync(storeFile(), 'utf8'))).toEqual({ device_id: deviceId });
    expect(statSync(storeFile()).mode & 0o777).toBe(0o600);
    expect(statSync(driven.app.dataDir).mode & 0o777).toBe(0o700);

    await driven.restart({}, async () => {
      expect(await driven.app.waitExit()).toEqual({ code: 0, signal: null });
    });

    const again = await driven.pages.invokeOk<number>('pet', 'store:load', { name: 'device.json' });
    expect(await driven.pages.invoke('pet', 'store:get', { rid: again, key: 'device_id' })).toEqual({
      ok: true,
      value: [deviceId, true],
    });
  });
});
