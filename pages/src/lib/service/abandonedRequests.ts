// Ends the HTTP request of a protocol request that the client has given up on.
//
// When the protocol client stops waiting for a request (its 60-second time-out, or a caller's cancel) it only tells
// the service with "notifications/cancelled"; the HTTP request that carries the request, and the answer the service
// may still be streaming into it, would go on until the service ends them. Here each POST that carries a request
// gets a signal of its own, and the cancel notice for that request id aborts it, so the shell cancels the native
// request. Request ids are counted per client, so requests are told apart by the transport's own signal as well,
// which each client's transport has one of.

type RequestId = string | number;

const noSignal = {};
const inFlight = new WeakMap<object, Map<RequestId, AbortController>>();

/** The JSON-RPC message of a POST body, when it is one object; anything else is null. */
function messageOf(body: unknown): Record<string, unknown> | null {
  if (typeof body !== 'string') return null;
  try {
    const message: unknown = JSON.parse(body);
    return message !== null && typeof message === 'object' && !Array.isArray(message)
      ? (message as Record<string, unknown>)
      : null;
  } catch {
    return null;
  }
}

function isRequestId(value: unknown): value is RequestId {
  return typeof value === 'string' || typeof value === 'number';
}

/**
 * Sends one POST through `send`, with a signal that aborts when the transport's signal does or when the client
 * cancels the request the body carries. A cancel notice aborts the request it names before it is sent itself.
 */
export async function sendAbandonable(
  init: RequestInit,
  send: (init: RequestInit) => Promise<Response>,
): Promise<Response> {
  const owner: object = init.signal ?? noSignal;
  const message = messageOf(init.body);
  if (message?.method === 'notifications/cancelled') {
    const params = message.params as { requestId?: unknown; reason?: unknown } | undefined;
    if (isRequestId(params?.requestId)) {
      inFlight.get(owner)?.get(params.requestId)?.abort(new DOMException(String(params.reason ?? ''), 'AbortError'));
    }
  }
  const id = message?.id;
  if (typeof message?.method !== 'string' || !isRequestId(id)) return send(init);

  const controller = new AbortController();
  const outer = init.signal;
  const onOuterAbort = () => controller.abort(outer?.reason);
  if (outer?.aborted) onOuterAbort();
  outer?.addEventListener('abort', onOuterAbort, { once: true });
  let requests = inFlight.get(owner);
  if (!requests) inFlight.set(owner, (requests = new Map()));
  requests.set(id, controller);
  try {
    return await send({ ...init, signal: controller.signal });
  } finally {
    outer?.removeEventListener('abort', onOuterAbort);
    if (requests.get(id) === controller) requests.delete(id);
  }
}
