// The canvas's pixel store follows the device pixel ratio; drawing stays in CSS pixels.
import { petCanvasSize } from './petPackage';

/** A missing, zero or unusable ratio counts as 1. */
export function effectiveRatio(ratio: number | undefined | null): number {
  return typeof ratio === 'number' && Number.isFinite(ratio) && ratio > 0 ? ratio : 1;
}

export function backingStoreSize(ratio: number): { width: number; height: number } {
  return { width: Math.round(petCanvasSize.width * ratio), height: Math.round(petCanvasSize.height * ratio) };
}
