import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { makeNoiseBuffer } from '$lib/pet/bubbleVoices';
import {
  FakeAudioContext,
  FakeBiquad,
  FakeBufferSource,
  FakeCompressor,
  FakeGain,
  FakeOscillator,
  type FakeParam,
  type ParamEvent,
} from './pet-support/fakeAudio';

type Sfx = typeof import('$lib/pet/bubbleSfx');

// The module keeps one context per page, so every test loads it afresh.
async function loadSfx(): Promise<Sfx> {
  vi.resetModules();
  return import('$lib/pet/bubbleSfx');
}

function onlyContext(): FakeAudioContext {
  expect(FakeAudioContext.instances).toHaveLength(1);
  return FakeAudioContext.instances[0];
}

function expectEvents(param: FakeParam, expected: ParamEvent[]): void {
  expect(param.events.map(([kind]) => kind)).toEqual(expected.map(([kind]) => kind));
  param.events.forEach(([, value, time], i) => {
    expect(value, `value of event ${i}`).toBeCloseTo(expected[i][1], 9);
    expect(time, `time of event ${i}`).toBeCloseTo(expected[i][2], 9);
  });
}

const set = (v: number, t: number): ParamEvent => ['set', v, t];
const ramp = (v: number, t: number): ParamEvent => ['ramp', v, t];

