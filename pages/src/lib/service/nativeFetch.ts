// The fetch that the protocol transport uses. Every request leaves through the shell's HTTP fetch command and
// never through the web engine's own network stack, so the shell's URL scope decides what may be reached.

import { isBodilessStatus, responseWithStatus, shellFetch } from '$lib/shell/http';
import { sendAbandonable } from './abandonedRequests';
import { answerTooDeepText, nestsTooDeep, type AnswerSyntax } from './answerDepth';
import { withoutRepeatedNotices } from './repeatedNotices';

/**
 * The shell's HTTP fetch: it sends the method, headers and body it is given, cancels the request when the signal
 * fires, and rejects with a bare error text when the request cannot be made (for example when the URL is outside
 * the configured scope).
 */
export type HttpFetch = (url: string, init?: RequestInit) => Promise<Response>;

let injectedFetch: HttpFetch | undefined;

/** Replaces the HTTP fetch underneath (tests, and hosts without the shell); undefined restores the shell's. */
export function setHttpFetch(fetcher: HttpFetch | undefined): void {
  injectedFetch = fetcher;
}

async function httpFetch(): Promise<HttpFetch> {
  return injectedFetch ?? shellFetch;
}

/** How the transport will read a reply's body: as an event stream or as JSON (it refuses any other type). */
function syntaxOf(headers: Headers): AnswerSyntax {
  const type = headers.get('content-type')?.split(';')[0].trim().toLowerCase();
  return type === 'text/event-stream' ? 'event-stream' : 'json';
}

export async function nativeFetch(input: string | URL | Request, init?: RequestInit): Promise<Response> {
  // The transport asks for the service-to-client event stream with a GET after connecting, and again to resume
  // an interrupted stream. The service is never asked: a local 405 tells the transport there is no such stream,
  // so no connection is ever held open and the service speaks only in answers to our own requests.
  const method = init?.method;
  if (!method || method.toUpperCase() === 'GET') return new Response(null, { status: 405 });

  const url = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
  const fetcher = await httpFetch();
  // A request the client gives up on (its time-out) is cancelled, body and all, not left to the service.
  return sendAbandonable(init ?? {}, async (sent) => {
    const reply = await fetcher(url, sent);
    // The whole body is read before the transport sees the reply, so an event stream is parsed once the service
    // has closed it. Status text and the URL after redirects are not carried over.
    const text = isBodilessStatus(reply.status) ? null : await reply.text();
    const headers = new Headers(reply.headers);
    // A body nested too deeply is refused here, before the transport parses it and checks it against the
    // protocol's forms, like a body too large: the request fails with the bare text.
    if (text !== null && nestsTooDeep(text, syntaxOf(headers))) throw answerTooDeepText;
    // Thousands of notices alike in one answer cost the protocol client a check each; one of them says it all.
    const body = text === null ? null : withoutRepeatedNotices(text, syntaxOf(headers));
    if (body !== text) headers.delete('content-length');
    return responseWithStatus(reply.status, body, { headers });
  });
}
