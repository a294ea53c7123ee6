// Where the pet window goes when the page starts: where the user left it, or
// else bottom-centre of its monitor. The native side keeps the window on a
// monitor and says so with `petPlacedEvent` when that moved it.
import { forgetPetPosition, placeOf, readSavedPlace, saturate32, savePetPosition } from './petPosition';
import type { PetWindowShell } from './petWindowDeps';

/** The window's logical size (a build setting) and the gap between its bottom and the monitor's. */
export const petWindowSize = Object.freeze({ width: __MIVO_PET_WINDOW_WIDTH__, height: __MIVO_PET_WINDOW_HEIGHT__ });
export const bottomMarginPx = 80;

/**
 * The application event by which the native side says it moved the pet window onto a monitor (at a move, a
 * change of the monitors or the tray's "显示宠物"); its payload is the new outer position {x, y}.
 */
export const petPlacedEvent = __MIVO_PET_PLACED_EVENT__;

/** The console text for a saved place that is no place; the reason follows it. */
export const savedPlaceIgnoredText = '[pet] saved position ignored, starting at the first place:';

/**
 * The default outer position in physical pixels: centred on the monitor's full
 * width, the bottom edge `bottomMarginPx` logical pixels above the monitor's
 * bottom edge. Measured from the screen's origin, as the monitor's own position
 * and work area are not used; halves round upward, and the result stays
 * within the native side's 32-bit range.
 */
export function defaultPetPosition(width: number, height: number, ratio: number): { x: number; y: number } {
  return {
    x: saturate32(Math.round((width - petWindowSize.width * ratio) / 2)),
    y: saturate32(Math.round(height - (petWindowSize.height + bottomMarginPx) * ratio)),
  };
}

/**
 * Moves the window to its saved or default place. A refused move is ignored.
 * A saved value that is no place is reported with `report`, removed, and the
 * default place taken instead. A failing monitor query rejects, so that the
 * caller can stop there.
 */
export async function placePetWindow(
  shell: PetWindowShell,
  report: (text: string, error: unknown) => void = () => {},
): Promise<void> {
  const saved = readSavedPlace();
  if (saved.kind === 'place') {
    await shell.invoke('move_pet_window', { x: saved.x, y: saved.y }).catch(() => {});
    return;
  }
  if (saved.kind === 'garbage') {
    report(savedPlaceIgnoredText, saved.why);
    forgetPetPosition();
  }
  const ratio = shell.devicePixelRatio();
  const monitor = await shell.currentMonitor();
  if (!monitor) return;
  const place = defaultPetPosition(monitor.size.width, monitor.size.height, ratio);
  await shell.invoke('move_pet_window', place).catch(() => {});
}

/** Keeps the place the native side announced with `petPlacedEvent`; a payload that is no place is passed over. */
export function keepAnnouncedPlace(payload: unknown): void {
  const place = placeOf(payload);
  if (typeof place !== 'string') savePetPosition(place.x, place.y);
}
