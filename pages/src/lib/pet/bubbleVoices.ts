// The synthesized click sound: two quick rising bubbles over a short water wash
// and a low, wobbling tail. Only exponential ramps and set values are used, so
// every level must stay above zero (0.0001 stands for silence).

export interface BubbleVoice {
  toneStart: number;
  tonePeak: number;
  toneEnd: number;
  toneGain: number;
  chirpStart: number;
  chirpPeak: number;
  chirpEnd: number;
  chirpGain: number;
  noiseStart: number;
  noiseEnd: number;
  noiseGain: number;
  duration: number;
}

export const bubbleA: Readonly<BubbleVoice> = Object.freeze({
  toneStart: 240,
  tonePeak: 540,
  toneEnd: 360,
  toneGain: 0.42,
  chirpStart: 860,
  chirpPeak: 1480,
  chirpEnd: 980,
  chirpGain: 0.2,
  noiseStart: 1200,
  noiseEnd: 2300,
  noiseGain: 0.08,
  duration: 0.25,
});

export const bubbleB: Readonly<BubbleVoice> = Object.freeze({
  toneStart: 320,
  tonePeak: 760,
  toneEnd: 470,
  toneGain: 0.28,
  chirpStart: 1180,
  chirpPeak: 1880,
  chirpEnd: 1260,
  chirpGain: 0.15,
  noiseStart: 1600,
  noiseEnd: 2900,
  noiseGain: 0.052,
  duration: 0.18,
});

/** Length of the noise buffer, s; its amplitude falls linearly to zero over it. */
export const noiseSeconds = 0.32;
/** The last event of a play lies this long after its start. */
export const playSeconds = 1.14;
/** Extra wait before the release, ms. */
export const releaseSlackMs = 90;

const silent = 0.0001;

export function makeNoiseBuffer(ctx: BaseAudioContext): AudioBuffer {
  const frames = Math.floor(ctx.sampleRate * noiseSeconds);
  const buffer = ctx.createBuffer(1, frames, ctx.sampleRate);
  const data = buffer.getChannelData(0);
  for (let i = 0; i < frames; i++) data[i] = (Math.random() * 2 - 1) * (1 - i / frames);
  return buffer;
}

function filter(ctx: BaseAudioContext, type: BiquadFilterType, q: number): BiquadFilterNode {
  const node = ctx.createBiquadFilter();
  node.type = type;
  node.Q.value = q;
  return node;
}

function oscillator(ctx: BaseAudioContext, type: OscillatorType): OscillatorNode {
  const node = ctx.createOscillator();
  node.type = type;
  return node;
}

function noiseSource(ctx: BaseAudioContext, noise: AudioBuffer): AudioBufferSourceNode {
  const node = ctx.createBufferSource();
  node.buffer = noise;
  return node;
}

function bubble(ctx: BaseAudioContext, noise: AudioBuffer, out: AudioNode, p: Readonly<BubbleVoice>, s: number): void {
  const d = p.duration;

  const tone = oscillator(ctx, 'sine');
  const toneFilter = filter(ctx, 'lowpass', 1.6);
  const toneGain = ctx.createGain();
  tone.frequency.setValueAtTime(p.toneStart, s);
  tone.frequency.exponentialRampToValueAtTime(p.tonePeak, s + 0.34 * d);
  tone.frequency.exponentialRampToValueAtTime(p.toneEnd, s + d);
  toneFilter.frequency.setValueAtTime(p.tonePeak * 3.1, s);
  toneGain.gain.setValueAtTime(silent, s);
  toneGain.gain.exponentialRampToValueAtTime(p.toneGain, s + 0.018);
  toneGain.gain.exponentialRampToValueAtTime(silent, s + d + 0.03);
  tone.connect(toneFilter).connect(toneGain).connect(out);
  tone.start(s);
  tone.stop(s + d + 0.05);

  const chirp = oscillator(ctx, 'triangle');
  const chirpFilter = filter(ctx, 'bandpass', 2.4);
  const chirpGain = ctx.createGain();
  chirp.frequency.setValueAtTime(p.chirpStart, s + 0.012);
  chirp.frequency.exponentialRampToValueAtTime(p.chirpPeak, s + 0.28 * d);
  chirp.frequency.exponentialRampToValueAtTime(p.chirpEnd, s + 0.74 * d);
  chirpFilter.frequency.setValueAtTime(p.chirpPeak, s);
  chirpGain.gain.setValueAtTime(silent, s);
  chirpGain.gain.exponentialRampToValueAtTime(p.chirpGain, s + 0.02);
  chirpGain.gain.exponentialRampToValueAtTime(silent, s + 0.86 * d);
  chirp.connect(chirpFilter).connect(chirpGain).connect(out);
  chirp.start(s + 0.008);
  chirp.stop(s + 0.92 * d);

  const hiss = noiseSource(ctx, noise);
  const hissFilter = filter(ctx, 'bandpass', 1.1);
  const hissGain = ctx.createGain();
  hissFilter.frequency.setValueAtTime(p.noiseStart, s);
  hissFilter.frequency.exponentialRampToValueAtTime(p.noiseEnd, s + 0.68 * d);
  hissGain.gain.setValueAtTime(silent, s);
  hissGain.gain.exponentialRampToValueAtTime(p.noiseGain, s + 0.014);
  hissGain.gain.exponentialRampToValueAtTime(silent, s + 0.82 * d);
  hiss.connect(hissFilter).connect(hissGain).connect(out);
  hiss.start(s);
  hiss.stop(s + 0.9 * d);
}

