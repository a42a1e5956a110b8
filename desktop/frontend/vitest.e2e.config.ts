import { defineConfig } from 'vitest/config';

// The end-to-end tests: the built interface in Debian's chromium over the stand-in bridge.
export default defineConfig({
  test: {
    include: ['e2e/*.e2e.ts'],
    globalSetup: ['e2e/setup.ts'],
    environment: 'node',
    // A loaded machine may take longer than the default second to show a change.
    expect: { poll: { timeout: 5000, interval: 50 } },
    testTimeout: 20000,
    hookTimeout: 60000,
    maxWorkers: 4,
  },
});
