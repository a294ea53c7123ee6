// The shell's HTTP client as a fetch: every request leaves through the native
// HTTP commands, under the shell's URL scope, never through the web engine.
//
// What `shellFetch(url, init)` sends, exactly:
// - URL: `url` as given (a URL object as its href). The native side checks it
//   against the scope before anything is sent and follows redirects itself,
//   checking every hop.
// - Method: `init.method`, "GET" when absent; "delete", "get", "head",
//   "options", "post" and "put" are upper-cased (as fetch does), any other
//   method goes as written.
// - Headers: every entry of `new Headers(init.headers)` (names lower-cased,
//   repeated names joined with ", "), in that order, with nothing added here.
//   The native side drops the headers that fetch forbids a page to set
//   (Host, Origin, Cookie, Content-Length, Transfer-Encoding, names beginning
//   with "Proxy-" or "Sec-", and the rest of the standard's list); curl adds
//   Host, Content-Length and, when no Accept header is given, "Accept: */*".
//   CONNECT, TRACE and TRACK are refused in any case.
// - Body: none for null or undefined; a string as its UTF-8 bytes, with no
//   content type added; an ArrayBuffer or typed array as its bytes; a Blob,
//   FormData, URLSearchParams or stream as the bytes the standard Response
//   makes of it, adding that Response's content type when `init.headers`
//   gives none.
// - Signal: when `init.signal` aborts, the native request is cancelled at
//   whatever stage it is and the promise rejects with the signal's reason (an
//   already aborted signal rejects at once and sends nothing).
// The body is read from the native side piece by piece (each read answers the
// bytes that have arrived since the last, "" at the end), so the shell never
// holds more than a small window of it; the pieces are joined here. A body
// larger than `maxBodyBytes` (no answer of a pet service comes near it; a
// service that streams without end reaches it in seconds) cancels the request
// and rejects with "response body too large", so that such a service costs
// the page a bounded amount of memory too.
// The promise resolves once the whole body has arrived, with a standard
// Response of the final status, status text, headers and body (no body for
// 101, 103, 204, 205 and 304); `url` is the URL after redirects. Every other
// failure rejects with the native error text as a bare string, for example
// "url not allowed on the configured scope: URL" or curl's text for a network
// or TLS failure.
import { invoke } from '$lib/ipc/invoke';

interface NativeHead {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
}

/** The largest body a reply may have; see above. */
export const maxBodyBytes = 32 * 1024 * 1024;

export const bodyTooLargeText = 'response body too large';

const standardMethods = new Set(['DELETE', 'GET', 'HEAD', 'OPTIONS', 'POST', 'PUT']);
const bodilessStatuses = new Set([101, 103, 204, 205, 304]);

/** Whether replies with this status carry no body. */
export function isBodilessStatus(status: number): boolean {
  return bodilessStatuses.has(status);
}

/**
 * A Response for any status that a reply may carry: a bodiless status gets no body, and an informational status,
 * which the Response constructor refuses, becomes an empty reply whose status is then set, so that the caller still
 * sees what the server answered.
 */
export function responseWithStatus(
  status: number,
  body: BodyInit | null,
  init: { statusText?: string; headers: Headers },
): Response {
  if (status >= 200 && status <= 599) {
    return new Response(isBodilessStatus(status) ? null : body, { ...init, status });
  }
  const response = new Response(null, init);
  Object.defineProperties(response, { status: { value: status }, ok: { value: false } });
  return response;
}

function normalizeMethod(method: string | undefined): string {
  if (method === undefined) return 'GET';
  const upper = method.toUpperCase();
  return standardMethods.has(upper) ? upper : method;
}

function toBase64(bytes: Uint8Array): string {
  let binary = '';
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    binary += String.fromCharCode(...bytes.subarray(i, i + chunk));
  }
  return btoa(binary);
}

