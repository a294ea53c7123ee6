// The jellyfish leans after the pointer's horizontal movement and swings its arms
// harder after vertical movement; both settle back when the pointer rests.

export interface PointerResponse {
  /** Pointer position in CSS pixels relative to the canvas's top-left corner. */
  x: number;
  y: number;
  /** Position seen at the last drawn frame. */
  prevX: number;
  prevY: number;
  /** Smoothed velocity in CSS pixels per drawn frame. */
  vx: number;
  vy: number;
  /** Body tilt in radians; positive leans the top to the right. */
  tilt: number;
  /** Added to the activity's base sway. */
  swayBoost: number;
}

/** The pointer's rest position: the centre of the 150 × 184 canvas. */
export const pointerRest = Object.freeze({ x: 75, y: 92 });

const keepWeight = 0.72;
const newWeight = 0.28;
const tiltGain = 0.048;
const tiltLimit = 0.3;
const tiltRate = 0.16;
const boostGain = 0.12;
const boostLimit = 1.6;
const boostRate = 0.14;

export function createPointerResponse(): PointerResponse {
  return { x: pointerRest.x, y: pointerRest.y, prevX: pointerRest.x, prevY: pointerRest.y, vx: 0, vy: 0, tilt: 0, swayBoost: 0 };
}

function clamp(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}

/** One step per drawn frame, before drawing. */
export function stepPointerResponse(state: PointerResponse): void {
  const dx = state.x - state.prevX;
  const dy = state.y - state.prevY;
  state.prevX = state.x;
  state.prevY = state.y;
  state.vx = keepWeight * state.vx + newWeight * dx;
  state.vy = keepWeight * state.vy + newWeight * dy;
  const tiltTarget = clamp(state.vx * tiltGain, -tiltLimit, tiltLimit);
  state.tilt += (tiltTarget - state.tilt) * tiltRate;
  const boostTarget = clamp(Math.abs(state.vy) * boostGain, 0, boostLimit);
  state.swayBoost += (boostTarget - state.swayBoost) * boostRate;
}
