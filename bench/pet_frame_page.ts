// The part of the frame benchmark that runs inside the browser page.
import { drawFrame, type FrameContext } from '../pages/src/lib/pet/drawFrame';

export interface Figures {
  /** Mean script time of one frame on a real canvas, frames back to back. */
  tightUs: number;
  /** Mean script time of one frame, one frame per animation frame as the component draws. */
  pacedUs: number;
  /** The frame code alone, against a context that draws nothing. */
  codeOnlyUs: number;
  /** Script time plus the engine's painting, forced by reading a pixel after each frame. */
  paintedUs: number;
}

const warmup = 500;

function frames(ctx: FrameContext, particles: boolean, ratio: number): (stamp?: number) => void {
  let t = 0;
  return (stamp) => {
    t = stamp === undefined ? t + 1 / 48 : stamp / 1000;
    drawFrame(ctx, { t, activity: 'talk', mood: 'happy', accentColor: '#a7f4cf', particles, ratio, tilt: 0.1, swayBoost: 0.3 });
  };
}

function timeLoop(frame: () => void, count: number, after?: () => void): number {
  for (let i = 0; i < warmup; i++) frame();
  const start = performance.now();
  for (let i = 0; i < count; i++) {
    frame();
    after?.();
  }
  return ((performance.now() - start) * 1000) / count;
}

function silentContext(): FrameContext {
  const noop = () => {};
  const gradient = { addColorStop: noop };
  return {
    save: noop,
    restore: noop,
    beginPath: noop,
    closePath: noop,
    moveTo: noop,
    bezierCurveTo: noop,
    quadraticCurveTo: noop,
    arc: noop,
    ellipse: noop,
    fill: noop,
    stroke: noop,
    setTransform: noop,
    clearRect: noop,
    translate: noop,
    rotate: noop,
    createLinearGradient: () => gradient,
    createRadialGradient: () => gradient,
    fillStyle: '',
    strokeStyle: '',
    lineWidth: 1,
    lineCap: 'butt',
    shadowColor: '',
    shadowBlur: 0,
  } as unknown as FrameContext;
}

function paced(frame: (stamp: number) => void, count: number): Promise<number> {
  let total = 0;
  let seen = 0;
  return new Promise((done) => {
    const step = (stamp: number) => {
      const start = performance.now();
      frame(stamp);
      if (seen >= 30) total += performance.now() - start;
      if (++seen < count + 30) requestAnimationFrame(step);
      else done((total * 1000) / count);
    };
    requestAnimationFrame(step);
  });
}

export async function measure(particles: boolean, ratio: number): Promise<Figures> {
  const canvas = document.createElement('canvas');
  document.body.append(canvas);
  canvas.width = Math.round(150 * ratio);
  canvas.height = Math.round(184 * ratio);
  const ctx = canvas.getContext('2d')! as unknown as FrameContext;
  const frame = frames(ctx, particles, ratio);
  const tightUs = timeLoop(frame, 4000);
  const paintedUs = timeLoop(frame, 300, () => (ctx as unknown as CanvasRenderingContext2D).getImageData(0, 0, 1, 1));
  const codeOnlyUs = timeLoop(frames(silentContext(), particles, ratio), 20000);
  const pacedUs = await paced(frame, 300);
  canvas.remove();
  return { tightUs, pacedUs, codeOnlyUs, paintedUs };
}
