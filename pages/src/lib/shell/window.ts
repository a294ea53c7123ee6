// The calling page's own window, as the shell reports it. Positions and sizes
// are physical screen pixels.
import { invoke } from '$lib/ipc/invoke';
import { listen, type UnlistenFn } from '$lib/shell/event';

export interface PhysicalPosition {
  x: number;
  y: number;
}

export interface PhysicalSize {
  width: number;
  height: number;
}

export interface Monitor {
  name: string | null;
  position: PhysicalPosition;
  size: PhysicalSize;
  workArea: { position: PhysicalPosition; size: PhysicalSize };
  scaleFactor: number;
}

export interface WindowMoved {
  label: string;
  x: number;
  y: number;
}

export const currentMonitor = () => invoke<Monitor | null>('window:current_monitor');
export const primaryMonitor = () => invoke<Monitor | null>('window:primary_monitor');
export const outerPosition = () => invoke<PhysicalPosition>('window:outer_position');
export const outerSize = () => invoke<PhysicalSize>('window:outer_size');
export const innerPosition = () => invoke<PhysicalPosition>('window:inner_position');
export const innerSize = () => invoke<PhysicalSize>('window:inner_size');
export const scaleFactor = () => invoke<number>('window:scale_factor');
export const show = () => invoke<null>('window:show');
export const hide = () => invoke<null>('window:hide');
// Hands the pointer to the window manager, which moves the window until the
// button is released.
export const startDragging = () => invoke<null>('window:start_dragging');
export const toggleMaximize = () => invoke<null>('window:internal_toggle_maximize');
export const setBackgroundColor = (color: [number, number, number, number]) =>
  invoke<null>('window:set_background_color', { color });

// Every move of every window.
export function onWindowMoved(handler: (moved: WindowMoved) => void): Promise<UnlistenFn> {
  return listen<WindowMoved>('shell:window-moved', (e) => handler(e.payload));
}
