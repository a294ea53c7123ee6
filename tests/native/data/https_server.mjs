// A small HTTPS and HTTP server for the native HTTP client's tests.
//
//   node https_server.mjs CERT_DIR
//
// CERT_DIR holds server.pem and server.key (scripts/make-test-ca.sh). The
// server listens on 127.0.0.1 on ports of the system's choosing and prints them
// as one JSON line: {"https", "tls12", "http", "control"}. "tls12" speaks TLS
// 1.2 at most. The "control" port is not counted and answers
// GET /connections with the number of connections each other port accepted.
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import path from 'node:path';

const certDir = process.argv[2];
const tls = {
  cert: fs.readFileSync(path.join(certDir, 'server.pem')),
  key: fs.readFileSync(path.join(certDir, 'server.key')),
};

const connections = { https: 0, tls12: 0, http: 0 };

function readBody(req) {
  return new Promise((resolve) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks)));
  });
}

async function handle(req, res) {
  const url = new URL(req.url, 'http://placeholder');
  const body = await readBody(req);
  switch (url.pathname) {
    case '/hello':
      res.setHeader('content-type', 'text/plain');
      res.setHeader('x-mivo', 'yes');
      res.setHeader('x-latin', 'caf\u00e9');
      res.setHeader('x-twice', ['one', 'two']);
      res.end('hello from the test server');
      return;
    case '/echo':
      res.setHeader('content-type', 'application/json');
      res.end(
        JSON.stringify({
          method: req.method,
          headers: req.headers,
          body: body.toString('base64'),
          tls: req.socket.getProtocol ? req.socket.getProtocol() : null,
        }),
      );
      return;
    case '/binary':
      res.end(Buffer.from(Array.from({ length: 256 }, (_, i) => i)));
      return;
    case '/status':
      res.writeHead(Number(url.searchParams.get('code')), url.searchParams.get('reason') ?? undefined);
      res.end(url.searchParams.get('body') ?? undefined);
      return;
    case '/redirect':
      res.writeHead(Number(url.searchParams.get('status') ?? 302), {
        location: url.searchParams.get('to'),
      });
      res.end('moved');
      return;
    case '/loop':
      res.writeHead(302, { location: '/loop' });
      res.end();
      return;
    case '/cookie/set':
      res.setHeader('set-cookie', 'sid=abc123; Path=/');
      res.end('set');
      return;
    case '/cookie/get':
      res.end(req.headers.cookie ?? '');
      return;
    case '/slow-head':
      return; // never answers
    case '/slow-body':
      res.writeHead(200, { 'content-type': 'text/plain' });
      res.write('partial');
      return; // never ends
    default:
      res.writeHead(404);
      res.end('no such path');
  }
}

function listen(server, name) {
  if (name) server.on('connection', () => (connections[name] += 1));
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
}

const control = http.createServer((req, res) => {
  res.setHeader('content-type', 'application/json');
  res.end(JSON.stringify(connections));
});

const ports = {
  https: await listen(https.createServer(tls, handle), 'https'),
  tls12: await listen(https.createServer({ ...tls, maxVersion: 'TLSv1.2' }, handle), 'tls12'),
  http: await listen(http.createServer(handle), 'http'),
  control: await listen(control, null),
};
process.stdout.write(JSON.stringify(ports) + '\n');

// The test closes our standard input when it is done with us.
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
