import { describe, expect, it } from 'vitest';
import { derivePalette, parseAccent, rgba, vividColor } from '$lib/pet/palette';

const keys = ['core', 'shell', 'deep', 'rim', 'outline', 'vein', 'tentacle', 'oral', 'glow', 'spark'] as const;
const rgb = (r: number, g: number, b: number) => ({ r, g, b });

describe('derivePalette', () => {
  // accent, mood, V, then the ten colours in key order.
  it.each([
    ['#c8f6ff', 'neutral', [202, 255, 255], [[225, 255, 255], [203, 254, 255], [152, 213, 221], [238, 255, 255], [137, 187, 193], [219, 255, 255], [203, 254, 255], [213, 255, 255], [185, 253, 250], [241, 255, 255]]],
    ['#a7f4cf', 'happy', [173, 255, 255], [[209, 255, 255], [180, 254, 255], [131, 213, 221], [229, 255, 255], [118, 187, 193], [201, 255, 255], [178, 254, 255], [189, 255, 255], [162, 253, 250], [234, 255, 255]]],
    ['#f00', 'grumpy', [255, 11, 14], [[255, 118, 120], [247, 54, 57], [191, 32, 43], [255, 177, 178], [172, 26, 34], [251, 109, 110], [250, 40, 43], [255, 60, 62], [229, 53, 53], [255, 192, 192]]],
    ['not a colour', 'neutral', [141, 255, 255], [[191, 255, 255], [153, 254, 255], [107, 213, 221], [219, 255, 255], [96, 187, 193], [182, 255, 255], [150, 254, 255], [164, 255, 255], [135, 253, 250], [225, 255, 255]]],
  ] as const)('%s with %s', (accent, mood, vivid, colours) => {
    expect(vividColor(accent, mood)).toEqual(rgb(vivid[0], vivid[1], vivid[2]));
    const palette = derivePalette(accent, mood);
    expect(Object.keys(palette)).toEqual(keys);
    expect(keys.map((k) => [palette[k].r, palette[k].g, palette[k].b])).toEqual(colours);
  });

  it('treats an unknown mood as neutral', () => {
    expect(derivePalette('#a7f4cf', 'Happy')).toEqual(derivePalette('#a7f4cf', 'neutral'));
    expect(derivePalette('#a7f4cf', 'constructor')).toEqual(derivePalette('#a7f4cf', 'neutral'));
    expect(derivePalette('#a7f4cf', undefined)).toEqual(derivePalette('#a7f4cf', 'neutral'));
  });

  it('clamps after the mood offset, before the vivid step', () => {
    // 0 − 22 would be −22 without the clamp; clamped, black with the sleepy mood is (0, 0, 4).
    const avg = 4 / 3;
    const expected = rgb(
      Math.round(avg + (0 - avg) * 1.22 + 9.4),
      Math.round(avg + (0 - avg) * 1.28 + 33.04),
      Math.round(avg + (4 - avg) * 1.34 + 40.8),
    );
    expect(vividColor('#000000', 'sleepy')).toEqual(expected);
  });
});

describe('parseAccent', () => {
  it.each([
    ['abc', rgb(170, 187, 204)],
    [' #ABC ', rgb(170, 187, 204)],
    ['a#bc', rgb(170, 187, 204)],
    ['#c8f6ff', rgb(200, 246, 255)],
    ['#abcd', rgb(146, 236, 255)],
    ['', rgb(146, 236, 255)],
    ['##abc', rgb(146, 236, 255)],
    ['#ggg', rgb(146, 236, 255)],
    [null, rgb(146, 236, 255)],
    [0xabc, rgb(146, 236, 255)],
  ])('%j', (accent, colour) => {
    expect(parseAccent(accent)).toEqual(colour);
  });
});

describe('rgba', () => {
  it.each([
    [0.336, 'rgba(1, 2, 3, 0.336)'],
    [1.2, 'rgba(1, 2, 3, 1)'],
    [-0.5, 'rgba(1, 2, 3, 0)'],
    [0, 'rgba(1, 2, 3, 0)'],
  ])('alpha %s', (alpha, text) => {
    expect(rgba(rgb(1, 2, 3), alpha)).toBe(text);
  });
});
