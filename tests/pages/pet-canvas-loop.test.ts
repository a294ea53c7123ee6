import { describe, expect, it } from 'vitest';
import { backingStoreSize } from '$lib/pet/backingStore';
import { frameIntervalMs } from '$lib/pet/framePacing';
import { startPetCanvas } from '$lib/pet/petCanvasLoop';
import { fakeHost, framesDrawn } from './pet-support/fakeFrameHost';
import type { RecordingContext } from './pet-support/recordingContext';

const windowsAgent = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Edg/120.0';

function start(userAgent?: string) {
  const host = fakeHost(userAgent);
  const handle = startPetCanvas(host.asCanvas, () => host.props, host.env);
  return { ...host, handle: handle!, ctx: host.canvas.ctx as RecordingContext };
}

const particleFills = (ctx: RecordingContext) =>
  ctx.draws.filter((d) => d.op === 'fill' && d.path[0]?.op === 'arc').length;

describe('frame interval', () => {
  it.each([
    [windowsAgent, 1000 / 24],
    ['something WINDOWS-like', 1000 / 24],
    ['Mozilla/5.0 (X11; Linux x86_64)', 1000 / 48],
    [undefined, 1000 / 48],
  ])('%j: %s ms', (agent, interval) => {
    expect(frameIntervalMs(agent)).toBe(interval);
  });
});

describe('frame loop', () => {
  it('draws the first callback, then the first one a whole interval after the last drawn', () => {
    const { window, ctx } = start(windowsAgent);
    window.tick(1000);
    expect(framesDrawn(ctx)).toBe(1);
    window.tick(1030); // 30 ms: too early on Windows
    expect(framesDrawn(ctx)).toBe(1);
    window.tick(1045); // 45 ms: draws, and counting restarts here
    expect(framesDrawn(ctx)).toBe(2);
    window.tick(1080); // 35 ms after 1045
    expect(framesDrawn(ctx)).toBe(2);
    window.tick(1087); // 42 ms after 1045
    expect(framesDrawn(ctx)).toBe(3);
    expect(window.pending.size).toBe(1);
  });

  it.each([
    [windowsAgent, 3],
    ['Mozilla/5.0 (X11; Linux x86_64)', 2],
  ])('with 60 Hz callbacks on %j every %s-th is drawn', (agent, every) => {
    const { window, ctx } = start(agent);
    for (let i = 1; i <= 60; i++) window.tick(i * (1000 / 60));
    expect(framesDrawn(ctx)).toBe(Math.ceil(60 / every));
  });

  it('stops while hidden and draws the first callback once shown again', () => {
    const { window, document, ctx, handle } = start(windowsAgent);
    window.tick(500);
    window.tick(510);
    expect(window.pending.size).toBe(1);
    document.setHidden(true);
    expect(window.pending.size).toBe(0);
    expect(handle.pointer.x).toBe(75);
    document.setHidden(false);
    expect(window.pending.size).toBe(1);
    window.tick(520); // only 20 ms after the last drawn frame, but the first after showing
    expect(framesDrawn(ctx)).toBe(2);
  });

  it('a callback that finds the document hidden draws nothing and asks for nothing', () => {
    const { window, document, ctx } = start();
    document.hidden = true; // hidden without the event having arrived yet
    window.tick(100);
    expect(framesDrawn(ctx)).toBe(0);
    expect(window.pending.size).toBe(0);
  });

  it('hiding puts the pointer back to the centre and keeps the tilt', () => {
    const { window, document, canvas, handle } = start();
    window.tick(100);
    canvas.parentElement!.dispatch('pointermove', { clientX: 40 + 140, clientY: 20 + 92 });
    window.tick(200);
    const tilt = handle.pointer.tilt;
    expect(tilt).toBeGreaterThan(0);
    document.setHidden(true);
    expect([handle.pointer.x, handle.pointer.y]).toEqual([75, 92]);
    expect(handle.pointer.tilt).toBe(tilt);
  });

  it('reads the props afresh on every drawn frame', () => {
    const { window, ctx, props } = start();
    window.tick(1000);
    props.activity = 'think';
    window.tick(1100);
    const translates = ctx.calls.filter((c) => c.op === 'translate');
    expect(translates[1].args[1] - translates[0].args[1]).toBeCloseTo(
      // think lifts by 3 and drifts at its own speed
      5.8 * Math.cos(0.92 * 0.58 * 1.1 + 0.8) - 3 - 5.8 * Math.cos(0.92 * 0.72 * 1 + 0.8),
      9,
    );
  });

  it('draws particles only when asked for and never on Windows', () => {
    for (const [agent, wanted, drawn] of [
      ['Linux', true, 10],
      ['Linux', false, 0],
      [windowsAgent, true, 0],
      ['x windows y', true, 0],
    ] as const) {
      const host = start(agent);
      host.props.ambientParticles = wanted;
      host.window.tick(1000);
      expect(particleFills(host.ctx), `${agent} ${wanted}`).toBe(drawn);
    }
  });
});

