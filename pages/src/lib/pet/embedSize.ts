// The embed page's button size: the logical canvas size times the look's scale.
import { petCanvasSize } from './petPackage';

function scaled(length: number, hundredths: number): number {
  // Nearest integer, halves upward, in whole hundredths of a pixel.
  return Math.floor((length * hundredths + 50) / 100);
}

/** The scale has at most two decimals; working in hundredths keeps 150 × 0.61 = 91.5 a true half. */
export function scaledSize(scale: number): { width: number; height: number } {
  const hundredths = Math.round(scale * 100);
  return { width: scaled(petCanvasSize.width, hundredths), height: scaled(petCanvasSize.height, hundredths) };
}
