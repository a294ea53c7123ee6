// How the jellyfish moves for each activity: drift, breathing and the base arm swing.

export interface MotionProfile {
  /** Relative amplitude of the bell's breathing. */
  pulse: number;
  /** Angular speed of the breathing, rad/s. */
  pulseSpeed: number;
  /** Angular speed of the body's drift, rad/s. */
  floatSpeed: number;
  /** Base factor of the arms' swing and curl. */
  sway: number;
}

const profiles: Readonly<Record<string, Readonly<MotionProfile>>> = Object.freeze({
  idle: Object.freeze({ pulse: 0.08, pulseSpeed: 1.5, floatSpeed: 0.72, sway: 1 }),
  walk: Object.freeze({ pulse: 0.12, pulseSpeed: 2.1, floatSpeed: 1.16, sway: 1.24 }),
  think: Object.freeze({ pulse: 0.07, pulseSpeed: 1.1, floatSpeed: 0.58, sway: 0.92 }),
  talk: Object.freeze({ pulse: 0.1, pulseSpeed: 2.4, floatSpeed: 1.3, sway: 1.36 }),
});

/** The point about which the body drifts and tilts, in canvas pixels. */
export const bodyAnchor = Object.freeze({ x: 75, y: 68 });

/** Thinking holds the body this many pixels higher. */
const thinkLift = 3;

/** The profile of an activity; anything but the four exact names moves as idle. */
export function motionProfile(activity: unknown): Readonly<MotionProfile> {
  return typeof activity === 'string' && Object.hasOwn(profiles, activity) ? profiles[activity] : profiles.idle;
}

/** The body's drift from its anchor at time t (seconds). */
export function bodyOffset(activity: unknown, t: number): { x: number; y: number } {
  const p = motionProfile(activity);
  const x = 5.4 * Math.sin(1.2 * p.floatSpeed * t) + 2.4 * Math.sin(0.45 * t + 1.2);
  const y = 5.8 * Math.cos(0.92 * p.floatSpeed * t + 0.8) - (activity === 'think' ? thinkLift : 0);
  return { x, y };
}

/** The bell's breathing factor at time t; it scales only the bell's outline. */
export function pulseScale(activity: unknown, t: number): number {
  const p = motionProfile(activity);
  return 1 + p.pulse * Math.sin(p.pulseSpeed * t);
}
