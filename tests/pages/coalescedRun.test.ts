// One run at a time, and one more after it when triggers came meanwhile.

import { expect, it, vi } from 'vitest';
import { coalescedRun } from '$lib/service/coalescedRun';

/** Work whose runs end when the test says, and which fails when told. */
function heldWork() {
  const ends: Array<(failed: boolean) => void> = [];
  const work = () =>
    new Promise<void>((resolve, reject) => ends.push((failed) => (failed ? reject(new Error('run failed')) : resolve())));
  const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
  /** Ends the run under way and lets the wrapper decide what comes next. */
  const end = async (failed = false) => {
    ends.at(-1)!(failed);
    await settle();
  };
  return { work, ends, end };
}

it.each([1, 2, 1000])('runs once more after a run, however many triggers (%i) came during it', async (count) => {
  const { work, ends, end } = heldWork();
  const trigger = coalescedRun(work);
  trigger();
  expect(ends).toHaveLength(1);
  for (let i = 0; i < count; i += 1) trigger();
  expect(ends).toHaveLength(1);
  await end();
  expect(ends).toHaveLength(2);
  await end();
  expect(ends).toHaveLength(2);
});

it('runs again at a trigger after the runs have ended, and after a run that failed', async () => {
  const { work, ends, end } = heldWork();
  const trigger = coalescedRun(work);
  trigger();
  await end(true);
  trigger();
  expect(ends).toHaveLength(2);
  trigger();
  await end(true);
  // The run asked for during the failed one starts all the same.
  expect(ends).toHaveLength(3);
  await end();
  trigger();
  expect(ends).toHaveLength(4);
});

it('begins a run no sooner than the spacing after the one before it began', async () => {
  vi.useFakeTimers();
  try {
    const starts: number[] = [];
    let end: () => void = () => undefined;
    const trigger = coalescedRun(() => {
      starts.push(Date.now());
      return new Promise<void>((resolve) => (end = resolve));
    }, 250);
    const t0 = Date.now();
    trigger();
    await vi.advanceTimersByTimeAsync(0);
    expect(starts).toEqual([t0]);
    trigger();
    await vi.advanceTimersByTimeAsync(100);
    end();
    // The run asked for waits out the spacing: it begins 250 ms after the first began, not when that one ended.
    await vi.advanceTimersByTimeAsync(149);
    expect(starts).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(starts).toEqual([t0, t0 + 250]);
    end();
    // A trigger long after the last run began starts at once.
    await vi.advanceTimersByTimeAsync(1000);
    trigger();
    await vi.advanceTimersByTimeAsync(0);
    expect(starts).toEqual([t0, t0 + 250, t0 + 1250]);
  } finally {
    vi.useRealTimers();
  }
});
