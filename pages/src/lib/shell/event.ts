// Application events between the windows, carried by the native event hub.
import { invoke, onNativePush } from '$lib/ipc/invoke';

export interface AppEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type EventHandler<T = unknown> = (event: AppEvent<T>) => void;
export type UnlistenFn = () => void;

const handlers = new Map<number, EventHandler>();

onNativePush('event', (message) => {
  const m = message as AppEvent;
  handlers.get(m.id)?.(m);
});

// Listens to an event of every window; resolves with the function that stops listening.
export async function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  const id = await invoke<number>('event:listen', { event });
  handlers.set(id, handler as EventHandler);
  return () => {
    handlers.delete(id);
    void invoke('event:unlisten', { event, eventId: id }).catch(() => {});
  };
}

// Sends an event to the listeners of every window.
export function emit(event: string, payload?: unknown): Promise<void> {
  return invoke('event:emit', { event, payload: payload ?? null });
}

// Sends an event to the listeners of one window.
export function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  return invoke('event:emit_to', { target, event, payload: payload ?? null });
}
