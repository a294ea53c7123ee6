import { defineConfig } from 'vitest/config';

// End-to-end tests drive the real executable under Xvfb: one file at a time.
export default defineConfig({
  test: {
    include: ['tests/e2e/**/*.test.ts'],
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 120_000,
  },
});
