// The arms: six cubic segments per arm whose swing and curl grow toward the tip,
// stroked twice (a glowing outer stroke and a pale core).
import { rgba, white, type Palette } from '../palette';
import type { TentacleSpec } from './armSpecs';
import type { DrawContext } from './context';
import { fastShadowBlur, type Box, type SoftGlow } from './softGlow';

export type ArmStyle = 'oral' | 'tentacle';

const segments = 6;

const styles = Object.freeze({
  oral: Object.freeze({ widthAdd: 0.9, shadowBlur: 4, coreAlpha: 0.7, coreWidth: 0.52 }),
  tentacle: Object.freeze({ widthAdd: 0.7, shadowBlur: 3, coreAlpha: 0.54, coreWidth: 0.36 }),
});

interface Traced {
  tip: { x: number; y: number };
  /** Holds the path with its control points, so the curves too. */
  box: Box;
}

/** Builds the arm's path on the context and returns its last point and its bounds. */
function traceArm(ctx: DrawContext, t: number, f: number, arm: TentacleSpec, y0: number): Traced {
  let px = arm.anchorX;
  let py = y0;
  const box = { minX: px, minY: py, maxX: px, maxY: py };
  const take = (x: number, y: number) => {
    box.minX = Math.min(box.minX, x);
    box.maxX = Math.max(box.maxX, x);
    box.minY = Math.min(box.minY, y);
    box.maxY = Math.max(box.maxY, y);
  };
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
    take(px + 0.22 * s, m - 7);
    take(ex - 0.22 * s, m + 4);
    take(ex, ey);
    px = ex;
    py = ey;
  }
  return { tip: { x: px, y: py }, box };
}

/**
 * Draws the arms in order, each as its glowing outer stroke and then its core.
 * With `glow`, a shadow blur under the engine's fast blur is drawn through it
 * (the same Gaussian beneath the same stroke); without, every shadow is the
 * canvas's own.
 */
export function drawArms(
  ctx: DrawContext,
  t: number,
  palette: Palette,
  swayFactor: number,
  arms: readonly TentacleSpec[],
  startY: number,
  baseAlpha: number,
  style: ArmStyle,
  glow?: SoftGlow,
): void {
  const look = styles[style];
  const color = style === 'oral' ? palette.oral : palette.tentacle;
  const shadowColor = rgba(palette.glow, 0.7 * baseAlpha);
  const lineWidth = (arm: TentacleSpec) => arm.thickness + look.widthAdd;

  // The outer stroke of the path on `target`: with the arm's shadow, or with
  // whatever shadow `target` has set.
  const outerStroke = (target: DrawContext, arm: TentacleSpec, tip: { x: number; y: number }, shadow: boolean) => {
    target.save();
    const gradient = target.createLinearGradient(arm.anchorX, startY, tip.x, tip.y);
    gradient.addColorStop(0, rgba(color, 1.45 * baseAlpha));
    gradient.addColorStop(0.55, rgba(color, baseAlpha));
    gradient.addColorStop(1, rgba(color, 0.18 * baseAlpha));
    target.strokeStyle = gradient;
    target.lineWidth = lineWidth(arm);
    target.lineCap = 'round';
    if (shadow) {
      target.shadowColor = shadowColor;
      target.shadowBlur = look.shadowBlur;
    }
    target.stroke();
    target.restore();
  };

  for (const arm of arms) {
    // The path is not part of the saved drawing state, so both strokes share it.
    const { tip, box } = traceArm(ctx, t, swayFactor, arm, startY);

    const half = lineWidth(arm) / 2;
    const soft =
      glow !== undefined &&
      look.shadowBlur < fastShadowBlur &&
      glow.beneath(
        { minX: box.minX - half, minY: box.minY - half, maxX: box.maxX + half, maxY: box.maxY + half },
        shadowColor,
        look.shadowBlur,
        (layer) => {
          traceArm(layer, t, swayFactor, arm, startY);
          outerStroke(layer, arm, tip, false);
        },
      );

    outerStroke(ctx, arm, tip, !soft);

    ctx.save();
    ctx.strokeStyle = rgba(white, look.coreAlpha * baseAlpha);
    ctx.lineWidth = Math.max(0.9, arm.thickness * look.coreWidth);
    ctx.lineCap = 'round';
    ctx.stroke();
    ctx.restore();
  }
}
