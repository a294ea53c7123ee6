// The glow of a thin stroke, drawn the cheap way. In WebKit a canvas shadow
// whose blur is under 4 leaves the engine's fast blur and costs about ten times
// as much; the tentacles' glow (blur 3) alone took most of a frame. The same
// Gaussian can be had on the fast path: draw the shadow alone with blur 4 into
// a small layer scaled up by about 4/blur, where blur 4 spans as many canvas
// pixels as the small blur does at scale 1, and draw that layer scaled back
// down under the stroke. The layer is made per stroke, so each glow still lies
// beneath its own stroke and above the strokes before it.
//
// The fast blur approximates the Gaussian with boxes and spreads a little
// wider than blur / 2 (2.1 pixels for blur 4 in WebKit, against 1.45 for blur
// 3), so the scale is not taken as 4/blur but measured once in the engine at
// hand: both blurs cast by a thin line, and the ratio of their spreads.
import type { DrawContext } from './context';

/** The smallest shadow blur that the engine blurs on its fast path. */
export const fastShadowBlur = 4;

export type LayerContext = DrawContext &
  Pick<
    CanvasRenderingContext2D,
    'setTransform' | 'clearRect' | 'fillRect' | 'getImageData' | 'shadowOffsetX' | 'shadowOffsetY'
  >;

export interface LayerCanvas {
  width: number;
  height: number;
  getContext(kind: '2d'): LayerContext | null;
}

/** The canvas the glow lies on: a context that can report its transform and draw an image in device pixels. */
export type GlowTarget = Pick<CanvasRenderingContext2D, 'save' | 'restore' | 'getTransform' | 'setTransform'> & {
  drawImage(image: LayerCanvas, sx: number, sy: number, sw: number, sh: number, dx: number, dy: number, dw: number, dh: number): void;
};

/** A box in the coordinates of the current transform. */
export interface Box {
  minX: number;
  minY: number;
  maxX: number;
  maxY: number;
}

export interface SoftGlow {
  /**
   * Draws on the target the shadow alone that `stroke` would cast with this
   * colour and blur, where `box` holds everything `stroke` draws. `stroke` builds
   * its path and strokes it on the context it is given, leaving the shadow as it
   * finds it. Answers false, having drawn nothing, where no layer can be had.
   */
  beneath(box: Box, color: string, blur: number, stroke: (layer: DrawContext) => void): boolean;
}

// The shadow reaches about three sigmas (blur / 2 each) past the shape; the
// layer takes four, and a pixel for the rounding.
const reach = (blur: number) => 2 * blur + 1;

const probeWidth = 64;

/**
 * The spread (standard deviation, in pixels) of the shadow that `blur` casts
 * on `ctx`, measured across a line one pixel wide; null where nothing shows.
 */
function measuredSpread(ctx: LayerContext, blur: number): number | null {
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, probeWidth, 1);
  // The line itself lies left of the layer; its shadow crosses row 0.
  ctx.setTransform(1, 0, 0, 1, -2 * probeWidth, 0);
  ctx.shadowOffsetX = 2 * probeWidth;
  ctx.shadowOffsetY = 0;
  ctx.shadowBlur = blur;
  ctx.shadowColor = 'rgba(0, 0, 0, 1)';
  ctx.fillStyle = 'rgba(0, 0, 0, 1)';
  ctx.fillRect(probeWidth / 2, -4 * probeWidth, 1, 8 * probeWidth);
  ctx.restore();
  const row = ctx.getImageData(0, 0, probeWidth, 1).data;
  let mass = 0;
  let first = 0;
  let second = 0;
  for (let x = 0; x < probeWidth; x++) {
    const a = row[4 * x + 3];
    mass += a;
    first += a * x;
    second += a * x * x;
  }
  if (mass <= 0) return null;
  const mean = first / mass;
  // Less the spread of the one-pixel line itself.
  const variance = second / mass - mean * mean - 1 / 12;
  return variance > 0 ? Math.sqrt(variance) : null;
}

