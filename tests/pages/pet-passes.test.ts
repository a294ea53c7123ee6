import { describe, expect, it } from 'vitest';
import { drawFrame, type FrameContext } from '$lib/pet/drawFrame';
import { derivePalette, rgba, white } from '$lib/pet/palette';
import { oralArms, tentacles } from '$lib/pet/passes/armSpecs';
import { drawArms } from '$lib/pet/passes/arms';
import { drawBell } from '$lib/pet/passes/bell';
import { drawGlow } from '$lib/pet/passes/glow';
import { drawParticles } from '$lib/pet/passes/particles';
import { alphaOf, RecordingContext, type DrawRecord, type GradientRecord } from './pet-support/recordingContext';

const palette = derivePalette('#c8f6ff', 'neutral');
const asCtx = (ctx: RecordingContext) => ctx as unknown as FrameContext;

function expectNumbers(actual: number[], expected: number[], digits = 3): void {
  expect(actual).toHaveLength(expected.length);
  actual.forEach((value, i) => expect(value, `argument ${i}`).toBeCloseTo(expected[i], digits));
}

function gradient(style: DrawRecord['state']['strokeStyle']): GradientRecord {
  if (typeof style === 'string') throw new Error('expected a gradient');
  return style;
}

function frame(input: Partial<Parameters<typeof drawFrame>[1]> = {}): RecordingContext {
  const ctx = new RecordingContext();
  drawFrame(asCtx(ctx), {
    t: 0,
    activity: 'idle',
    mood: 'neutral',
    accentColor: '#c8f6ff',
    particles: true,
    ratio: 1,
    tilt: 0,
    swayBoost: 0,
    ...input,
  });
  return ctx;
}

describe('drawBell', () => {
  it('draws the outline of the edge case at t = 0 and pulse 1', () => {
    const ctx = new RecordingContext();
    drawBell(asCtx(ctx), 0, 1, palette);
    const outline = ctx.draws[0].path;
    expect(outline.map((p) => p.op)).toEqual(['moveTo', 'bezierCurveTo', 'bezierCurveTo', 'bezierCurveTo', 'closePath']);
    expectNumbers(outline[0].args, [-46, 4]);
    expectNumbers(outline[1].args, [-49.68, -18.24, -21.16, -48.96, 0, -46.08]);
    expectNumbers(outline[2].args, [25.76, -51.84, 49.68, -20.16, 46, 4]);
    expectNumbers(outline[3].args, [33.12, 14.242, -31.28, 15.742, -46, 4]);
  });

  it('uses the outline for the fill, the dark stroke and the rim stroke, then the details in order', () => {
    const ctx = new RecordingContext();
    drawBell(asCtx(ctx), 0, 1, palette);
    const [fill, outline, rim, ...rest] = ctx.draws;
    expect([fill.op, outline.op, rim.op]).toEqual(['fill', 'stroke', 'stroke']);
    expect(outline.path).toEqual(fill.path);
    expect(rim.path).toEqual(fill.path);
    const body = gradient(fill.state.fillStyle);
    expect(body.kind).toBe('radial');
    expect(body.args).toEqual([-10, -24, 6, 0, -2, 72]);
    expect(body.stops).toEqual([
      [0, rgba(white, 0.88)],
      [0.18, rgba(palette.core, 0.62)],
      [0.52, rgba(palette.shell, 0.44)],
      [0.82, rgba(palette.deep, 0.18)],
      [1, rgba(palette.deep, 0.06)],
    ]);
    expect([fill.state.shadowColor, fill.state.shadowBlur]).toEqual([rgba(palette.glow, 0.18), 10]);
    expect([outline.state.strokeStyle, outline.state.lineWidth]).toEqual([rgba(palette.outline, 0.42), 2.8]);
    expect([rim.state.strokeStyle, rim.state.lineWidth]).toEqual([rgba(palette.rim, 0.9), 1.6]);
    expect(outline.state.shadowBlur).toBe(0);

    const veins = rest.slice(0, 9);
    expect(veins.every((v) => v.op === 'stroke' && v.state.strokeStyle === rgba(palette.vein, 0.42))).toBe(true);
    expectNumbers(veins[0].path[0].args, [0.88 * -36, 10.5]);
    expectNumbers(veins[0].path[1].args, [0.18 * -36, -9, 0.07 * -36, -34]);
    expect(veins.every((v) => v.state.lineCap === 'butt' && v.state.lineWidth === 1.2)).toBe(true);

    const [innerGlow, band, rimLine, highlight, ...fringe] = rest.slice(9);
    expect(gradient(innerGlow.state.fillStyle).args).toEqual([0, 8, 2, 0, 14, 32]);
    expect(innerGlow.path[0].args).toEqual([0, 12, 20, 11, 0, 0, 2 * Math.PI]);
    expect(gradient(band.state.fillStyle)).toMatchObject({ kind: 'linear', args: [0, 4, 0, 26] });
    expect(band.path[0].args).toEqual([0, 11, 34, 10, 0, 0, 2 * Math.PI]);
    expect(rimLine.op).toBe('stroke');
    expect(rimLine.path).toEqual([{ op: 'ellipse', args: [0, 6, 36, 8.5, 0, 0.1 * Math.PI, 0.9 * Math.PI, 0] }]);
    expect([rimLine.state.strokeStyle, rimLine.state.lineWidth]).toEqual([rgba(white, 0.32), 1]);
    expect(highlight.path[0].args).toEqual([-11, -25, 17, 7, -0.38, 0, 2 * Math.PI]);
    expect(highlight.state.fillStyle).toBe(rgba(white, 0.12));
    expect(fringe).toHaveLength(9);
    expect(fringe.every((f) => f.state.lineCap === 'round' && f.state.lineWidth === 1.1)).toBe(true);
    const d = 2.6 + 1.3 * Math.cos(0.9 * -4);
    expectNumbers(fringe[0].path.flatMap((p) => p.args), [-36.8, 12.5, -35.4, 16 + d, -36.6, 18.8 + d]);
    expect(ctx.depth).toBe(0);
  });

  it('grows only the outline with the pulse', () => {
    const small = new RecordingContext();
    const large = new RecordingContext();
    drawBell(asCtx(small), 0, 1, palette);
    drawBell(asCtx(large), 0, 1.08, palette);
    expectNumbers(large.draws[0].path[0].args, [-49.68, 4]);
    expectNumbers(large.draws[0].path[1].args.slice(4), [0, -0.96 * 51.84]);
    expect(large.draws.slice(3)).toEqual(small.draws.slice(3));
  });
});

