import { svelte } from '@sveltejs/vite-plugin-svelte';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

import { buildDefines } from './pages/buildDefines.ts';

// Unit tests of the pages' modules and the fixture pet service.
export default defineConfig({
  plugins: [svelte({ configFile: false })],
  resolve: {
    alias: { $lib: fileURLToPath(new URL('./pages/src/lib', import.meta.url)) },
  },
  // The same build constants as the release build's pages.
  define: buildDefines(),
  test: {
    include: ['tests/pages/**/*.test.ts', 'tests/fixture/**/*.test.ts'],
    environment: 'node',
    // Several files drive the real client against a fixture service in child
    // processes; on a machine with two busy cores they need more than the
    // default 5 s.
    testTimeout: 30_000,
    hookTimeout: 60_000,
  },
});
