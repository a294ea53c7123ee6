// The small-blur glow on the engine's fast path: what it draws into its layer
// and onto the canvas, and that the arms then cast no shadow of their own
// where it stands in for one.
import { describe, expect, it } from 'vitest';
import { derivePalette, rgba } from '$lib/pet/palette';
import { oralArms, tentacles } from '$lib/pet/passes/armSpecs';
import { drawArms } from '$lib/pet/passes/arms';
import type { DrawContext } from '$lib/pet/passes/context';
import { createSoftGlow, type Box, type GlowTarget, type LayerCanvas, type SoftGlow } from '$lib/pet/passes/softGlow';
import { RecordingContext } from './pet-support/recordingContext';

const palette = derivePalette('#c8f6ff', 'neutral');
const asCtx = (ctx: RecordingContext) => ctx as unknown as DrawContext;

class LayerContext extends RecordingContext {
  shadowOffsetX = 0;
  shadowOffsetY = 0;
  offsets: Array<[number, number]> = [];
  probes: number[] = [];
  private lastBlur = 0;
  /** The spread the fake's blur gives; by default nothing shows, as with no engine at all. */
  constructor(private readonly spread?: (blur: number) => number) {
    super();
  }
  override stroke(): void {
    super.stroke();
    this.offsets.push([this.shadowOffsetX, this.shadowOffsetY]);
  }
  fillRect(): void {
    this.lastBlur = this.shadowBlur;
    this.probes.push(this.shadowBlur);
  }
  /** A row across the probe's line: a Gaussian of the fake's spread around x = 32. */
  getImageData(_x: number, _y: number, width: number) {
    const data = new Uint8ClampedArray(width * 4);
    if (this.spread)
      for (let x = 0; x < width; x++)
        data[4 * x + 3] = Math.round(250 * Math.exp(-((x - 32) ** 2) / (2 * this.spread(this.lastBlur) ** 2)));
    return { data };
  }
}

class Target extends RecordingContext {
  images: number[][] = [];
  constructor(private readonly m: { a: number; b: number; c: number; d: number; e: number; f: number }) {
    super();
  }
  getTransform() {
    return this.m as DOMMatrix;
  }
  drawImage(_image: unknown, ...args: number[]): void {
    this.images.push(args);
  }
}

function layerHost(spread?: (blur: number) => number) {
  const ctx = new LayerContext(spread);
  const canvas = { width: 0, height: 0, getContext: () => ctx } as unknown as LayerCanvas;
  let made = 0;
  return { ctx, canvas, make: () => (made++, canvas), made: () => made };
}

/** A glow that only records what it was asked. */
function recordingGlow(answer = true) {
  const asked: Array<{ box: Box; color: string; blur: number; strokes: number }> = [];
  const glow: SoftGlow = {
    beneath(box, color, blur, stroke) {
      const layer = new RecordingContext();
      stroke(asCtx(layer));
      asked.push({ box, color, blur, strokes: layer.draws.length });
      return answer;
    },
  };
  return { glow, asked };
}

describe('drawArms with the soft glow', () => {
  it('hands each tentacle’s glow to it and strokes the tentacle without a shadow', () => {
    const ctx = new RecordingContext();
    const { glow, asked } = recordingGlow();
    drawArms(asCtx(ctx), 1.3, palette, 1.2, tentacles, 16, 0.32, 'tentacle', glow);
    expect(asked.map((a) => [a.color, a.blur, a.strokes])).toEqual(tentacles.map(() => [rgba(palette.glow, 0.7 * 0.32), 3, 1]));
    const outer = ctx.draws.filter((_, i) => i % 2 === 0);
    expect(outer).toHaveLength(7);
    for (const [i, d] of outer.entries()) {
      expect(d.state.shadowBlur, `tentacle ${i + 1}`).toBe(0);
      expect(d.state.lineWidth).toBeCloseTo(tentacles[i].thickness + 0.7, 12);
      // The box holds the whole stroke: every point of its path, widened by half the line.
      for (const op of d.path)
        for (let k = 0; k < op.args.length; k += 2) {
          expect(op.args[k]).toBeGreaterThanOrEqual(asked[i].box.minX + d.state.lineWidth / 2 - 1e-9);
          expect(op.args[k]).toBeLessThanOrEqual(asked[i].box.maxX - d.state.lineWidth / 2 + 1e-9);
          expect(op.args[k + 1]).toBeGreaterThanOrEqual(asked[i].box.minY + d.state.lineWidth / 2 - 1e-9);
          expect(op.args[k + 1]).toBeLessThanOrEqual(asked[i].box.maxY - d.state.lineWidth / 2 + 1e-9);
        }
    }
  });

  it('leaves the oral arms, already on the fast blur, with their own shadow', () => {
    const ctx = new RecordingContext();
    const { glow, asked } = recordingGlow();
    drawArms(asCtx(ctx), 1.3, palette, 1.2, oralArms, 12, 0.48, 'oral', glow);
    expect(asked).toEqual([]);
    expect(ctx.draws.filter((_, i) => i % 2 === 0).map((d) => d.state.shadowBlur)).toEqual([4, 4, 4, 4]);
  });

  it('falls back to the canvas’s own shadow where the glow has no layer', () => {
    const ctx = new RecordingContext();
    drawArms(asCtx(ctx), 1.3, palette, 1.2, tentacles, 16, 0.32, 'tentacle', recordingGlow(false).glow);
    const outer = ctx.draws.filter((_, i) => i % 2 === 0);
    expect(outer.map((d) => [d.state.shadowColor, d.state.shadowBlur])).toEqual(
      tentacles.map(() => [rgba(palette.glow, 0.7 * 0.32), 3]),
    );
  });
});

