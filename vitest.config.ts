import { svelte } from '@sveltejs/vite-plugin-svelte';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// Unit tests of the pages' modules and the fixture pet service.
export default defineConfig({
  plugins: [svelte({ configFile: false })],
  resolve: {
    alias: { $lib: fileURLToPath(new URL('./pages/src/lib', import.meta.url)) },
  },
  define: { __MIVO_CLOUD_ORIGIN__: JSON.stringify('https://mivo.im') },
  test: {
    include: ['tests/pages/**/*.test.ts', 'tests/fixture/**/*.test.ts'],
    environment: 'node',
  },
});
