// The pet's click sound, shared by every caller in the page: one audio context
// for the page's lifetime and one noise buffer per sample rate.
import { makeNoiseBuffer, playSeconds, releaseSlackMs, scheduleBubblePlay } from './bubbleVoices';

type AudioContextConstructor = new () => AudioContext;

let sharedContext: AudioContext | null = null;
let noiseBuffer: AudioBuffer | null = null;

function audioContextConstructor(): AudioContextConstructor | undefined {
  const scope = globalThis as { AudioContext?: AudioContextConstructor; webkitAudioContext?: AudioContextConstructor };
  return scope.AudioContext ?? scope.webkitAudioContext;
}

/** The page's audio context, made at first need; none where the platform has no audio. */
function audioContext(): AudioContext | null {
  if (sharedContext) return sharedContext;
  const Constructor = audioContextConstructor();
  if (!Constructor) return null;
  try {
    sharedContext = new Constructor();
  } catch {
    // A platform that refuses a context (too many, no device) plays nothing;
    // a later call tries again.
    return null;
  }
  return sharedContext;
}

function noiseFor(ctx: AudioContext): AudioBuffer {
  if (!noiseBuffer || noiseBuffer.sampleRate !== ctx.sampleRate) noiseBuffer = makeNoiseBuffer(ctx);
  return noiseBuffer;
}

function play(ctx: AudioContext): void {
  const { t0, master, compressor } = scheduleBubblePlay(ctx, noiseFor(ctx));
  // Disconnect once every voice has long stopped, so finished plays do not pile up.
  const delay = Math.max(0, (t0 + playSeconds - ctx.currentTime) * 1000 + releaseSlackMs);
  setTimeout(() => {
    master.disconnect();
    compressor.disconnect();
  }, delay);
}

/** Makes the audio context and wakes it; call it inside a mouse-press handler. */
export function primeBubbleSfx(): void {
  const ctx = audioContext();
  if (ctx && ctx.state === 'suspended') ctx.resume().catch(() => {});
}

/** Plays the sound now, or as soon as a suspended context has resumed. */
export function playBubbleSfx(): void {
  const ctx = audioContext();
  if (!ctx) return;
  if (ctx.state === 'running') {
    play(ctx);
    return;
  }
  ctx.resume().then(
    () => play(ctx),
    () => {},
  );
}
