// The pet window page's start-up, in its order: each step waits for the one
// before it, and some failures end the sequence where they happen.
import type { PetState } from '$lib/service/records';
import { savePetPosition } from './petPosition';
import { placePetWindow } from './placement';
import { createPetStateSync } from './petStateSync';
import type { PetWindowDeps, Release } from './petWindowDeps';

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

  async function run(): Promise<void> {
    // The window is transparent through its configuration; the shell does not
    // grant this page the colour call, and its refusal changes nothing.
    await shell.setBackgroundColor([0, 0, 0, 0]).catch(() => {});
    service.onPetStateChanged((state) => setState(state));

    let release: Release;
    try {
      release = await shell.listen('binding-updated', () => void sync.subscribeAndRead());
    } catch {
      // Without the panel's notice the window could not follow a new pet.
      return;
    }
    if (tornDown) {
      release();
      return;
    }
    releaseBindingListener = release;

    await sync.subscribeAndRead();
    if (tornDown) return;
    sync.startStatePolling();

    try {
      await placePetWindow(shell);
    } catch {
      // The monitor query failed: the window stays where it is, and its moves
      // are not saved.
      return;
    }

    await shell
      .onWindowMoved(() => {
        shell.outerPosition().then(
          (position) => savePetPosition(position.x, position.y),
          () => {},
        );
      })
      .catch(() => {});
  }

  return {
    started: run(),
    teardown() {
      tornDown = true;
      sync.stopStatePolling();
      releaseBindingListener?.();
      releaseBindingListener = null;
    },
  };
}
