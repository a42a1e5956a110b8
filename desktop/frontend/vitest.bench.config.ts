import { defineConfig } from 'vitest/config';

// The tree's speed with 3,000 requests, in Debian's chromium over the stand-in; prints its figures.
export default defineConfig({
  test: {
    include: ['e2e/bench/*.e2e.ts'],
    globalSetup: ['e2e/setup.ts'],
    environment: 'node',
    // A loaded machine may take longer than the default second to show a change.
    expect: { poll: { timeout: 5000, interval: 50 } },
    testTimeout: 120000,
    hookTimeout: 60000,
    fileParallelism: false,
  },
});
