// One frame of the jellyfish: the palette and the four passes in their layering order.
import { bodyAnchor, bodyOffset, motionProfile, pulseScale } from './motion';
import { derivePalette } from './palette';
import { oralArmLayer, oralArms, tentacleLayer, tentacles } from './passes/armSpecs';
import { drawArms } from './passes/arms';
import { drawBell } from './passes/bell';
import type { DrawContext } from './passes/context';
import { drawGlow } from './passes/glow';
import { drawParticles } from './passes/particles';
import type { GlowTarget, SoftGlow } from './passes/softGlow';
import { petCanvasSize } from './petPackage';

export type FrameContext = DrawContext &
  GlowTarget &
  Pick<CanvasRenderingContext2D, 'setTransform' | 'clearRect' | 'translate' | 'rotate'>;

export interface FrameInput {
  /** Seconds on the document's clock; the motion depends on nothing else. */
  t: number;
  activity: unknown;
  mood: unknown;
  accentColor: unknown;
  particles: boolean;
  /** Device pixel ratio of the backing store. */
  ratio: number;
  tilt: number;
  swayBoost: number;
  /** Draws the small-blur glows on the engine's fast path; without it every shadow is the canvas's own. */
  glow?: SoftGlow;
}

export function drawFrame(ctx: FrameContext, input: FrameInput): void {
  const { t } = input;
  const profile = motionProfile(input.activity);
  const palette = derivePalette(input.accentColor, input.mood);

  ctx.setTransform(input.ratio, 0, 0, input.ratio, 0, 0);
  ctx.clearRect(0, 0, petCanvasSize.width, petCanvasSize.height);

  if (input.particles) drawParticles(ctx, t, palette);

  const offset = bodyOffset(input.activity, t);
  const k = pulseScale(input.activity, t);
  ctx.save();
  ctx.translate(bodyAnchor.x + offset.x, bodyAnchor.y + offset.y);
  ctx.rotate(input.tilt);
  const f = profile.sway + input.swayBoost;
  drawGlow(ctx, palette);
  drawArms(ctx, t, palette, f, oralArms, oralArmLayer.startY, oralArmLayer.alpha, oralArmLayer.style, input.glow);
  drawArms(ctx, t, palette, f, tentacles, tentacleLayer.startY, tentacleLayer.alpha, tentacleLayer.style, input.glow);
  drawBell(ctx, t, k, palette);
  ctx.restore();
}
