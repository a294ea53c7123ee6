// Runs inside the pet page of the app: draws jellyfish frames at fixed times
// twice, once with every shadow the canvas's own and once with the small-blur
// glow on the engine's fast path, and says how far the two sets of pixels lie
// apart. The first is the look as it is defined; the second is what the pet
// window draws.
import { drawFrame, type FrameContext, type FrameInput } from '../../../pages/src/lib/pet/drawFrame';
import { createSoftGlow, type LayerCanvas, type SoftGlow } from '../../../pages/src/lib/pet/passes/softGlow';

export interface FrameCase {
  t: number;
  activity: string;
  mood: string;
  accentColor: string;
  tilt: number;
  swayBoost: number;
}

export interface Difference {
  /** The largest difference of any channel of any pixel, in levels of 255. */
  max: number;
  /** The largest difference of the alpha channel alone. */
  maxAlpha: number;
  /** The mean difference over every channel of every pixel of every frame. */
  mean: number;
  /** The same mean over the pixels that either frame draws. */
  meanDrawn: number;
  frames: number;
}

export type GlowWay = 'direct' | 'fast' | 'none';

const newCanvas = (ratio: number) => {
  const canvas = document.createElement('canvas');
  canvas.width = Math.round(150 * ratio);
  canvas.height = Math.round(184 * ratio);
  return canvas;
};

const makeLayer = () => document.createElement('canvas') as unknown as LayerCanvas;

// A glow that draws nothing: the fault the comparison must see.
const noGlow: SoftGlow = { beneath: () => true };

export function painter(way: GlowWay, ratio: number) {
  const canvas = newCanvas(ratio);
  const ctx = canvas.getContext('2d')!;
  const frame = ctx as unknown as FrameContext;
  const glow = way === 'fast' ? createSoftGlow(frame, makeLayer) : way === 'none' ? noGlow : undefined;
  return {
    canvas,
    ctx,
    draw(c: FrameCase): void {
      const input: FrameInput = { ...c, particles: true, ratio, glow };
      drawFrame(frame, input);
    },
  };
}

/** Premultiplied channels, as the frame shows over black, and the alpha. */
function premultiplied(data: Uint8ClampedArray): Float64Array {
  const out = new Float64Array(data.length);
  for (let i = 0; i < data.length; i += 4) {
    const a = data[i + 3] / 255;
    out[i] = data[i] * a;
    out[i + 1] = data[i + 1] * a;
    out[i + 2] = data[i + 2] * a;
    out[i + 3] = data[i + 3];
  }
  return out;
}

export function compare(cases: FrameCase[], ratio: number, way: GlowWay): Difference {
  const reference = painter('direct', ratio);
  const other = painter(way, ratio);
  let max = 0;
  let maxAlpha = 0;
  let sum = 0;
  let count = 0;
  let drawnSum = 0;
  let drawnCount = 0;
  for (const c of cases) {
    reference.draw(c);
    other.draw(c);
    const { width, height } = reference.canvas;
    const a = reference.ctx.getImageData(0, 0, width, height).data;
    const b = other.ctx.getImageData(0, 0, width, height).data;
    const pa = premultiplied(a);
    const pb = premultiplied(b);
    for (let i = 0; i < pa.length; i += 4) {
      let pixel = 0;
      for (let j = 0; j < 4; j++) {
        const d = Math.abs(pa[i + j] - pb[i + j]);
        max = Math.max(max, d);
        if (j === 3) maxAlpha = Math.max(maxAlpha, d);
        pixel += d;
      }
      sum += pixel;
      count += 4;
      if (a[i + 3] > 0 || b[i + 3] > 0) {
        drawnSum += pixel;
        drawnCount += 4;
      }
    }
  }
  return { max, maxAlpha, mean: sum / count, meanDrawn: drawnCount ? drawnSum / drawnCount : 0, frames: cases.length };
}

/** Mean milliseconds of one frame drawn `way`, each frame's painting finished by reading a pixel back. */
export function frameTime(cases: FrameCase[], ratio: number, way: GlowWay, rounds: number): number {
  const p = painter(way, ratio);
  const once = () => {
    for (const c of cases) {
      p.draw(c);
      p.ctx.getImageData(0, 0, 1, 1);
    }
  };
  once();
  const start = performance.now();
  for (let i = 0; i < rounds; i++) once();
  return (performance.now() - start) / (rounds * cases.length);
}