/** The layer's scale for `blur`: the ratio of the two measured spreads, or 4/blur where they cannot be had. */
function layerScale(ctx: LayerContext, blur: number, layerBlur: number): number {
  const nominal = layerBlur / blur;
  const wide = measuredSpread(ctx, layerBlur);
  const small = measuredSpread(ctx, blur);
  if (wide === null || small === null) return nominal;
  const measured = wide / small;
  // A measure far from the nominal scale is a fault of the measure, not of the blur.
  return measured > nominal * 0.8 && measured < nominal * 1.25 ? measured : nominal;
}

export function createSoftGlow(target: GlowTarget, makeLayer: () => LayerCanvas | null): SoftGlow {
  const layerBlur = fastShadowBlur;
  let layer: LayerCanvas | null | undefined;
  let lctx: LayerContext | null = null;
  const scales = new Map<number, number>();

  function layerContext(): LayerContext | null {
    if (layer === undefined) {
      layer = makeLayer();
      lctx = layer?.getContext('2d') ?? null;
      if (layer && lctx && (layer.width < probeWidth || layer.height < 1)) {
        layer.width = Math.max(layer.width, probeWidth);
        layer.height = Math.max(layer.height, 1);
      }
    }
    return layer && lctx ? lctx : null;
  }

  function scaleFor(ctx: LayerContext, blur: number): number {
    let scale = scales.get(blur);
    if (scale === undefined) {
      scale = layerScale(ctx, blur, layerBlur);
      scales.set(blur, scale);
    }
    return scale;
  }

  function layerOfSize(width: number, height: number): LayerContext | null {
    if (!layer || !lctx) return null;
    // Growing only: resizing a canvas reallocates it, and the layer is cleared
    // where it is used anyway.
    if (layer.width < width || layer.height < height) {
      layer.width = Math.max(layer.width, width);
      layer.height = Math.max(layer.height, height);
    }
    return lctx;
  }

  return {
    beneath(box, color, blur, stroke) {
      const probe = layerContext();
      if (!probe) return false;
      const scale = scaleFor(probe, blur);
      const m = target.getTransform();
      // The box's corners in device pixels, widened by the shadow's reach.
      const xs: number[] = [];
      const ys: number[] = [];
      for (const [x, y] of [
        [box.minX, box.minY],
        [box.maxX, box.minY],
        [box.minX, box.maxY],
        [box.maxX, box.maxY],
      ]) {
        xs.push(m.a * x + m.c * y + m.e);
        ys.push(m.b * x + m.d * y + m.f);
      }
      const margin = reach(blur);
      const left = Math.floor(Math.min(...xs)) - margin;
      const top = Math.floor(Math.min(...ys)) - margin;
      const width = Math.ceil(Math.max(...xs)) + margin - left;
      const height = Math.ceil(Math.max(...ys)) + margin - top;
      const lw = Math.ceil(width * scale);
      const lh = Math.ceil(height * scale);
      const ctx = layerOfSize(lw, lh);
      if (!ctx) return false;

      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, lw, lh);
      ctx.save();
      // The stroke itself goes one layer width to the left, out of the layer;
      // its shadow, offset by as much in device pixels, lands where the stroke
      // would have been.
      const away = lw + 2 * margin * scale;
      ctx.setTransform(scale * m.a, scale * m.b, scale * m.c, scale * m.d, scale * (m.e - left) - away, scale * (m.f - top));
      ctx.shadowOffsetX = away;
      ctx.shadowOffsetY = 0;
      ctx.shadowBlur = layerBlur;
      ctx.shadowColor = color;
      stroke(ctx);
      ctx.restore();

      target.save();
      target.setTransform(1, 0, 0, 1, 0, 0);
      target.drawImage(layer!, 0, 0, lw, lh, left, top, lw / scale, lh / scale);
      target.restore();
      return true;
    },
  };
}
