// When a failed operation is worth one more try on a fresh connection. A service that has lost our session says
// so in words ("Session not found"), or with the protocol's own signal alone: HTTP 404 to a request that carried
// the session id, often with an empty body (a restarted service that no longer knows the id). A closed client
// fails its requests with the code -32000. In each case a new session usually succeeds.

import { StreamableHTTPError } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

const triggerWords = ['session', 'Session', '-32000'];

/** The HTTP status with which a service says that it does not know the session a request named. */
const sessionGoneStatus = 404;

/** The text an error is known by: its message, or the error itself when it is a bare text. */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  const message = (error as { message?: unknown } | null | undefined)?.message;
  return typeof message === 'string' ? message : '';
}

/**
 * Whether to run the operation once more on a new session. `carriedSession` says whether the failed request named
 * a session: a 404 to a request that named none says nothing about sessions (a wrong address, a service that
 * keeps none), and a new connection would only meet it again.
 */
export function worthReconnecting(error: unknown, carriedSession: boolean): boolean {
  if (carriedSession && error instanceof StreamableHTTPError && error.code === sessionGoneStatus) return true;
  const text = errorText(error);
  return triggerWords.some((word) => text.includes(word));
}
