// The ten drawing colours of the jellyfish, derived from the accent colour and the mood.

export interface Rgb {
  r: number;
  g: number;
  b: number;
}

export type PaletteKey =
  | 'core'
  | 'shell'
  | 'deep'
  | 'rim'
  | 'outline'
  | 'vein'
  | 'tentacle'
  | 'oral'
  | 'glow'
  | 'spark';

export type Palette = Record<PaletteKey, Rgb>;

export const fallbackAccent: Readonly<Rgb> = Object.freeze({ r: 146, g: 236, b: 255 });
export const white: Readonly<Rgb> = Object.freeze({ r: 255, g: 255, b: 255 });

const moodOffsets: Readonly<Record<string, Rgb>> = Object.freeze({
  neutral: { r: 0, g: 0, b: 0 },
  happy: { r: 6, g: 12, b: 14 },
  grumpy: { r: -16, g: -10, b: -6 },
  sleepy: { r: -22, g: -12, b: 4 },
  excited: { r: 10, g: 20, b: 26 },
});

// Each palette colour is the vivid colour mixed toward a target with a weight.
const mixes: ReadonlyArray<readonly [PaletteKey, Rgb, number]> = [
  ['core', { r: 255, g: 255, b: 255 }, 0.44],
  ['shell', { r: 210, g: 250, b: 255 }, 0.18],
  ['deep', { r: 10, g: 92, b: 124 }, 0.26],
  ['rim', { r: 255, g: 255, b: 255 }, 0.68],
  ['outline', { r: 10, g: 55, b: 74 }, 0.34],
  ['vein', { r: 244, g: 255, b: 255 }, 0.4],
  ['tentacle', { r: 214, g: 250, b: 255 }, 0.12],
  ['oral', { r: 255, g: 255, b: 255 }, 0.2],
  ['glow', { r: 110, g: 245, b: 228 }, 0.18],
  ['spark', { r: 255, g: 255, b: 255 }, 0.74],
];

/** Nearest integer with halves upward, then into 0..255. */
function channel(value: number): number {
  return Math.min(255, Math.max(0, Math.round(value)));
}

const hex3 = /^[0-9a-fA-F]{3}$/;
const hex6 = /^[0-9a-fA-F]{6}$/;

/** The accent as a colour: 3 or 6 hex digits after the first "#" is removed, else the fallback. */
export function parseAccent(accent: unknown): Rgb {
  if (typeof accent !== 'string') return { ...fallbackAccent };
  const digits = accent.trim().replace('#', '');
  if (hex3.test(digits)) {
    const [r, g, b] = [...digits].map((d) => parseInt(d + d, 16));
    return { r, g, b };
  }
  if (hex6.test(digits)) {
    return {
      r: parseInt(digits.slice(0, 2), 16),
      g: parseInt(digits.slice(2, 4), 16),
      b: parseInt(digits.slice(4, 6), 16),
    };
  }
  return { ...fallbackAccent };
}

/** The accent after the mood's offsets and the pull toward a vivid cyan: the colour every mix starts from. */
export function vividColor(accent: unknown, mood: unknown): Rgb {
  const base = parseAccent(accent);
  const known = typeof mood === 'string' && Object.hasOwn(moodOffsets, mood);
  const offset = known ? moodOffsets[mood as string] : moodOffsets.neutral;
  const r = channel(base.r + offset.r);
  const g = channel(base.g + offset.g);
  const b = channel(base.b + offset.b);
  const avg = (r + g + b) / 3;
  return {
    r: channel(avg + (r - avg) * 1.22 + 9.4),
    g: channel(avg + (g - avg) * 1.28 + 33.04),
    b: channel(avg + (b - avg) * 1.34 + 40.8),
  };
}

export function derivePalette(accent: unknown, mood: unknown): Palette {
  const v = vividColor(accent, mood);
  const palette = {} as Palette;
  for (const [key, target, weight] of mixes) {
    palette[key] = {
      r: channel(v.r + (target.r - v.r) * weight),
      g: channel(v.g + (target.g - v.g) * weight),
      b: channel(v.b + (target.b - v.b) * weight),
    };
  }
  return palette;
}

/** A colour with an alpha in the canvas's rgba() notation; the alpha is clamped to 0..1. */
export function rgba(color: Readonly<Rgb>, alpha: number): string {
  const a = Math.min(1, Math.max(0, alpha));
  return `rgba(${color.r}, ${color.g}, ${color.b}, ${a})`;
}
