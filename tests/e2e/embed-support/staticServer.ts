// Serves the built pages on 127.0.0.1 the way the desktop shell looks them up
// (the name, then .html, then /index.html, then the pet page), plus one extra
// page: a host that frames the embed page and talks to it.
import { readFile } from 'node:fs/promises';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { extname, join } from 'node:path';

const contentTypes: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

// The host keeps every message that comes from the framed page, in order.
const hostPage = `<!doctype html>
<html><head><meta charset="utf-8"><title>host</title>
<style>body{margin:0;background:#1d2b36}iframe{border:0;display:block}</style></head>
<body><iframe id="pet" width="420" height="520"></iframe>
<script>
  const frame = document.getElementById('pet');
  window.received = [];
  addEventListener('message', (event) => {
    if (event.source === frame.contentWindow) window.received.push(event.data);
  });
  window.sendToPet = (data) => frame.contentWindow.postMessage(data, '*');
  frame.src = new URLSearchParams(location.search).get('embed') || '/embed/mivo/';
</script></body></html>`;

async function lookup(root: string, path: string): Promise<{ body: Buffer; type: string } | null> {
  let name = decodeURIComponent(path.endsWith('/') ? path.slice(0, -1) : path).replace(/^\//, '');
  if (name.split('/').includes('..')) return null;
  if (name === '') name = 'index.html';
  for (const key of [name, `${name}.html`, `${name}/index.html`, 'index.html']) {
    try {
      const body = await readFile(join(root, key));
      return { body, type: contentTypes[extname(key)] ?? 'application/octet-stream' };
    } catch {
      // try the next form
    }
  }
  return null;
}

export interface StaticServer {
  origin: string;
  close(): Promise<void>;
}

export async function serveWebDir(root: string): Promise<StaticServer> {
  const server: Server = createServer(async (request, response) => {
    const { pathname } = new URL(request.url ?? '/', 'http://127.0.0.1');
    if (pathname === '/host.html') {
      response.writeHead(200, { 'content-type': contentTypes['.html'] }).end(hostPage);
      return;
    }
    const found = await lookup(root, pathname);
    if (!found) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': found.type, 'cache-control': 'no-store' }).end(found.body);
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise((done) => server.close(() => done())),
  };
}
