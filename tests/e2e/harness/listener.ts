// A plain HTTP listener on 127.0.0.1 that keeps count of what reached it: every
// TCP connection (also those that never send a request, such as a TLS hello),
// every request and every connection the other side has closed. Tests use it
// where nothing may arrive (a refused URL, a blocked navigation) and as a
// server that never answers (a request to cancel).

import http from 'node:http';
import type { AddressInfo, Socket } from 'node:net';

export interface ListenerOptions {
  /** 0 (the default) picks a free port. */
  port?: number;
  /** Never answer a request; the connection stays open until the client goes. */
  hang?: boolean;
}

export interface SeenRequest {
  method: string;
  /** Path and query. */
  url: string;
  headers: http.IncomingHttpHeaders;
}

export class Listener {
  readonly requests: SeenRequest[] = [];
  private opened = 0;
  private ended = 0;
  private readonly sockets = new Set<Socket>();

  constructor(
    private readonly server: http.Server,
    readonly port: number,
  ) {}

  /** The TCP connections accepted so far. */
  get connections(): number {
    return this.opened;
  }

  /** The connections that have been closed since, by either side. */
  get closedConnections(): number {
    return this.ended;
  }

  get origin(): string {
    return `http://127.0.0.1:${this.port}`;
  }

  /** @internal */
  track(socket: Socket): void {
    this.opened += 1;
    this.sockets.add(socket);
    socket.on('close', () => {
      this.ended += 1;
      this.sockets.delete(socket);
    });
  }

  close(): Promise<void> {
    for (const socket of this.sockets) socket.destroy();
    return new Promise((resolve) => this.server.close(() => resolve()));
  }
}

/** Starts a listener; close it when done. */
export async function startListener(options: ListenerOptions = {}): Promise<Listener> {
  let listener: Listener | undefined;
  const server = http.createServer((req, res) => {
    listener?.requests.push({ method: req.method ?? 'GET', url: req.url ?? '/', headers: req.headers });
    req.resume();
    if (!options.hang) {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end('<!doctype html><title>elsewhere</title><p>elsewhere</p>');
    }
  });
  // Bad requests (a TLS hello, say) are still counted as connections; they get no answer.
  server.on('clientError', (_error, socket) => socket.destroy());
  server.on('connection', (socket) => listener?.track(socket));
  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen({ port: options.port ?? 0, host: '127.0.0.1', exclusive: true }, () => resolve());
  });
  listener = new Listener(server, (server.address() as AddressInfo).port);
  return listener;
}