describe('createSoftGlow', () => {
  const box: Box = { minX: -10, minY: 20, maxX: 6, maxY: 110 };
  const stroke = (layer: DrawContext) => {
    layer.beginPath();
    layer.moveTo(-8, 22);
    layer.bezierCurveTo(-9, 50, 4, 80, 5, 108);
    layer.lineWidth = 2.9;
    layer.stroke();
  };

  it.each([
    ['at ratio 1', { a: 1, b: 0, c: 0, d: 1, e: 77.2, f: 72.0 }],
    ['at ratio 2, tilted', { a: 2 * Math.cos(0.3), b: 2 * Math.sin(0.3), c: -2 * Math.sin(0.3), d: 2 * Math.cos(0.3), e: 154.5, f: 144.1 }],
  ])('draws the shadow alone with blur 4 at scale 4/3 and lays it down at 3/4 %s', (_name, m) => {
    const target = new Target(m);
    const host = layerHost();
    expect(createSoftGlow(target as unknown as GlowTarget, host.make).beneath(box, 'rgba(1, 2, 3, 0.5)', 3, stroke)).toBe(true);

    const [drawn] = host.ctx.draws;
    expect(host.ctx.draws).toHaveLength(1);
    expect([drawn.state.shadowBlur, drawn.state.shadowColor, drawn.state.lineWidth]).toEqual([4, 'rgba(1, 2, 3, 0.5)', 2.9]);
    const [offsetX, offsetY] = host.ctx.offsets[0];
    expect(offsetY).toBe(0);

    // The layer's transform is the canvas's scaled by 4/3, the stroke moved left by the shadow's offset.
    const [la, lb, lc, ld, le, lf] = drawn.transform.at(-1)!.args;
    const s = 4 / 3;
    expect([la, lb, lc, ld].map((v) => v / s)).toEqual([m.a, m.b, m.c, m.d].map((v) => expect.closeTo(v, 12)));
    const [sx, sy, sw, sh, dx, dy, dw, dh] = target.images[0];
    expect([sx, sy]).toEqual([0, 0]);
    expect(Number.isInteger(dx) && Number.isInteger(dy)).toBe(true);
    expect([dw, dh]).toEqual([sw / s, sh / s]);
    expect(le + offsetX).toBeCloseTo(s * (m.e - dx), 9);
    expect(lf).toBeCloseTo(s * (m.f - dy), 9);
    expect(host.canvas.width).toBeGreaterThanOrEqual(sw);
    expect(host.canvas.height).toBeGreaterThanOrEqual(sh);

    // Every corner of the box, with the shadow's reach (four sigmas), lies in the layer;
    // the stroke itself lies wholly left of it.
    for (const [x, y] of [
      [box.minX, box.minY],
      [box.maxX, box.minY],
      [box.minX, box.maxY],
      [box.maxX, box.maxY],
    ]) {
      const lx = la * x + lc * y + le + offsetX;
      const ly = lb * x + ld * y + lf;
      expect(lx).toBeGreaterThanOrEqual(6 * s);
      expect(lx).toBeLessThanOrEqual(sw - 6 * s);
      expect(ly).toBeGreaterThanOrEqual(6 * s);
      expect(ly).toBeLessThanOrEqual(sh - 6 * s);
      expect(la * x + lc * y + le).toBeLessThan(0);
    }
    // The canvas's transform comes back once the layer is laid down.
    expect(target.depth).toBe(0);
  });

  it('scales the layer by the ratio of the spreads it measures of both blurs, once per blur', () => {
    // An engine whose fast blur spreads 5 % wider than blur / 2, and whose small blur 3 % narrower.
    const host = layerHost((blur) => (blur / 2) * (blur >= 4 ? 1.05 : 0.97));
    const target = new Target({ a: 1, b: 0, c: 0, d: 1, e: 0, f: 0 });
    const glow = createSoftGlow(target as unknown as GlowTarget, host.make);
    glow.beneath(box, 'red', 3, stroke);
    glow.beneath(box, 'red', 3, stroke);
    expect(host.ctx.probes).toEqual([4, 3]);
    const measured = (2 * 1.05) / (1.5 * 0.97);
    for (const d of host.ctx.draws) expect(d.transform.at(-1)!.args[0]).toBeCloseTo(measured, 2);
    const [, , sw, sh, , , dw, dh] = target.images[0];
    expect(sw / dw).toBeCloseTo(measured, 2);
    expect(sh / dh).toBeCloseTo(measured, 2);
    // The probe's state does not stay on the layer.
    expect(host.ctx.depth).toBe(0);
  });

  it('makes its layer once and draws nothing where none can be had', () => {
    const target = new Target({ a: 1, b: 0, c: 0, d: 1, e: 0, f: 0 });
    const host = layerHost();
    const glow = createSoftGlow(target as unknown as GlowTarget, host.make);
    glow.beneath(box, 'red', 3, stroke);
    glow.beneath(box, 'red', 3, stroke);
    expect(host.made()).toBe(1);

    const none = createSoftGlow(target as unknown as GlowTarget, () => null);
    expect(none.beneath(box, 'red', 3, stroke)).toBe(false);
    expect(target.images).toHaveLength(2);
  });
});
