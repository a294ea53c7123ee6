// Fakes of everything the pet window's logic reaches: the shell (window,
// events, native commands), the pet service and binding store, the sound and
// the console, all recording into one ordered log. Its web storage is the
// pages' one fake, in memoryStorage.ts.
import type { Binding, PetState } from '$lib/service/records';
import type { Monitor } from '$lib/shell/window';
import type { PetWindowDeps } from '$lib/petWindow/petWindowDeps';
import { readBuildSettings } from '../../pages/buildDefines';

/** The pet window's size in logical pixels, as the build sets it. */
export const petSize = (({ petWindowWidth: width, petWindowHeight: height }) => ({ width, height }))(readBuildSettings());

/** Where the window goes on a monitor with nothing saved: centred, its bottom 80 logical pixels above the monitor's. */
export function bottomCentre(width: number, height: number, ratio: number): { x: number; y: number } {
  return { x: Math.round((width - petSize.width * ratio) / 2), y: Math.round(height - (petSize.height + 80) * ratio) };
}

export function monitorOf(width: number, height: number): Monitor {
  const position = { x: 0, y: 0 };
  const size = { width, height };
  return { name: 'fake', position, size, workArea: { position, size }, scaleFactor: 1 };
}

export const cloudBinding: Binding = {
  token: 'tok-1',
  active_pet_id: 'pet-jelly',
  active_pet: { id: 'pet-jelly', name: 'jellyfish', appearance: { color: '#ff8800' } },
};

export const adopterBinding: Binding = { ...cloudBinding, mode: 'adopter', local_url: 'http://127.0.0.1:18789/mcp' };

export function stateOf(members: Partial<PetState> = {}): PetState {
  return { id: 'pet-jelly', activity: 'talk', mood: 'happy', message: '你好', appearance: { color: '#ff8800' }, ...members };
}

type Answer = unknown | Error;

/** What the fakes answer; an Error is thrown (the shell rejects with a bare text, so its message is used). */
export interface FakeWorld {
  monitor: Answer;
  outerPosition: Answer;
  outerSize: Answer;
  ratio: number;
  backgroundColor: Answer;
  listenFails: boolean;
  commands: Record<string, (args: Record<string, unknown>) => unknown>;
  binding: Binding | null;
  subscribe: () => Promise<void>;
  read: () => Promise<PetState | null>;
}

export interface Fakes {
  deps: PetWindowDeps;
  world: FakeWorld;
  /** Every call, in order: a name and its arguments. */
  log: [string, ...unknown[]][];
  names(): string[];
  /** Fires an application event (with its payload) or a window move to the listeners that are still there. */
  fire(event: string, payload?: unknown): void;
  listeners: Map<string, ((payload?: unknown) => void)[]>;
  pushState(state: PetState): void;
}

async function answer(value: Answer): Promise<unknown> {
  if (value instanceof Error) throw value.message;
  return value;
}

export function makeFakes(overrides: Partial<FakeWorld> = {}): Fakes {
  const world: FakeWorld = {
    monitor: monitorOf(1920, 1080),
    outerPosition: bottomCentre(1920, 1080, 1),
    outerSize: { ...petSize },
    ratio: 1,
    backgroundColor: new Error('window.set_background_color not allowed'),
    listenFails: false,
    commands: {},
    binding: null,
    subscribe: async () => {},
    read: async () => stateOf(),
    ...overrides,
  };
  const log: [string, ...unknown[]][] = [];
  const listeners = new Map<string, ((payload?: unknown) => void)[]>();
  let stateCallback: ((state: PetState) => void) | null = null;

  const addListener = (event: string, handler: (payload?: unknown) => void) => {
    listeners.set(event, [...(listeners.get(event) ?? []), handler]);
    return () => {
      log.push(['release', event]);
      listeners.set(
        event,
        (listeners.get(event) ?? []).filter((h) => h !== handler),
      );
    };
  };

  const deps: PetWindowDeps = {
    shell: {
      setBackgroundColor: (color) => (log.push(['setBackgroundColor', color]), answer(world.backgroundColor)),
      currentMonitor: () => (log.push(['currentMonitor']), answer(world.monitor) as Promise<Monitor | null>),
      outerPosition: () => (log.push(['outerPosition']), answer(world.outerPosition) as never),
      outerSize: () => (log.push(['outerSize']), answer(world.outerSize) as never),
      startDragging: () => (log.push(['startDragging']), Promise.resolve(null)),
      listen: async (event, handler) => {
        log.push(['listen', event]);
        if (world.listenFails) throw 'event.listen not allowed';
        return addListener(event, handler);
      },
      onWindowMoved: async (handler) => {
        log.push(['listen', 'shell:window-moved']);
        return addListener('shell:window-moved', handler);
      },
      invoke: async (cmd, args) => {
        log.push(['invoke', cmd, args]);
        const command = world.commands[cmd];
        return command ? command(args) : null;
      },
      devicePixelRatio: () => world.ratio,
    },
    service: {
      onPetStateChanged: (callback) => {
        log.push(['onPetStateChanged']);
        stateCallback = callback;
      },
      subscribePet: (token, petId) => (log.push(['subscribePet', token, petId]), world.subscribe()),
      readPetState: () => (log.push(['readPetState']), world.read()),
      loadBinding: async () => (log.push(['loadBinding']), world.binding),
      onStoredBindingChange: (handler) => addListener('storage:mivo_binding', handler),
    },
    sound: {
      prime: () => log.push(['prime']),
      play: () => log.push(['play']),
    },
    logError: (text, error) => log.push(['console.error', text, error]),
  };

  return {
    deps,
    world,
    log,
    listeners,
    names: () => log.map((entry) => entry[0]),
    fire: (event, payload) => (listeners.get(event) ?? []).forEach((h) => h(payload)),
    pushState: (state) => stateCallback?.(state),
  };
}

/** Lets every settled promise's reactions run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 50; i++) await Promise.resolve();
}
