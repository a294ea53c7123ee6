// Script and painting time of one jellyfish frame in the app's own web engine,
// with the tentacles' glow as the canvas's own shadow (blur 3, off the
// engine's fast blur) and as drawn by the pet window (the scaled layer on the
// fast blur), and without that glow at all for the floor.
//
//   unshare -n bash -c 'ip link set lo up && npx tsx bench/pet_glow_bench.ts [--rounds N]'
//
// The frames are drawn in the test build's pet page (MIVO_TEST_BIN, default
// build-test/mivo) on an Xvfb desktop, 40 frames at fixed times a round, each
// frame's painting finished by reading a pixel back.

import { parseArgs } from 'node:util';

import { bundlePageModule, loadPageModule, startDesktop, startDrivenApp } from '../tests/e2e/harness';
import type { FrameCase, GlowWay } from '../tests/e2e/look-support/glowFrames';

const { values } = parseArgs({ options: { rounds: { type: 'string', default: '20' } } });
const rounds = Number(values.rounds);

const cases: FrameCase[] = Array.from({ length: 40 }, (_, i) => ({
  t: 0.37 + i * 1.613,
  activity: ['idle', 'walk', 'think', 'talk'][i % 4],
  mood: 'neutral',
  accentColor: '#92ecff',
  tilt: 0.1,
  swayBoost: 0.3,
}));

const desktop = await startDesktop({});
const driven = await startDrivenApp(desktop);
try {
  const code = await bundlePageModule({ entry: 'tests/e2e/look-support/glowFrames.ts', globalName: '__benchGlow' });
  await loadPageModule(driven.pages, 'pet', code);
  const time = (way: GlowWay, ratio: number) =>
    driven.pages.exec<number>(
      'pet',
      'return globalThis.__benchGlow.frameTime(arguments[0], arguments[1], arguments[2], arguments[3]);',
      cases,
      ratio,
      way,
      rounds,
    );
  for (const ratio of [1, 2]) {
    // Alternating, so that a busy moment of the machine falls on all three.
    const figures: Record<GlowWay, number[]> = { direct: [], fast: [], none: [] };
    for (let i = 0; i < 5; i++) for (const way of ['direct', 'fast', 'none'] as const) figures[way].push(await time(way, ratio));
    const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
    console.log(
      `ratio ${ratio}: a frame takes ${median(figures.direct).toFixed(2)} ms with the canvas's own glow, ` +
        `${median(figures.fast).toFixed(2)} ms with the layer on the fast blur, ` +
        `${median(figures.none).toFixed(2)} ms without the tentacles' glow (medians of 5)`,
    );
  }
} finally {
  await driven.stop();
  await desktop.stop();
}
