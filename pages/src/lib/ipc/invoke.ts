// The one path from a page to the native side.
//
// A call posts { cmd, args } to the native message handler of this window's web
// view; the promise it returns settles with the native answer. The native side
// always answers { ok: true, value } or { ok: false, error }, and a failure
// rejects with the bare error text.

type NativeReply = { ok: true; value: unknown } | { ok: false; error: string };

interface NativeHandler {
  postMessage(message: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, NativeHandler | undefined> };
  }
}

function handler(): NativeHandler | undefined {
  return typeof window === 'undefined' ? undefined : window.webkit?.messageHandlers?.mivo;
}

export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const native = handler();
  if (!native) throw 'native bridge unavailable';
  const reply = (await native.postMessage({ cmd, args })) as NativeReply;
  if (reply.ok) return reply.value as T;
  throw reply.error;
}

// Messages the native side pushes to this page (application events and the
// like) arrive here; each kind has one receiver.
type PushReceiver = (payload: unknown) => void;
const receivers = new Map<string, PushReceiver>();
const pushKey = Symbol.for('mivo.ipc.push');

export function onNativePush(kind: string, receiver: PushReceiver): void {
  receivers.set(kind, receiver);
  const g = globalThis as unknown as Record<symbol, unknown>;
  g[pushKey] ??= (k: string, payload: unknown) => receivers.get(k)?.(payload);
}
