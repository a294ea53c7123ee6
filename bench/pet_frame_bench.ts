// Script time of one jellyfish frame (the palette and the four drawing passes)
// in a real browser engine: Debian's chromium, driven by playwright-core.
//
//   node --import tsx bench/pet_frame_bench.ts
//
// The frame code is bundled from the pages' sources together with the timing
// loops of pet_frame_page.ts and run in a blank page. Reported per frame: the
// script time on a real canvas (back to back, and one frame per animation frame
// as the component draws), the frame code alone against a context that draws
// nothing, and the script time plus painting.
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { launchChromium } from '../tests/e2e/embed-support/browser';
import type { Figures } from './pet_frame_page';

const entry = fileURLToPath(new URL('./pet_frame_page.ts', import.meta.url));

async function bundle(): Promise<string> {
  const result = await build({
    configFile: false,
    logLevel: 'silent',
    build: {
      write: false,
      minify: true,
      lib: { entry, formats: ['iife'], name: 'petFrameBench', fileName: 'pet-frame' },
    },
  });
  for (const output of Array.isArray(result) ? result : [result]) {
    if ('output' in output) return output.output[0].code;
  }
  throw new Error('the bundle produced no code');
}

async function main(): Promise<void> {
  const code = await bundle();
  const browser = await launchChromium();
  try {
    const page = await browser.newPage({ viewport: { width: 400, height: 400 }, deviceScaleFactor: 1 });
    await page.setContent('<!doctype html><body></body>');
    await page.addScriptTag({ content: code });
    console.log(`chromium ${browser.version()}, software rendering (--disable-gpu)`);
    for (const [label, particles, ratio] of [
      ['with particles, ratio 1', true, 1],
      ['without particles, ratio 1', false, 1],
      ['with particles, ratio 2', true, 2],
    ] as const) {
      // A text, not a function: the page must not see this process's helpers.
      const f = (await page.evaluate(`petFrameBench.measure(${particles}, ${ratio})`)) as Figures;
      console.log(
        `${label.padEnd(27)} script ${f.tightUs.toFixed(0)} µs back to back, ${f.pacedUs.toFixed(0)} µs one per ` +
          `animation frame; our code alone ${f.codeOnlyUs.toFixed(1)} µs; with painting ${f.paintedUs.toFixed(0)} µs`,
      );
    }
  } finally {
    await browser.close();
  }
}

await main();