function fromBase64(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function joined(pieces: Uint8Array[]): Uint8Array {
  if (pieces.length === 1) return pieces[0];
  const bytes = new Uint8Array(pieces.reduce((total, piece) => total + piece.length, 0));
  let at = 0;
  for (const piece of pieces) {
    bytes.set(piece, at);
    at += piece.length;
  }
  return bytes;
}

// The body argument of http:fetch; may add a content type to `headers`.
async function bodyArgs(body: BodyInit | null | undefined, headers: Headers): Promise<Record<string, string>> {
  if (body === null || body === undefined) return {};
  if (typeof body === 'string') return { body };
  if (body instanceof ArrayBuffer) return { bodyBase64: toBase64(new Uint8Array(body)) };
  if (ArrayBuffer.isView(body)) {
    return { bodyBase64: toBase64(new Uint8Array(body.buffer, body.byteOffset, body.byteLength)) };
  }
  const standard = new Response(body);
  const type = standard.headers.get('content-type');
  if (type !== null && !headers.has('content-type')) headers.set('content-type', type);
  return { bodyBase64: toBase64(new Uint8Array(await standard.arrayBuffer())) };
}

function responseOf(head: NativeHead, body: Uint8Array | null): Response {
  const headers = new Headers();
  for (const [name, value] of head.headers) {
    try {
      headers.append(name, value);
    } catch {
      // A header that the web platform cannot hold is left out, as a browser would.
    }
  }
  const response = responseWithStatus(head.status, body as BodyInit | null, { statusText: head.statusText, headers });
  Object.defineProperty(response, 'url', { value: head.url });
  return response;
}

function abortReason(signal: AbortSignal): unknown {
  return signal.reason ?? new DOMException('This operation was aborted', 'AbortError');
}

export async function shellFetch(url: string | URL, init: RequestInit = {}): Promise<Response> {
  const signal = init.signal ?? undefined;
  if (signal?.aborted) throw abortReason(signal);

  const headers = new Headers(init.headers);
  const args: Record<string, unknown> = {
    url: typeof url === 'string' ? url : url.href,
    method: normalizeMethod(init.method),
    ...(await bodyArgs(init.body, headers)),
  };
  args.headers = [...headers];
  if (signal?.aborted) throw abortReason(signal);

  let rid: number | undefined;
  let aborted = false;
  const cancel = () => {
    if (rid !== undefined) void invoke('http:fetch_cancel', { rid }).catch(() => {});
  };
  let rejectAborted: (reason: unknown) => void = () => {};
  const abortedPromise = new Promise<never>((_, reject) => (rejectAborted = reject));
  const onAbort = () => {
    aborted = true;
    cancel();
    rejectAborted(abortReason(signal!));
  };
  signal?.addEventListener('abort', onAbort, { once: true });

  // Stops the exchange at its next step once the signal has aborted.
  const checkAborted = () => {
    if (aborted) throw abortReason(signal!);
  };
  const exchange = (async () => {
    rid = await invoke<number>('http:fetch', args);
    if (aborted) cancel(); // the abort came while the request was being started
    checkAborted();
    const head = await invoke<NativeHead>('http:fetch_send', { rid });
    checkAborted();
    const pieces: Uint8Array[] = [];
    let length = 0;
    for (;;) {
      const piece = await invoke<string>('http:fetch_read_body', { rid });
      checkAborted();
      if (piece === '') break;
      pieces.push(fromBase64(piece));
      length += pieces[pieces.length - 1].length;
      if (length > maxBodyBytes) {
        cancel();
        throw bodyTooLargeText;
      }
    }
    return responseOf(head, joined(pieces));
  })();
  // After an abort the exchange still settles (with "request cancelled"); nobody waits for it.
  exchange.catch(() => {});
  try {
    return await (signal ? Promise.race([exchange, abortedPromise]) : exchange);
  } finally {
    signal?.removeEventListener('abort', onAbort);
  }
}
