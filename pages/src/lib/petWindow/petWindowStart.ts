// The pet window page's start-up, in its order: each step waits for the one
// before it, and some failures end the sequence where they happen.
import type { PetState } from '$lib/service/records';
import { savePetPosition } from './petPosition';
import { keepAnnouncedPlace, petPlacedEvent, placePetWindow } from './placement';
import { createPetStateSync } from './petStateSync';
import type { PetWindowDeps, Release } from './petWindowDeps';

/**
 * How long after a `binding-updated` the binding it announces may still be on
 * its way. Each window's web storage is a copy that another window's write
 * reaches a moment later, and the event can overtake it.
 */
export const bindingArrivalMs = 2000;

export interface PetWindowRun {
  /** Settles when the start-up sequence has run as far as it goes. */
  readonly started: Promise<void>;
  /** Stops the refresh and the `binding-updated` listener. */
  teardown(): void;
}

export function startPetWindow(deps: PetWindowDeps, setState: (state: PetState | null) => void): PetWindowRun {
  const { shell, service } = deps;
  const sync = createPetStateSync(deps, setState);
  let tornDown = false;
  let releaseBindingListener: Release | null = null;
  let releaseStorageListener: Release | null = null;
  let releasePlacedListener: Release | null = null;
  // When the last binding-updated came, if its binding may not have arrived yet.
  let announcedAt: number | null = null;

  function onBindingUpdated(): void {
    announcedAt = Date.now();
    void sync.subscribeAndRead();
  }

  // The announced binding arriving after its event: read it once more.
  function onStoredBinding(): void {
    if (announcedAt === null || Date.now() - announcedAt > bindingArrivalMs) return;
    announcedAt = null;
    void sync.subscribeAndRead();
  }

  async function run(): Promise<void> {
    // The window is transparent through its configuration; the shell does not
    // grant this page the colour call, and its refusal changes nothing.
    await shell.setBackgroundColor([0, 0, 0, 0]).catch(() => {});
    service.onPetStateChanged((state) => setState(state));

    let release: Release;
    try {
      release = await shell.listen('binding-updated', onBindingUpdated);
    } catch {
      // Without the panel's notice the window could not follow a new pet.
      return;
    }
    if (tornDown) {
      release();
      return;
    }
    releaseBindingListener = release;
    releaseStorageListener = service.onStoredBindingChange(onStoredBinding);

    // The native side moves the window onto a monitor when it would be out of
    // reach (also during the move below) and says where; that place is kept.
    // Without this listener the pet is still moved, only not remembered.
    const releasePlaced = await shell.listen(petPlacedEvent, keepAnnouncedPlace).catch(() => null);
    if (tornDown) {
      releasePlaced?.();
      return;
    }
    releasePlacedListener = releasePlaced;

    // The window goes to its place before the service is asked anything: a
    // slow or silent service (the first subscribe may wait for its time-out)
    // must not keep the pet at the window's configured corner meanwhile.
    let placed = true;
    try {
      await placePetWindow(shell, deps.logError);
    } catch {
      // The monitor query failed: the window stays where it is, and its moves
      // are not saved; the pet still follows the service.
      placed = false;
    }
    if (tornDown) return;

    if (placed) {
      // Listening before the first read, so that a drag while the service is
      // slow is remembered too.
      await shell
        .onWindowMoved(() => {
          shell.outerPosition().then(
            (position) => savePetPosition(position.x, position.y),
            () => {},
          );
        })
        .catch(() => {});
    }

    await sync.subscribeAndRead();
    if (tornDown) return;
    sync.startStatePolling();
  }

  return {
    started: run(),
    teardown() {
      tornDown = true;
      sync.stopStatePolling();
      releaseBindingListener?.();
      releaseBindingListener = null;
      releaseStorageListener?.();
      releaseStorageListener = null;
      releasePlacedListener?.();
      releasePlacedListener = null;
    },
  };
}
