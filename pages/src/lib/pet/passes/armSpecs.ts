// The shapes of the jellyfish's arms: the long thin tentacles and the four
// thick oral arms under the bell, each with its own phase so they never move in step.

export interface TentacleSpec {
  /** x of the arm's root in body coordinates. */
  anchorX: number;
  /** Vertical extent. */
  length: number;
  /** Amplitude of the side swing. */
  sway: number;
  /** Amplitude of the curl. */
  curl: number;
  /** Base line width. */
  thickness: number;
  /** Own phase, radians. */
  phase: number;
}

const arm = (anchorX: number, length: number, sway: number, curl: number, thickness: number, phase: number) =>
  Object.freeze({ anchorX, length, sway, curl, thickness, phase });

export const tentacles: readonly TentacleSpec[] = Object.freeze([
  arm(-42, 88, 7.4, 3.9, 2.7, 0.2),
  arm(-29, 96, 8.9, 4.8, 2.3, 0.8),
  arm(-16, 86, 7.1, 3.5, 2.1, 1.5),
  arm(-2, 92, 8, 4, 2.2, 2.2),
  arm(12, 85, 7.3, 3.7, 2, 3),
  arm(25, 98, 9.2, 4.9, 2.2, 3.8),
  arm(38, 90, 8.1, 4.1, 2.1, 4.5),
]);

export const oralArms: readonly TentacleSpec[] = Object.freeze([
  arm(-18, 54, 6.5, 4.8, 7.5, 0.4),
  arm(-5, 50, 5.8, 4.2, 7, 1.3),
  arm(10, 58, 6.2, 4.6, 7.8, 2.2),
  arm(22, 52, 5.6, 4, 6.9, 3.1),
]);

/** Where each set hangs from and how strongly it is drawn. */
export const oralArmLayer = Object.freeze({ startY: 12, alpha: 0.48, style: 'oral' as const });
export const tentacleLayer = Object.freeze({ startY: 16, alpha: 0.32, style: 'tentacle' as const });
