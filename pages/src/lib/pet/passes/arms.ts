// The arms: six cubic segments per arm whose swing and curl grow toward the tip,
// stroked twice (a glowing outer stroke and a pale core).
import { rgba, white, type Palette } from '../palette';
import type { TentacleSpec } from './armSpecs';
import type { DrawContext } from './context';

export type ArmStyle = 'oral' | 'tentacle';

const segments = 6;

const styles = Object.freeze({
  oral: Object.freeze({ widthAdd: 0.9, shadowBlur: 4, coreAlpha: 0.7, coreWidth: 0.52 }),
  tentacle: Object.freeze({ widthAdd: 0.7, shadowBlur: 3, coreAlpha: 0.54, coreWidth: 0.36 }),
});

/** Builds the arm's path on the context and returns its last point. */
function traceArm(ctx: DrawContext, t: number, f: number, arm: TentacleSpec, y0: number): { x: number; y: number } {
  let px = arm.anchorX;
  let py = y0;
  ctx.beginPath();
  ctx.moveTo(px, py);
  for (let z = 1; z <= segments; z++) {
    const q = z / segments;
    const ey = y0 + arm.length * q;
    // Swing and curl are measured from the anchor, not added up along the arm.
    const s = Math.sin(1.15 * t + arm.phase + 2.6 * q) * arm.sway * f * (0.4 + 0.95 * q);
    const c = Math.cos(0.9 * t + 0.8 * arm.phase + 3.2 * q) * arm.curl * f * q;
    const ex = arm.anchorX + s + c;
    const m = py + (ey - py) * 0.56;
    ctx.bezierCurveTo(px + 0.22 * s, m - 7, ex - 0.22 * s, m + 4, ex, ey);
    px = ex;
    py = ey;
  }
  return { x: px, y: py };
}

export function drawArms(
  ctx: DrawContext,
  t: number,
  palette: Palette,
  swayFactor: number,
  arms: readonly TentacleSpec[],
  startY: number,
  baseAlpha: number,
  style: ArmStyle,
): void {
  const look = styles[style];
  const color = style === 'oral' ? palette.oral : palette.tentacle;
  for (const arm of arms) {
    // The path is not part of the saved drawing state, so both strokes share it.
    const tip = traceArm(ctx, t, swayFactor, arm, startY);

    ctx.save();
    const gradient = ctx.createLinearGradient(arm.anchorX, startY, tip.x, tip.y);
    gradient.addColorStop(0, rgba(color, 1.45 * baseAlpha));
    gradient.addColorStop(0.55, rgba(color, baseAlpha));
    gradient.addColorStop(1, rgba(color, 0.18 * baseAlpha));
    ctx.strokeStyle = gradient;
    ctx.lineWidth = arm.thickness + look.widthAdd;
    ctx.lineCap = 'round';
    ctx.shadowColor = rgba(palette.glow, 0.7 * baseAlpha);
    ctx.shadowBlur = look.shadowBlur;
    ctx.stroke();
    ctx.restore();

    ctx.save();
    ctx.strokeStyle = rgba(white, look.coreAlpha * baseAlpha);
    ctx.lineWidth = Math.max(0.9, arm.thickness * look.coreWidth);
    ctx.lineCap = 'round';
    ctx.stroke();
    ctx.restore();
  }
}
