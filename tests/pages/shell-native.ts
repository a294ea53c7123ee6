// A fake of the native message handler of the web view: it records every call
// and answers with what the test's handler returns, or with the text it throws.
export type NativeCall = { cmd: string; args: Record<string, unknown> };
export type NativeHandler = (call: NativeCall) => unknown;

export function installFakeNative(handler: NativeHandler, extra: Record<string, unknown> = {}): NativeCall[] {
  const calls: NativeCall[] = [];
  (globalThis as unknown as { window: unknown }).window = {
    ...extra,
    webkit: {
      messageHandlers: {
        mivo: {
          postMessage: async (call: NativeCall) => {
            calls.push(call);
            try {
              return { ok: true, value: await handler(call) };
            } catch (error) {
              return { ok: false, error: String(error) };
            }
          },
        },
      },
    },
  };
  return calls;
}

export function removeFakeNative(): void {
  delete (globalThis as { window?: unknown }).window;
}

export const base64 = (text: string | Uint8Array) => Buffer.from(text).toString('base64');
