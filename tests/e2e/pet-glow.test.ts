// The tentacles' glow in the app's own web engine: the pet window draws the
// small-blur glow through a scaled layer on the engine's fast blur, and its
// frames must look like the frames drawn with the canvas's own shadows, the
// look's definition, at fixed times, with and without the pointer's tilt, at
// device pixel ratios 1 and 2.

import { beforeAll, describe, expect, it } from 'vitest';

import { bundlePageModule, loadPageModule, useDesktop, useDrivenApp } from './harness';
import type { Difference, FrameCase, GlowWay } from './look-support/glowFrames';

const desktop = useDesktop('pet-glow');
const driven = useDrivenApp(desktop);

const activities = ['idle', 'walk', 'think', 'talk'];
const moods = ['neutral', 'happy', 'grumpy', 'sleepy', 'excited'];
const colours = ['#c8f6ff', '#92ecff', '#ff6040', '#a7f4cf'];

/** 40 frames spread over a minute of motion, each activity, mood and colour among them. */
const cases = (tilt: number, swayBoost: number): FrameCase[] =>
  Array.from({ length: 40 }, (_, i) => ({
    t: 0.37 + i * 1.613,
    activity: activities[i % activities.length],
    mood: moods[i % moods.length],
    accentColor: colours[i % colours.length],
    tilt,
    swayBoost,
  }));

const compare = (frames: FrameCase[], ratio: number, way: GlowWay) =>
  driven.pages.exec<Difference>('pet', 'return globalThis.__e2eGlow.compare(arguments[0], arguments[1], arguments[2]);', frames, ratio, way);

beforeAll(async () => {
  const code = await bundlePageModule({ entry: 'tests/e2e/look-support/glowFrames.ts', globalName: '__e2eGlow' });
  await loadPageModule(driven.pages, 'pet', code);
});

describe('the glow drawn on the fast path', () => {
  it.each([
    ['at rest', 0, 0, 1],
    ['tilted right with a strong swing', 0.3, 1.6, 1],
    ['tilted left', -0.22, 0.7, 1],
    ['at rest, ratio 2', 0, 0, 2],
    ['tilted right, ratio 2', 0.3, 1.6, 2],
  ])('looks as the canvas’s own shadow does, %s', async (_name, tilt, boost, ratio) => {
    const d = await compare(cases(tilt, boost), ratio, 'fast');
    expect(d.frames).toBe(40);
    // Premultiplied levels of 255: the engine's two blurs are not the same
    // filter, and differ by a few levels at the faint tips of the tentacles.
    expect(d.max, JSON.stringify(d)).toBeLessThanOrEqual(10);
    expect(d.mean, JSON.stringify(d)).toBeLessThanOrEqual(0.5);
  });

  it('is a comparison that sees a glow gone missing', async () => {
    const d = await compare(cases(0.3, 1.6), 1, 'none');
    expect(d.max, JSON.stringify(d)).toBeGreaterThan(20);
    expect(d.mean, JSON.stringify(d)).toBeGreaterThan(0.5);
  });
});
