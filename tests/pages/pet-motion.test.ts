import { describe, expect, it } from 'vitest';
import { bodyAnchor, bodyOffset, motionProfile, pulseScale } from '$lib/pet/motion';
import { createPointerResponse, stepPointerResponse } from '$lib/pet/pointer';

function origin(activity: string, t: number) {
  const offset = bodyOffset(activity, t);
  return [bodyAnchor.x + offset.x, bodyAnchor.y + offset.y];
}

describe('motion', () => {
  it.each([
    ['idle', 0, 77.237, 72.041, 1],
    ['walk', 0, 77.237, 72.041, 1],
    ['talk', 0, 77.237, 72.041, 1],
    ['think', 0, 77.237, 69.041, 1],
    ['idle', 1, 81.499, 68.627, 1.0798],
  ])('%s at t = %s: origin (%s, %s), pulse %s', (activity, t, x, y, pulse) => {
    const [ox, oy] = origin(activity, t);
    expect(ox).toBeCloseTo(x, 3);
    expect(oy).toBeCloseTo(y, 3);
    expect(pulseScale(activity, t)).toBeCloseTo(pulse, 4);
  });

  it.each(['sleep', 'Think', '', undefined, 'toString'])('%j moves as idle, without the lift', (activity) => {
    expect(motionProfile(activity)).toBe(motionProfile('idle'));
    for (const t of [0, 0.7, 3.2]) expect(bodyOffset(activity, t)).toEqual(bodyOffset('idle', t));
  });

  it('has the four profiles', () => {
    expect(['idle', 'walk', 'think', 'talk'].map((a) => motionProfile(a))).toEqual([
      { pulse: 0.08, pulseSpeed: 1.5, floatSpeed: 0.72, sway: 1 },
      { pulse: 0.12, pulseSpeed: 2.1, floatSpeed: 1.16, sway: 1.24 },
      { pulse: 0.07, pulseSpeed: 1.1, floatSpeed: 0.58, sway: 0.92 },
      { pulse: 0.1, pulseSpeed: 2.4, floatSpeed: 1.3, sway: 1.36 },
    ]);
  });
});

describe('pointer response', () => {
  it('tilts toward a rightward movement, limited to 0.3 rad, closing 16 % of the gap per frame', () => {
    const p = createPointerResponse();
    for (let frame = 0; frame < 60; frame++) {
      const before = p.tilt;
      p.x += 10;
      stepPointerResponse(p);
      const target = Math.min(0.3, p.vx * 0.048);
      expect(p.tilt - before).toBeCloseTo((target - before) * 0.16, 12);
    }
    expect(p.vx).toBeCloseTo(10, 6);
    expect(p.tilt).toBeLessThanOrEqual(0.3);
    expect(p.tilt).toBeCloseTo(0.3, 3);
  });

  it('a leftward movement tilts the other way, limited to -0.3 rad', () => {
    const p = createPointerResponse();
    for (let frame = 0; frame < 80; frame++) {
      p.x -= 25;
      stepPointerResponse(p);
    }
    expect(p.tilt).toBeCloseTo(-0.3, 4);
  });

  it.each([20, -20])('a steady vertical movement of %s px per frame boosts the sway up to 1.6', (step) => {
    const p = createPointerResponse();
    for (let frame = 0; frame < 120; frame++) {
      p.y += step;
      stepPointerResponse(p);
    }
    expect(p.vy).toBeCloseTo(step, 6);
    expect(p.swayBoost).toBeCloseTo(1.6, 4);
    expect(motionProfile('idle').sway + p.swayBoost).toBeCloseTo(2.6, 4);
    expect(p.tilt).toBe(0);
  });

  it('settles back when the pointer rests', () => {
    const p = createPointerResponse();
    p.x += 30;
    p.y += 30;
    stepPointerResponse(p);
    expect(p.tilt).toBeGreaterThan(0);
    for (let frame = 0; frame < 200; frame++) stepPointerResponse(p);
    expect(Math.abs(p.tilt)).toBeLessThan(1e-6);
    expect(p.swayBoost).toBeLessThan(1e-6);
  });
});
