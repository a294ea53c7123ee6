import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { dragRegion } from '$lib/shell/dragRegion';
import { emit, listen } from '$lib/shell/event';
import { outerPosition } from '$lib/shell/window';
import { invoke } from '$lib/ipc/invoke';

type Call = { cmd: string; args: Record<string, unknown> };
let calls: Call[];
let answer: (call: Call) => unknown;

beforeEach(() => {
  calls = [];
  answer = () => ({ ok: true, value: null });
  (globalThis as unknown as { window: unknown }).window = {
    webkit: {
      messageHandlers: {
        mivo: {
          postMessage: async (m: Call) => {
            calls.push(m);
            return answer(m);
          },
        },
      },
    },
  };
});

afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

const push = (kind: string, payload: unknown) =>
  (globalThis as unknown as Record<symbol, (k: string, p: unknown) => void>)[Symbol.for('mivo.ipc.push')](
    kind,
    payload,
  );

describe('invoke', () => {
  it('resolves with the value and rejects with the bare error text', async () => {
    answer = () => ({ ok: true, value: { x: 3, y: 4 } });
    await expect(outerPosition()).resolves.toEqual({ x: 3, y: 4 });
    expect(calls).toEqual([{ cmd: 'window:outer_position', args: {} }]);
    answer = () => ({ ok: false, error: 'Command window:x not allowed by ACL' });
    await expect(invoke('window:x')).rejects.toBe('Command window:x not allowed by ACL');
  });

  it('rejects when there is no native bridge', async () => {
    delete (globalThis as { window?: unknown }).window;
    await expect(invoke('quit_app')).rejects.toBe('native bridge unavailable');
  });
});

describe('events', () => {
  it('delivers pushes to the listener with that id only, until unlisten', async () => {
    let next = 7;
    answer = (c) => ({ ok: true, value: c.cmd === 'event:listen' ? next++ : null });
    const seen: unknown[] = [];
    const other: unknown[] = [];
    const stop = await listen('binding-updated', (e) => seen.push(e.payload));
    await listen('binding-updated', (e) => other.push(e.payload));
    push('event', { event: 'binding-updated', id: 7, payload: { a: 1 } });
    expect(seen).toEqual([{ a: 1 }]);
    expect(other).toEqual([]);
    stop();
    push('event', { event: 'binding-updated', id: 7, payload: { a: 2 } });
    expect(seen).toEqual([{ a: 1 }]);
    expect(calls.at(-1)).toEqual({ cmd: 'event:unlisten', args: { event: 'binding-updated', eventId: 7 } });
  });

  it('emits with a null payload by default', async () => {
    await emit('binding-updated');
    expect(calls).toEqual([{ cmd: 'event:emit', args: { event: 'binding-updated', payload: null } }]);
  });
});

describe('dragRegion', () => {
  function fakeNode() {
    const listeners: Record<string, (e: unknown) => void> = {};
    return {
      node: {
        addEventListener: (t: string, f: (e: unknown) => void) => (listeners[t] = f),
        removeEventListener: (t: string) => delete listeners[t],
      },
      fire: (e: object) => listeners.mousedown?.({ preventDefault() {}, ...e }),
    };
  }

  it.each([
    { what: 'a press on the bar drags', onSelf: true, button: 0, detail: 1, cmd: 'window:start_dragging' },
    { what: 'a double click toggles maximisation', onSelf: true, button: 0, detail: 2, cmd: 'window:internal_toggle_maximize' },
    { what: 'a press on a child does nothing', onSelf: false, button: 0, detail: 1, cmd: undefined },
    { what: 'another button does nothing', onSelf: true, button: 2, detail: 1, cmd: undefined },
  ])('$what', ({ onSelf, button, detail, cmd }) => {
    const { node, fire } = fakeNode();
    dragRegion(node as unknown as HTMLElement);
    fire({ target: onSelf ? node : {}, button, detail });
    expect(calls.map((c) => c.cmd)).toEqual(cmd ? [cmd] : []);
  });
});
