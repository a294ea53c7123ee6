// How often the jellyfish is drawn. The desktop program's web view on Windows
// gets a lighter load: fewer frames and no particles.

export const windowsFrameIntervalMs = 1000 / 24;
export const defaultFrameIntervalMs = 1000 / 48;

export function isWindowsAgent(userAgent: string | undefined): boolean {
  return typeof userAgent === 'string' && userAgent.toLowerCase().includes('windows');
}

export function frameIntervalMs(userAgent: string | undefined): number {
  return isWindowsAgent(userAgent) ? windowsFrameIntervalMs : defaultFrameIntervalMs;
}

/** Particles are drawn when asked for, except on Windows. */
export function particlesDrawn(userAgent: string | undefined, ambientParticles: boolean): boolean {
  return ambientParticles && !isWindowsAgent(userAgent);
}

/**
 * Whether a display callback at `stamp` draws: the first one always does (a last
 * stamp of 0 means none yet), later ones once a whole interval has passed.
 */
export function isFrameDue(stamp: number, lastDrawn: number, intervalMs: number): boolean {
  return lastDrawn === 0 || stamp - lastDrawn >= intervalMs;
}