beforeEach(() => {
  FakeAudioContext.instances = [];
  FakeAudioContext.nextSampleRate = 48000;
  FakeAudioContext.nextState = 'running';
  FakeAudioContext.nextResumeOutcome = 'resolve';
  vi.stubGlobal('AudioContext', FakeAudioContext);
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('one play', () => {
  async function playAt(now: number): Promise<FakeAudioContext> {
    const sfx = await loadSfx();
    sfx.primeBubbleSfx();
    const ctx = onlyContext();
    ctx.currentTime = now;
    sfx.playBubbleSfx();
    return ctx;
  }

  it('builds 6 oscillators, 3 noise sources, 9 filters, 10 gains and 1 compressor', async () => {
    const ctx = await playAt(0);
    expect(ctx.of(FakeOscillator)).toHaveLength(6);
    expect(ctx.of(FakeBufferSource)).toHaveLength(3);
    expect(ctx.of(FakeBiquad)).toHaveLength(9);
    expect(ctx.of(FakeGain)).toHaveLength(10);
    expect(ctx.of(FakeCompressor)).toHaveLength(1);
    expect(ctx.nodes).toHaveLength(29);
  });

  it('runs master gain → compressor → output with the fixed compressor settings', async () => {
    const ctx = await playAt(2);
    const t0 = 2.01;
    const [master] = ctx.of(FakeGain);
    const [compressor] = ctx.of(FakeCompressor);
    expect(master.connections).toEqual([compressor]);
    expect(compressor.connections).toEqual([ctx.destination]);
    expectEvents(master.gain, [set(0.9, t0), ramp(0.62, t0 + 0.18), ramp(0.0001, t0 + 0.62)]);
    const fixed = [compressor.threshold, compressor.knee, compressor.ratio, compressor.attack, compressor.release];
    expect(fixed.map((p) => p.value)).toEqual([-28, 14, 4.2, 0.002, 0.18]);
    expect(fixed.every((p) => p.events.length === 0)).toBe(true);
    // Every voice ends in a gain that feeds the master.
    const feeding = ctx.nodes.filter((n) => n.connections.includes(master));
    expect(feeding).toHaveLength(8);
    expect(feeding.every((n) => n instanceof FakeGain)).toBe(true);
  });

  it.each([
    ['A', 0, 0, { toneStart: 240, tonePeak: 540, toneEnd: 360, toneGain: 0.42, chirpStart: 860, chirpPeak: 1480, chirpEnd: 980, chirpGain: 0.2, noiseStart: 1200, noiseEnd: 2300, noiseGain: 0.08 }, [0.085, 0.25, 0.018, 0.28, 0.3, 0.008, 0.012, 0.07, 0.185, 0.02, 0.215, 0.23, 0.17, 0.014, 0.205, 0.225]],
    ['B', 1, 0.11, { toneStart: 320, tonePeak: 760, toneEnd: 470, toneGain: 0.28, chirpStart: 1180, chirpPeak: 1880, chirpEnd: 1260, chirpGain: 0.15, noiseStart: 1600, noiseEnd: 2900, noiseGain: 0.052 }, [0.0612, 0.18, 0.018, 0.21, 0.23, 0.008, 0.012, 0.0504, 0.1332, 0.02, 0.1548, 0.1656, 0.1224, 0.014, 0.1476, 0.162]],
  ] as const)('bubble %s: every event of its three layers', async (_, index, delay, p, times) => {
    const ctx = await playAt(1);
    const s = 1.01 + delay;
    const [tonePeak, toneEnd, toneGainPeak, toneGainEnd, toneStop, chirpStart, chirpSchedule, chirpPeak, chirpEnd, chirpGainPeak, chirpGainEnd, chirpStop, noiseEnd, noiseGainPeak, noiseGainEnd, noiseStop] =
      times.map((t) => s + t);
    const [tone, chirp] = ctx.of(FakeOscillator).slice(2 * index, 2 * index + 2);
    const [toneFilter, chirpFilter, noiseFilter] = ctx.of(FakeBiquad).slice(3 * index, 3 * index + 3);
    const [toneGain, chirpGain, noiseGain] = ctx.of(FakeGain).slice(1 + 3 * index, 4 + 3 * index);
    const noise = ctx.of(FakeBufferSource)[index];

    expect([tone.type, toneFilter.type, toneFilter.Q.value]).toEqual(['sine', 'lowpass', 1.6]);
    expectEvents(tone.frequency, [set(p.toneStart, s), ramp(p.tonePeak, tonePeak), ramp(p.toneEnd, toneEnd)]);
    expectEvents(toneFilter.frequency, [set(p.tonePeak * 3.1, s)]);
    expectEvents(toneGain.gain, [set(0.0001, s), ramp(p.toneGain, toneGainPeak), ramp(0.0001, toneGainEnd)]);
    expect([tone.startAt, tone.stopAt]).toEqual([s, expect.closeTo(toneStop, 9)]);
    expect(tone.connections).toEqual([toneFilter]);
    expect(toneFilter.connections).toEqual([toneGain]);

    expect([chirp.type, chirpFilter.type, chirpFilter.Q.value]).toEqual(['triangle', 'bandpass', 2.4]);
    expectEvents(chirp.frequency, [set(p.chirpStart, chirpSchedule), ramp(p.chirpPeak, chirpPeak), ramp(p.chirpEnd, chirpEnd)]);
    expectEvents(chirpFilter.frequency, [set(p.chirpPeak, s)]);
    expectEvents(chirpGain.gain, [set(0.0001, s), ramp(p.chirpGain, chirpGainPeak), ramp(0.0001, chirpGainEnd)]);
    expect(chirp.startAt).toBeCloseTo(chirpStart, 9);
    expect(chirp.stopAt).toBeCloseTo(chirpStop, 9);
    expect(chirp.connections).toEqual([chirpFilter]);

    expect([noiseFilter.type, noiseFilter.Q.value]).toEqual(['bandpass', 1.1]);
    expectEvents(noiseFilter.frequency, [set(p.noiseStart, s), ramp(p.noiseEnd, noiseEnd)]);
    expectEvents(noiseGain.gain, [set(0.0001, s), ramp(p.noiseGain, noiseGainPeak), ramp(0.0001, noiseGainEnd)]);
    expect(noise.startAt).toBeCloseTo(s, 9);
    expect(noise.stopAt).toBeCloseTo(noiseStop, 9);
    expect(noise.connections).toEqual([noiseFilter]);
  });

  it('schedules the water wash and the low tail with its wobble', async () => {
    const ctx = await playAt(0);
    const w = 0.06;
    const [, , , , washLow, washBand, tailLow] = ctx.of(FakeBiquad).slice(2);
    const washSource = ctx.of(FakeBufferSource)[2];
    const [washGain, tailGain, depth] = ctx.of(FakeGain).slice(7);
    expect([washLow.type, washLow.Q.value, washBand.type, washBand.Q.value]).toEqual(['lowpass', 0.3, 'bandpass', 0.45]);
    expectEvents(washLow.frequency, [set(1800, w), ramp(900, w + 0.22), ramp(420, w + 0.74)]);
    expectEvents(washBand.frequency, [set(720, w), ramp(560, w + 0.26), ramp(340, w + 0.68)]);
    expectEvents(washGain.gain, [set(0.0001, w), ramp(0.046, w + 0.06), ramp(0.022, w + 0.24), ramp(0.0001, w + 0.78)]);
    expect([washSource.startAt, washSource.stopAt, washSource.loop]).toEqual([
      expect.closeTo(w, 9),
      expect.closeTo(w + 0.82, 9),
      false,
    ]);
    expect(washSource.connections).toEqual([washLow]);
    expect(washLow.connections).toEqual([washBand]);
    expect(washBand.connections).toEqual([washGain]);

    const s = 0.09;
    const [tone, tremolo] = ctx.of(FakeOscillator).slice(4);
    expectEvents(tone.frequency, [set(430, s), ramp(300, s + 0.22), ramp(220, s + 0.76)]);
    expect([tailLow.type, tailLow.Q.value]).toEqual(['lowpass', 0.2]);
    expectEvents(tailLow.frequency, [set(980, s), ramp(540, s + 0.34), ramp(300, s + 0.82)]);
    expectEvents(tailGain.gain, [set(0.0001, s), ramp(0.038, s + 0.07), ramp(0.018, s + 0.28), ramp(0.0001, s + 0.86)]);
    expectEvents(tremolo.frequency, [set(3.4, s)]);
    expectEvents(depth.gain, [set(0.012, s), ramp(0.022, s + 0.22), ramp(0.0001, s + 0.82)]);
    expect(tremolo.connections).toEqual([depth]);
    expect(depth.connections).toEqual([tailGain.gain]);
    expect(tone.connections).toEqual([tailLow]);
    expect(tailLow.connections).toEqual([tailGain]);
    for (const osc of [tone, tremolo]) {
      expect(osc.type).toBe('sine');
      expect([osc.startAt, osc.stopAt]).toEqual([expect.closeTo(s, 9), expect.closeTo(s + 0.88, 9)]);
    }
  });

  it('releases the master gain and the compressor about 1240 ms later', async () => {
    const ctx = await playAt(2);
    const [master] = ctx.of(FakeGain);
    const [compressor] = ctx.of(FakeCompressor);
    // (t0 + 1.14 − now) s + 90 ms = 1240 ms, give or take the float rounding of the clock.
    vi.advanceTimersByTime(1238);
    expect(master.disconnected || compressor.disconnected).toBe(false);
    vi.advanceTimersByTime(3);
    expect(master.disconnected && compressor.disconnected).toBe(true);
    expect(ctx.nodes.filter((n) => n.disconnected)).toHaveLength(2);
  });
});

describe('noise buffer', () => {
  it.each([
    [44100, 14112],
    [48000, 15360],
  ])('at %s Hz has %s frames of noise fading linearly to nothing', (rate, frames) => {
    FakeAudioContext.nextSampleRate = rate;
    const ctx = new FakeAudioContext();
    const buffer = makeNoiseBuffer(ctx as unknown as BaseAudioContext);
    expect([buffer.numberOfChannels, buffer.length, buffer.sampleRate]).toEqual([1, frames, rate]);
    const data = buffer.getChannelData(0);
    const outside = data.filter((v, i) => Math.abs(v) > 1 - i / frames);
    expect(outside).toHaveLength(0);
    expect(Math.max(...data.slice(0, 1000).map(Math.abs))).toBeGreaterThan(0.5);
  });

  it('is made once and shared by every noise layer of every play', async () => {
    const sfx = await loadSfx();
    sfx.playBubbleSfx();
    sfx.playBubbleSfx();
    const ctx = onlyContext();
    expect(ctx.buffers).toHaveLength(1);
    const sources = ctx.of(FakeBufferSource);
    expect(sources).toHaveLength(6);
    expect(sources.every((s) => s.buffer === ctx.buffers[0])).toBe(true);
  });
});

describe('context and resume rules', () => {
  it('prime makes the context and resumes it only when suspended; a failed resume is ignored', async () => {
    FakeAudioContext.nextState = 'suspended';
    const sfx = await loadSfx();
    sfx.primeBubbleSfx();
    const ctx = onlyContext();
    expect(ctx.resumeCalls).toBe(1);
    sfx.primeBubbleSfx();
    expect(ctx.resumeCalls).toBe(1);
    ctx.state = 'suspended';
    ctx.resumeOutcome = 'reject';
    sfx.primeBubbleSfx();
    await vi.runAllTimersAsync();
    expect(ctx.resumeCalls).toBe(2);
    expect(ctx.nodes).toHaveLength(0);
  });

  it('play on a suspended context resumes first and counts t0 from the resume', async () => {
    FakeAudioContext.nextState = 'suspended';
    FakeAudioContext.nextResumeOutcome = 'pending';
    const sfx = await loadSfx();
    sfx.playBubbleSfx();
    sfx.playBubbleSfx();
    const ctx = onlyContext();
    await vi.advanceTimersByTimeAsync(0);
    expect(ctx.nodes).toHaveLength(0);
    expect(ctx.resumeCalls).toBe(2);
    ctx.currentTime = 5;
    ctx.settleResume!(true);
    await vi.advanceTimersByTimeAsync(0);
    // Both plays waited for their resume and both sound after it.
    expect(ctx.of(FakeOscillator)).toHaveLength(12);
    expect(ctx.of(FakeGain)[0].gain.events[0]).toEqual(['set', 0.9, 5.01]);
  });

  it('a failed resume drops the play without a sound or an error', async () => {
    FakeAudioContext.nextState = 'suspended';
    const sfx = await loadSfx();
    sfx.primeBubbleSfx();
    const ctx = onlyContext();
    ctx.state = 'suspended';
    ctx.resumeOutcome = 'reject';
    expect(() => sfx.playBubbleSfx()).not.toThrow();
    await vi.runAllTimersAsync();
    expect(ctx.nodes).toHaveLength(0);
  });

  it('one shared context for the page; two quick plays give two complete sounds', async () => {
    const sfx = await loadSfx();
    sfx.playBubbleSfx();
    vi.advanceTimersByTime(50);
    sfx.primeBubbleSfx();
    sfx.playBubbleSfx();
    const ctx = onlyContext();
    expect(ctx.of(FakeCompressor)).toHaveLength(2);
    expect(ctx.nodes).toHaveLength(58);
  });

  it('does nothing without an audio facility and looks again on every call', async () => {
    vi.stubGlobal('AudioContext', undefined);
    const sfx = await loadSfx();
    expect(() => {
      sfx.primeBubbleSfx();
      sfx.playBubbleSfx();
    }).not.toThrow();
    expect(FakeAudioContext.instances).toHaveLength(0);
    vi.stubGlobal('webkitAudioContext', FakeAudioContext);
    sfx.playBubbleSfx();
    expect(onlyContext().of(FakeOscillator)).toHaveLength(6);
  });

  it('a platform that refuses to make a context plays nothing and does not throw', async () => {
    vi.stubGlobal(
      'AudioContext',
      class {
        constructor() {
          throw new Error('no audio device');
        }
      },
    );
    const sfx = await loadSfx();
    expect(() => {
      sfx.primeBubbleSfx();
      sfx.playBubbleSfx();
    }).not.toThrow();
  });
});
