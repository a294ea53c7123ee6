import { defineConfig } from 'vitest/config';

// End-to-end tests drive the real executable under Xvfb: one file at a time.
export default defineConfig({
  test: {
    include: ['tests/e2e/**/*.test.ts'],
    fileParallelism: false,
    // Each wait inside a test is bounded on its own; these only stop a test
    // that hangs, and leave room for a machine that is busy with a build.
    testTimeout: 120_000,
    hookTimeout: 180_000,
  },
});
