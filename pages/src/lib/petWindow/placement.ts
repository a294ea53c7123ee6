// Where the pet window goes when the page starts: where the user left it, or
// else bottom-centre of its monitor.
import { loadPetPosition } from './petPosition';
import type { PetWindowShell } from './petWindowDeps';

/** The window's logical size (a build setting) and the gap between its bottom and the monitor's. */
export const petWindowSize = Object.freeze({ width: __MIVO_PET_WINDOW_WIDTH__, height: __MIVO_PET_WINDOW_HEIGHT__ });
export const bottomMarginPx = 80;

/**
 * The default outer position in physical pixels: centred on the monitor's full
 * width, the bottom edge `bottomMarginPx` logical pixels above the monitor's
 * bottom edge. Measured from the screen's origin, as the monitor's own position
 * and work area are not used; halves round upward.
 */
export function defaultPetPosition(width: number, height: number, ratio: number): { x: number; y: number } {
  return {
    x: Math.round((width - petWindowSize.width * ratio) / 2),
    y: Math.round(height - (petWindowSize.height + bottomMarginPx) * ratio),
  };
}

/**
 * Moves the window to its saved or default place. A refused move is ignored,
 * and a saved value the command refuses is not replaced by the default. A
 * failing monitor query rejects, so that the caller can stop there.
 */
export async function placePetWindow(shell: PetWindowShell): Promise<void> {
  const saved = loadPetPosition();
  if (saved !== null) {
    const { x, y } = saved as { x?: unknown; y?: unknown };
    await shell.invoke('move_pet_window', { x, y }).catch(() => {});
    return;
  }
  const ratio = shell.devicePixelRatio();
  const monitor = await shell.currentMonitor();
  if (!monitor) return;
  const place = defaultPetPosition(monitor.size.width, monitor.size.height, ratio);
  await shell.invoke('move_pet_window', place).catch(() => {});
}