function wash(ctx: BaseAudioContext, noise: AudioBuffer, out: AudioNode, s: number): void {
  const source = noiseSource(ctx, noise);
  const lowpass = filter(ctx, 'lowpass', 0.3);
  const bandpass = filter(ctx, 'bandpass', 0.45);
  const gain = ctx.createGain();
  lowpass.frequency.setValueAtTime(1800, s);
  lowpass.frequency.exponentialRampToValueAtTime(900, s + 0.22);
  lowpass.frequency.exponentialRampToValueAtTime(420, s + 0.74);
  bandpass.frequency.setValueAtTime(720, s);
  bandpass.frequency.exponentialRampToValueAtTime(560, s + 0.26);
  bandpass.frequency.exponentialRampToValueAtTime(340, s + 0.68);
  gain.gain.setValueAtTime(silent, s);
  gain.gain.exponentialRampToValueAtTime(0.046, s + 0.06);
  gain.gain.exponentialRampToValueAtTime(0.022, s + 0.24);
  gain.gain.exponentialRampToValueAtTime(silent, s + 0.78);
  source.connect(lowpass).connect(bandpass).connect(gain).connect(out);
  source.start(s);
  source.stop(s + 0.82);
}

function tail(ctx: BaseAudioContext, out: AudioNode, s: number): void {
  const tone = oscillator(ctx, 'sine');
  const lowpass = filter(ctx, 'lowpass', 0.2);
  const gain = ctx.createGain();
  const tremolo = oscillator(ctx, 'sine');
  const depth = ctx.createGain();
  tone.frequency.setValueAtTime(430, s);
  tone.frequency.exponentialRampToValueAtTime(300, s + 0.22);
  tone.frequency.exponentialRampToValueAtTime(220, s + 0.76);
  lowpass.frequency.setValueAtTime(980, s);
  lowpass.frequency.exponentialRampToValueAtTime(540, s + 0.34);
  lowpass.frequency.exponentialRampToValueAtTime(300, s + 0.82);
  gain.gain.setValueAtTime(silent, s);
  gain.gain.exponentialRampToValueAtTime(0.038, s + 0.07);
  gain.gain.exponentialRampToValueAtTime(0.018, s + 0.28);
  gain.gain.exponentialRampToValueAtTime(silent, s + 0.86);
  // The wobble: a slow sine added to the tail's level.
  tremolo.frequency.setValueAtTime(3.4, s);
  depth.gain.setValueAtTime(0.012, s);
  depth.gain.exponentialRampToValueAtTime(0.022, s + 0.22);
  depth.gain.exponentialRampToValueAtTime(silent, s + 0.82);
  tremolo.connect(depth).connect(gain.gain);
  tone.connect(lowpass).connect(gain).connect(out);
  for (const node of [tone, tremolo]) {
    node.start(s);
    node.stop(s + 0.88);
  }
}

export interface ScheduledPlay {
  t0: number;
  master: GainNode;
  compressor: DynamicsCompressorNode;
}

/** Builds one play's graph and schedules all of it, starting 10 ms from now. */
export function scheduleBubblePlay(ctx: BaseAudioContext, noise: AudioBuffer): ScheduledPlay {
  const t0 = ctx.currentTime + 0.01;

  const master = ctx.createGain();
  master.gain.setValueAtTime(0.9, t0);
  master.gain.exponentialRampToValueAtTime(0.62, t0 + 0.18);
  master.gain.exponentialRampToValueAtTime(silent, t0 + 0.62);

  const compressor = ctx.createDynamicsCompressor();
  compressor.threshold.value = -28;
  compressor.knee.value = 14;
  compressor.ratio.value = 4.2;
  compressor.attack.value = 0.002;
  compressor.release.value = 0.18;

  master.connect(compressor).connect(ctx.destination);

  bubble(ctx, noise, master, bubbleA, t0);
  bubble(ctx, noise, master, bubbleB, t0 + 0.11);
  wash(ctx, noise, master, t0 + 0.05);
  tail(ctx, master, t0 + 0.08);
  return { t0, master, compressor };
}
