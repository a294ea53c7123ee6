// Floating particles around the pet, in canvas pixels; they do not follow the body.
import { rgba, type Palette } from '../palette';
import { fullTurn, type DrawContext } from './context';

export interface ParticleSpec {
  x: number;
  y: number;
  radius: number;
  alpha: number;
  speed: number;
  driftX: number;
  driftY: number;
  phase: number;
}

const p = (x: number, y: number, radius: number, alpha: number, speed: number, driftX: number, driftY: number, phase: number) =>
  Object.freeze({ x, y, radius, alpha, speed, driftX, driftY, phase });

export const particleTable: readonly ParticleSpec[] = Object.freeze([
  p(18, 20, 1.1, 0.4, 0.38, 3.2, 8.4, 0.2),
  p(32, 56, 1.4, 0.32, 0.52, 2.4, 5.4, 1),
  p(20, 116, 1, 0.24, 0.44, 3.8, 8.6, 1.8),
  p(48, 146, 1.3, 0.28, 0.36, 2.6, 6, 3.2),
  p(72, 16, 1.2, 0.26, 0.48, 3.1, 8, 0.9),
  p(86, 40, 0.9, 0.22, 0.56, 2, 4.8, 2.7),
  p(106, 76, 1.5, 0.34, 0.42, 3.4, 7.4, 4),
  p(124, 26, 1.2, 0.3, 0.47, 3, 6.2, 4.8),
  p(128, 132, 1, 0.26, 0.39, 2.6, 7, 2.4),
  p(94, 160, 1.4, 0.29, 0.34, 2.8, 5.8, 5.2),
]);

export function drawParticles(ctx: DrawContext, t: number, palette: Palette): void {
  for (const particle of particleTable) {
    const x = particle.x + particle.driftX * Math.sin(particle.speed * t + particle.phase);
    const y = particle.y + particle.driftY * Math.cos(0.75 * particle.speed * t + particle.phase);
    const twinkle = Math.sin(0.9 * t + particle.phase);
    const a = particle.alpha * (0.55 + 0.45 * twinkle * twinkle);
    ctx.save();
    ctx.fillStyle = rgba(palette.spark, a);
    ctx.shadowColor = rgba(palette.spark, 0.7 * a);
    ctx.shadowBlur = 5;
    ctx.beginPath();
    ctx.arc(x, y, particle.radius, 0, fullTurn);
    ctx.fill();
    ctx.restore();
  }
}
