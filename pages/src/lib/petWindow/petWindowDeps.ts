// What the pet window's logic needs from the world: its window in the shell,
// application events, the native commands, the pet service and the sound.
// The page hands in the real modules; the tests hand in fakes.
import type { Binding, PetId, PetState } from '$lib/service/records';
import type { Monitor, PhysicalPosition, PhysicalSize } from '$lib/shell/window';

export type Release = () => void;

export interface PetWindowShell {
  setBackgroundColor(color: [number, number, number, number]): Promise<unknown>;
  currentMonitor(): Promise<Monitor | null>;
  outerPosition(): Promise<PhysicalPosition>;
  outerSize(): Promise<PhysicalSize>;
  startDragging(): Promise<unknown>;
  /** Listens to an application event of every window; the handler gets the event's payload. */
  listen(event: string, handler: (payload: unknown) => void): Promise<Release>;
  /** Listens to the moves of every window. */
  onWindowMoved(handler: () => void): Promise<Release>;
  /** Calls a native command. */
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  /** The page's device pixel ratio; 1 when the page reports none. */
  devicePixelRatio(): number;
}

export interface PetWindowService {
  onPetStateChanged(callback: (state: PetState) => void): void;
  subscribePet(token: string, petId: PetId): Promise<void>;
  /** Never fails: a failure gives null. */
  readPetState(): Promise<PetState | null>;
  /** Never fails: no binding, or one that cannot be read, gives null. */
  loadBinding(): Promise<Binding | null>;
  /** Hears another window's writes of the stored binding, as they reach this page's copy of the storage. */
  onStoredBindingChange(handler: () => void): Release;
}

export interface PetWindowSound {
  prime(): void;
  play(): void;
}

export interface PetWindowDeps {
  shell: PetWindowShell;
  service: PetWindowService;
  sound: PetWindowSound;
  /** Error lines of the page console: a tag text, then the error. */
  logError(text: string, error: unknown): void;
}