describe('backing store', () => {
  it.each([
    [1, 150, 184],
    [1.25, 188, 230],
    [1.5, 225, 276],
    [2, 300, 368],
  ])('ratio %s gives %s × %s', (ratio, width, height) => {
    expect(backingStoreSize(ratio)).toEqual({ width, height });
  });

  it('follows the ratio at mount and on resize, keeping the CSS size and logical drawing', () => {
    const host = fakeHost();
    host.window.devicePixelRatio = 2;
    startPetCanvas(host.asCanvas, () => host.props, host.env);
    expect([host.canvas.width, host.canvas.height]).toEqual([300, 368]);
    expect(host.canvas.style).toEqual({ width: '150px', height: '184px' });
    host.window.tick(16);
    const ctx = host.canvas.ctx!;
    expect(ctx.calls.find((c) => c.op === 'setTransform')!.args).toEqual([2, 0, 0, 2, 0, 0]);
    expect(ctx.calls.find((c) => c.op === 'clearRect')!.args).toEqual([0, 0, 150, 184]);

    for (const [ratio, size] of [
      [1.25, [188, 230]],
      [0, [150, 184]],
      [undefined, [150, 184]],
    ] as const) {
      host.window.devicePixelRatio = ratio;
      host.window.dispatch('resize');
      expect([host.canvas.width, host.canvas.height]).toEqual(size);
    }
  });
});

describe('pointer', () => {
  it('is measured from the canvas box on its parent, and leaving returns it to the centre', () => {
    const { canvas, handle } = start();
    canvas.parentElement!.dispatch('pointermove', { clientX: 50, clientY: 70 });
    expect([handle.pointer.x, handle.pointer.y]).toEqual([10, 50]);
    canvas.parentElement!.dispatch('pointerleave');
    expect([handle.pointer.x, handle.pointer.y]).toEqual([75, 92]);
  });

  it('a pointer leave gives a short swing that decays', () => {
    const { window, canvas, handle } = start();
    canvas.parentElement!.dispatch('pointermove', { clientX: 40 + 75, clientY: 20 });
    window.tick(100);
    canvas.parentElement!.dispatch('pointerleave');
    window.tick(200);
    const boost = handle.pointer.swayBoost;
    expect(boost).toBeGreaterThan(0);
    for (let i = 3; i < 100; i++) window.tick(i * 100);
    expect(handle.pointer.swayBoost).toBeLessThan(boost / 100);
  });
});

describe('lifecycle', () => {
  it('stays inert without a 2D context', () => {
    const host = fakeHost();
    host.canvas.ctx = null;
    expect(startPetCanvas(host.asCanvas, () => host.props, host.env)).toBeNull();
    expect(host.window.count() + host.document.count() + host.canvas.parentElement!.count()).toBe(0);
    expect(host.window.pending.size).toBe(0);
  });

  it('listens on the canvas itself when it has no parent', () => {
    const host = fakeHost();
    host.canvas.parentElement = null;
    startPetCanvas(host.asCanvas, () => host.props, host.env);
    expect([...host.canvas.listeners.keys()]).toEqual(['pointermove', 'pointerleave']);
  });

  it('destroy cancels the pending frame and removes all four listeners', () => {
    const { window, document, canvas, handle } = start();
    expect(window.count() + document.count() + canvas.parentElement!.count()).toBe(4);
    handle.destroy();
    expect(window.count() + document.count() + canvas.parentElement!.count()).toBe(0);
    expect(window.pending.size).toBe(0);
  });
});
