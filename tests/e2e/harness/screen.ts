// Screenshots of the whole screen, as the compositor shows it.

import type { Desktop } from './desktop';

export type Rgb = [number, number, number];

export class Screenshot {
  constructor(
    readonly width: number,
    readonly height: number,
    /** Packed RGB, 3 bytes a pixel, rows top to bottom. */
    private readonly data: Buffer,
  ) {}

  pixel(x: number, y: number): Rgb {
    if (x < 0 || y < 0 || x >= this.width || y >= this.height) {
      throw new Error(`pixel (${x}, ${y}) lies outside the ${this.width}x${this.height} screen`);
    }
    const i = (y * this.width + x) * 3;
    return [this.data[i], this.data[i + 1], this.data[i + 2]];
  }

  /** The pixels of a rectangle, row by row, for comparing two regions. */
  region(x: number, y: number, width: number, height: number): Rgb[] {
    const out: Rgb[] = [];
    for (let j = 0; j < height; j++) for (let i = 0; i < width; i++) out.push(this.pixel(x + i, y + j));
    return out;
  }
}

/** "#rrggbb" as RGB. */
export function rgb(hex: string): Rgb {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(hex);
  if (!m) throw new Error(`not a colour: ${hex}`);
  return [parseInt(m[1], 16), parseInt(m[2], 16), parseInt(m[3], 16)];
}

/** Whether two colours differ by at most `tolerance` in every channel. */
export function near(a: Rgb, b: Rgb, tolerance = 2): boolean {
  return a.every((v, i) => Math.abs(v - b[i]) <= tolerance);
}

/** Takes a screenshot of the root window (binary PPM from ImageMagick's import). */
export async function screenshot(d: Desktop): Promise<Screenshot> {
  const r = await d.run('import', ['-window', 'root', '-depth', '8', 'ppm:-'], 20_000);
  if (r.code !== 0) throw new Error(`import failed: ${r.stderr.trim()}`);
  return parsePpm(r.stdoutBytes);
}

/** Saves a screenshot as PNG, for a person to look at. */
export async function savePng(d: Desktop, file: string): Promise<void> {
  await d.check('import', ['-window', 'root', file], 20_000);
}

export function parsePpm(bytes: Buffer): Screenshot {
  // Header: "P6", width, height, maximum value, separated by whitespace, then
  // one whitespace byte and the pixels.
  const fields: string[] = [];
  let i = 0;
  while (fields.length < 4) {
    while (i < bytes.length && /\s/.test(String.fromCharCode(bytes[i]))) i++;
    if (bytes[i] === 0x23) {
      while (i < bytes.length && bytes[i] !== 0x0a) i++;
      continue;
    }
    let token = '';
    while (i < bytes.length && !/\s/.test(String.fromCharCode(bytes[i]))) token += String.fromCharCode(bytes[i++]);
    fields.push(token);
  }
  i++;
  const [magic, w, h, max] = fields;
  if (magic !== 'P6' || max !== '255') throw new Error(`not an 8-bit binary PPM: ${fields.join(' ')}`);
  const width = Number(w);
  const height = Number(h);
  const data = bytes.subarray(i, i + width * height * 3);
  if (data.length !== width * height * 3) throw new Error('the screenshot is cut short');
  return new Screenshot(width, height, data);
}
