// Keeping the pet window's pet state current: a subscribe and read at start and
// on every `binding-updated`, and a read every five seconds in cloud mode.
import type { PetState } from '$lib/service/records';
import type { PetWindowDeps } from './petWindowDeps';

export const refreshIntervalMs = 5000;

export interface PetStateSync {
  /** Subscribes to the bound pet and reads its state; without a binding it does nothing. */
  subscribeAndRead(): Promise<void>;
  /** One refresh tick. */
  refreshPetState(): Promise<void>;
  /** (Re)starts the repeating refresh; the first tick comes one interval later. */
  startStatePolling(): void;
  stopStatePolling(): void;
}

export function createPetStateSync(
  deps: Pick<PetWindowDeps, 'service' | 'logError'>,
  setState: (state: PetState | null) => void,
): PetStateSync {
  const { service } = deps;
  let timer: ReturnType<typeof setInterval> | null = null;

  async function subscribeAndRead(): Promise<void> {
    const binding = await service.loadBinding();
    if (!binding) return;
    // The binding's mode is not looked at: this window always follows the pet
    // at the cloud service, also while the panel speaks to a local one.
    try {
      await service.subscribePet(binding.token, binding.active_pet_id);
    } catch (error) {
      deps.logError('[pet] subscribe/read failed:', error);
      return;
    }
    // A failed read clears the state, which brings back the default look.
    setState(await service.readPetState());
  }

  async function refreshPetState(): Promise<void> {
    // Read afresh each tick: the panel changes the binding without telling us.
    const binding = await service.loadBinding();
    if (!binding || binding.mode === 'adopter') return;
    const state = await service.readPetState();
    // A failed read keeps what is on screen.
    if (state) setState(state);
  }

  function stopStatePolling(): void {
    if (timer !== null) clearInterval(timer);
    timer = null;
  }

  function startStatePolling(): void {
    stopStatePolling();
    // Ticks do not wait for each other; with a slow service several reads run
    // at once and the last to finish wins.
    timer = setInterval(() => void refreshPetState(), refreshIntervalMs);
  }

  return { subscribeAndRead, refreshPetState, startStatePolling, stopStatePolling };
}
