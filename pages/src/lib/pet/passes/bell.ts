// The bell: a breathing, slightly lopsided dome with veins, an inner glow, a
// lower band, a rim line, a highlight and a fringe. Only the outline breathes.
import { rgba, white, type Palette } from '../palette';
import { fullTurn, type DrawContext } from './context';

function traceOutline(ctx: DrawContext, t: number, k: number): void {
  const w = 46 * k;
  const h = 48 * k;
  const r = 4 + 0.8 * Math.sin(1.3 * t);
  const low = 13 + 2.2 * Math.sin(1.9 * t + 0.6);
  // The halves differ a little on purpose, so the bell never looks mirrored.
  ctx.beginPath();
  ctx.moveTo(-w, r);
  ctx.bezierCurveTo(-1.08 * w, -0.38 * h, -0.46 * w, -1.02 * h, 0, -0.96 * h);
  ctx.bezierCurveTo(0.56 * w, -1.08 * h, 1.08 * w, -0.42 * h, w, r);
  ctx.bezierCurveTo(0.72 * w, low, -0.68 * w, low + 1.5, -w, r);
  ctx.closePath();
}

function fillBody(ctx: DrawContext, palette: Palette): void {
  ctx.save();
  const gradient = ctx.createRadialGradient(-10, -24, 6, 0, -2, 72);
  gradient.addColorStop(0, rgba(white, 0.88));
  gradient.addColorStop(0.18, rgba(palette.core, 0.62));
  gradient.addColorStop(0.52, rgba(palette.shell, 0.44));
  gradient.addColorStop(0.82, rgba(palette.deep, 0.18));
  gradient.addColorStop(1, rgba(palette.deep, 0.06));
  ctx.fillStyle = gradient;
  ctx.shadowColor = rgba(palette.glow, 0.18);
  ctx.shadowBlur = 10;
  ctx.fill();
  ctx.restore();
}

function strokeOutline(ctx: DrawContext, style: string, width: number): void {
  ctx.save();
  ctx.strokeStyle = style;
  ctx.lineWidth = width;
  ctx.stroke();
  ctx.restore();
}

function drawVeins(ctx: DrawContext, palette: Palette): void {
  ctx.save();
  ctx.strokeStyle = rgba(palette.vein, 0.42);
  ctx.lineWidth = 1.2;
  for (let i = -4; i <= 4; i++) {
    const x = 9 * i;
    ctx.beginPath();
    ctx.moveTo(0.88 * x, 10.5);
    ctx.quadraticCurveTo(0.18 * x, -9, 0.07 * x, -34);
    ctx.stroke();
  }
  ctx.restore();
}

function drawInnerGlow(ctx: DrawContext, palette: Palette): void {
  ctx.save();
  const gradient = ctx.createRadialGradient(0, 8, 2, 0, 14, 32);
  gradient.addColorStop(0, rgba(white, 0.46));
  gradient.addColorStop(0.55, rgba(palette.core, 0.28));
  gradient.addColorStop(1, rgba(palette.deep, 0));
  ctx.fillStyle = gradient;
  ctx.beginPath();
  ctx.ellipse(0, 12, 20, 11, 0, 0, fullTurn);
  ctx.fill();
  ctx.restore();
}

function drawLowerBand(ctx: DrawContext, palette: Palette): void {
  ctx.save();
  const gradient = ctx.createLinearGradient(0, 4, 0, 26);
  gradient.addColorStop(0, rgba(white, 0.3));
  gradient.addColorStop(0.6, rgba(palette.shell, 0.12));
  gradient.addColorStop(1, rgba(palette.shell, 0));
  ctx.fillStyle = gradient;
  ctx.beginPath();
  ctx.ellipse(0, 11, 34, 10, 0, 0, fullTurn);
  ctx.fill();
  ctx.restore();
}

function drawRimLine(ctx: DrawContext): void {
  ctx.save();
  ctx.strokeStyle = rgba(white, 0.32);
  ctx.lineWidth = 1;
  ctx.beginPath();
  // With y pointing down, clockwise from 0.1π to 0.9π is the lower part.
  ctx.ellipse(0, 6, 36, 8.5, 0, 0.1 * Math.PI, 0.9 * Math.PI, false);
  ctx.stroke();
  ctx.restore();
}

function drawHighlight(ctx: DrawContext): void {
  ctx.save();
  ctx.fillStyle = rgba(white, 0.12);
  ctx.beginPath();
  ctx.ellipse(-11, -25, 17, 7, -0.38, 0, fullTurn);
  ctx.fill();
  ctx.restore();
}

function drawFringe(ctx: DrawContext, t: number, palette: Palette): void {
  ctx.save();
  ctx.strokeStyle = rgba(palette.vein, 0.58);
  ctx.lineWidth = 1.1;
  ctx.lineCap = 'round';
  for (let i = -4; i <= 4; i++) {
    const x = 9.2 * i;
    const d = 2.6 + 1.3 * Math.cos(1.8 * t + 0.9 * i);
    ctx.beginPath();
    ctx.moveTo(x, 12.5);
    ctx.quadraticCurveTo(x + 1.4, 16 + d, x + 0.2, 18.8 + d);
    ctx.stroke();
  }
  ctx.restore();
}

export function drawBell(ctx: DrawContext, t: number, k: number, palette: Palette): void {
  traceOutline(ctx, t, k);
  fillBody(ctx, palette);
  strokeOutline(ctx, rgba(palette.outline, 0.42), 2.8);
  strokeOutline(ctx, rgba(palette.rim, 0.9), 1.6);
  drawVeins(ctx, palette);
  drawInnerGlow(ctx, palette);
  drawLowerBand(ctx, palette);
  drawRimLine(ctx);
  drawHighlight(ctx);
  drawFringe(ctx, t, palette);
}
