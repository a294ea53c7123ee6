// The soft glow behind the body, in body coordinates.
import { rgba, type Palette } from '../palette';
import { fullTurn, type DrawContext } from './context';

export function drawGlow(ctx: DrawContext, palette: Palette): void {
  ctx.save();
  const gradient = ctx.createRadialGradient(0, 2, 4, 0, 8, 68);
  gradient.addColorStop(0, rgba(palette.glow, 0.34));
  gradient.addColorStop(0.4, rgba(palette.glow, 0.18));
  gradient.addColorStop(0.78, rgba(palette.glow, 0.05));
  gradient.addColorStop(1, rgba(palette.glow, 0));
  ctx.fillStyle = gradient;
  ctx.beginPath();
  ctx.ellipse(0, 10, 54, 70, 0, 0, fullTurn);
  ctx.fill();
  ctx.restore();
}
