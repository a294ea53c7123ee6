// The mouse on the pet: a press of the primary button that moves more than the
// threshold hands the window to the window manager's drag; one that comes up
// sooner is a click, which plays the bubble sound and opens or closes the
// panel beside the pet.
import type { PetWindowDeps } from './petWindowDeps';

/** A move must be strictly larger than this, on either axis, to start a drag. */
export const dragThresholdPx = 4;

export function exceedsDragThreshold(dx: number, dy: number): boolean {
  return Math.abs(dx) > dragThresholdPx || Math.abs(dy) > dragThresholdPx;
}

export interface PointerPress {
  button: number;
  screenX: number;
  screenY: number;
}

type PointerListener = (event: PointerPress) => void;

/** The page's global window object, where the move and release are heard wherever the pointer is. */
export interface PointerTarget {
  addEventListener(type: 'mousemove' | 'mouseup', listener: PointerListener): void;
  removeEventListener(type: 'mousemove' | 'mouseup', listener: PointerListener): void;
}

/** Opens or closes the panel beside the pet, from the window's outer rectangle in physical pixels. */
export async function togglePetPanel(deps: Pick<PetWindowDeps, 'shell' | 'logError'>): Promise<void> {
  const { shell } = deps;
  let position;
  let size;
  try {
    position = await shell.outerPosition();
    size = await shell.outerSize();
  } catch {
    return;
  }
  const args = { petX: position.x, petY: position.y, petW: size.width, petH: size.height, scale: shell.devicePixelRatio() };
  shell.invoke('toggle_pet_panel', args).catch((error: unknown) => deps.logError('[pet] toggle_pet_panel error:', error));
}

/** The page root's mouse-down handler. */
export function createPetMouseDown(
  deps: Pick<PetWindowDeps, 'shell' | 'sound' | 'logError'>,
  target: PointerTarget,
): (press: PointerPress) => void {
  return (press) => {
    if (press.button !== 0) return;
    // Waking the audio inside the press lets the click's sound start at once.
    deps.sound.prime();
    const { screenX: sx, screenY: sy } = press;
    let dragging = false;
    const stop = () => {
      target.removeEventListener('mousemove', onMove);
      target.removeEventListener('mouseup', onUp);
    };
    const onMove: PointerListener = (move) => {
      if (dragging || !exceedsDragThreshold(move.screenX - sx, move.screenY - sy)) return;
      dragging = true;
      stop();
      // The window manager moves the window from here on; the release that
      // ends the drag never reaches this page.
      deps.shell.startDragging().catch(() => {});
    };
    const onUp: PointerListener = () => {
      if (dragging) return;
      stop();
      deps.sound.play();
      void togglePetPanel(deps);
    };
    target.addEventListener('mousemove', onMove);
    target.addEventListener('mouseup', onUp);
  };
}
