// The pet window's dependencies as the running page has them.
import { invoke } from '$lib/ipc/invoke';
import { playBubbleSfx, primeBubbleSfx } from '$lib/pet/bubbleSfx';
import { bindingKey, loadBinding } from '$lib/service/bindingStore';
import { onPetStateChanged, readPetState, subscribePet } from '$lib/service/petService';
import { listen } from '$lib/shell/event';
import { currentMonitor, onWindowMoved, outerPosition, outerSize, setBackgroundColor, startDragging } from '$lib/shell/window';
import type { PetWindowDeps } from './petWindowDeps';

export function nativePetWindowDeps(win: Window): PetWindowDeps {
  return {
    shell: {
      setBackgroundColor,
      currentMonitor,
      outerPosition,
      outerSize,
      startDragging,
      listen: (event, handler) => listen(event, (e) => handler(e.payload)),
      onWindowMoved: (handler) => onWindowMoved(() => handler()),
      invoke: (cmd, args) => invoke(cmd, args),
      devicePixelRatio: () => win.devicePixelRatio || 1,
    },
    service: {
      onPetStateChanged,
      subscribePet,
      readPetState,
      loadBinding,
      onStoredBindingChange(handler) {
        const onStorage = (event: StorageEvent) => {
          if (event.key === bindingKey) handler();
        };
        win.addEventListener('storage', onStorage);
        return () => win.removeEventListener('storage', onStorage);
      },
    },
    sound: { prime: primeBubbleSfx, play: playBubbleSfx },
    logError: (text, error) => console.error(text, error),
  };
}