describe('drawArms', () => {
  it('draws tentacle 1 at t = 0 with sway factor 1 as in the worked example', () => {
    const ctx = new RecordingContext();
    drawArms(asCtx(ctx), 0, palette, 1, tentacles.slice(0, 1), 16, 0.32, 'tentacle');
    const [outer, core] = ctx.draws;
    expectNumbers(outer.path[0].args, [-42, 16]);
    expectNumbers(outer.path[1].args, [-41.462, 17.213, -39.593, 28.213, -39.055, 30.667]);
    expect(outer.path).toHaveLength(7);
    expectNumbers(outer.path[6].args.slice(4), [-42.461, 104]);
    expect(core.path).toEqual(outer.path);
    const stroke = gradient(outer.state.strokeStyle);
    expect(stroke.kind).toBe('linear');
    expectNumbers(stroke.args, [-42, 16, -42.461, 104]);
  });

  it.each([
    ['oral', oralArms, 12, 0.48, [0.696, 0.48, 0.0864, 0.336, 0.336], 4, 0.9, 0.52],
    ['tentacle', tentacles, 16, 0.32, [0.464, 0.32, 0.0576, 0.224, 0.1728], 3, 0.7, 0.36],
  ] as const)('%s style: alphas, widths, caps and shadows', (style, arms, y0, alpha, alphas, blur, widthAdd, coreWidth) => {
    const ctx = new RecordingContext();
    drawArms(asCtx(ctx), 0.4, palette, 1.3, arms, y0, alpha, style);
    expect(ctx.draws).toHaveLength(arms.length * 2);
    arms.forEach((arm, i) => {
      const outer = ctx.draws[2 * i];
      const core = ctx.draws[2 * i + 1];
      const stops = gradient(outer.state.strokeStyle).stops;
      expect(stops.map(([offset]) => offset)).toEqual([0, 0.55, 1]);
      expectNumbers([...stops.map(([, c]) => alphaOf(c)), alphaOf(outer.state.shadowColor), alphaOf(core.state.strokeStyle)], [...alphas], 6);
      expect(stops[1][1]).toBe(rgba(style === 'oral' ? palette.oral : palette.tentacle, alpha));
      expect(outer.state.shadowColor).toBe(rgba(palette.glow, 0.7 * alpha));
      expect([outer.state.lineCap, core.state.lineCap]).toEqual(['round', 'round']);
      expect(outer.state.lineWidth).toBeCloseTo(arm.thickness + widthAdd, 12);
      expect(outer.state.shadowBlur).toBe(blur);
      expect(core.state.lineWidth).toBe(Math.max(0.9, arm.thickness * coreWidth));
      expect(core.state.shadowBlur).toBe(0);
      expect(core.state.strokeStyle).toMatch(/^rgba\(255, 255, 255, /);
      expectNumbers(outer.path[0].args, [arm.anchorX, y0]);
    });
  });

  it('with sway factor 0 every arm hangs straight down from its anchor', () => {
    const ctx = new RecordingContext();
    drawArms(asCtx(ctx), 2.7, palette, 0, tentacles, 16, 0.32, 'tentacle');
    drawArms(asCtx(ctx), 2.7, palette, 0, oralArms, 12, 0.48, 'oral');
    const arms = [...tentacles, ...oralArms];
    arms.forEach((arm, i) => {
      const path = ctx.draws[2 * i].path;
      for (const segment of path.slice(1)) {
        const [c1x, , c2x, , ex] = segment.args;
        expect([c1x, c2x, ex]).toEqual([arm.anchorX, arm.anchorX, arm.anchorX]);
      }
      expect(path[6].args[5]).toBeCloseTo((i < tentacles.length ? 16 : 12) + arm.length, 9);
    });
  });
});

describe('drawParticles and drawGlow', () => {
  it('places particle 1 at t = 0 with its alpha and shadow', () => {
    const ctx = new RecordingContext();
    drawParticles(asCtx(ctx), 0, palette);
    expect(ctx.draws).toHaveLength(10);
    const [first] = ctx.draws;
    expectNumbers(first.path[0].args, [18.636, 28.233, 1.1, 0, 2 * Math.PI]);
    expect(alphaOf(first.state.fillStyle)).toBeCloseTo(0.2271, 4);
    expect(alphaOf(first.state.shadowColor)).toBeCloseTo(0.159, 3);
    expect(first.state.shadowBlur).toBe(5);
    expect(first.state.fillStyle).toMatch(new RegExp(`^rgba\\(${palette.spark.r}, ${palette.spark.g}, ${palette.spark.b}, `));
  });

  it('draws the glow as one ellipse filled with its radial gradient', () => {
    const ctx = new RecordingContext();
    drawGlow(asCtx(ctx), palette);
    expect(ctx.draws).toHaveLength(1);
    const glow = gradient(ctx.draws[0].state.fillStyle);
    expect(glow.args).toEqual([0, 2, 4, 0, 8, 68]);
    expect(glow.stops).toEqual([
      [0, rgba(palette.glow, 0.34)],
      [0.4, rgba(palette.glow, 0.18)],
      [0.78, rgba(palette.glow, 0.05)],
      [1, rgba(palette.glow, 0)],
    ]);
    expect(ctx.draws[0].path).toEqual([{ op: 'ellipse', args: [0, 10, 54, 70, 0, 0, 2 * Math.PI] }]);
  });
});

describe('one frame', () => {
  it('layers particles, glow, oral arms, tentacles and the bell, with the state balanced', () => {
    const ctx = frame({ t: 1.7 });
    const kinds = ctx.draws.map((d) => `${d.op}:${d.path[0]?.op}`);
    expect(kinds).toEqual([
      ...Array(10).fill('fill:arc'),
      'fill:ellipse',
      ...Array(22).fill('stroke:moveTo'),
      'fill:moveTo',
      'stroke:moveTo',
      'stroke:moveTo',
      ...Array(9).fill('stroke:moveTo'),
      'fill:ellipse',
      'fill:ellipse',
      'stroke:ellipse',
      'fill:ellipse',
      ...Array(9).fill('stroke:moveTo'),
    ]);
    // The oral arms come before the tentacles.
    expect(ctx.draws[11].state.lineWidth).toBeCloseTo(oralArms[0].thickness + 0.9, 12);
    expect(ctx.draws[19].state.lineWidth).toBeCloseTo(tentacles[0].thickness + 0.7, 12);
    expect(ctx.depth).toBe(0);
    expect(ctx.drawState).toEqual(new RecordingContext().drawState);
  });

  it('draws the particles in canvas coordinates and the body about the drifting, tilted anchor', () => {
    const ctx = frame({ t: 0, tilt: 0.2, ratio: 1.5 });
    expect(ctx.draws[0].transform).toEqual([{ op: 'setTransform', args: [1.5, 0, 0, 1.5, 0, 0] }]);
    const body = ctx.draws[10].transform;
    expect(body.map((b) => b.op)).toEqual(['setTransform', 'translate', 'rotate']);
    expectNumbers(body[1].args, [77.237, 72.041]);
    expect(body[2].args).toEqual([0.2]);
    expect(ctx.calls.find((c) => c.op === 'clearRect')!.args).toEqual([0, 0, 150, 184]);
  });

  it.each([
    ['think', 0, [77.237, 69.041], 1],
    ['idle', 1, [81.499, 68.627], 1.0798],
  ])('%s at t = %s: body origin and the bell pulse', (activity, t, at, k) => {
    const ctx = frame({ activity, t, particles: false });
    expectNumbers(ctx.draws[0].transform[1].args, at);
    const bell = ctx.draws.find((d) => d.op === 'fill' && d.path[0]?.op === 'moveTo')!;
    expect(bell.path[0].args[0]).toBeCloseTo(-46 * k, 3);
  });

  it('the sway boost adds to the activity sway', () => {
    const boosted = frame({ activity: 'walk', swayBoost: 0.5, particles: false });
    const ctx = new RecordingContext();
    drawArms(asCtx(ctx), 0, palette, 1.74, oralArms, 12, 0.48, 'oral');
    expect(boosted.draws.slice(1, 9).map((d) => d.path)).toEqual(ctx.draws.map((d) => d.path));
  });
});
