import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';

// End-to-end tests of the real desktop binary, driven through WebKitWebDriver.
// Run inside a display and a session bus (scripts/test.sh uses xvfb-run and dbus-run-session).
export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  test: {
    include: ['**/*.test.ts'],
    environment: 'node',
    // Bounds that only catch a hang: a test's waits end as soon as their state is seen, each
    // within the harness's WAIT_MS, so these hold on a busy two-core machine at no cost.
    testTimeout: 240_000,
    hookTimeout: 240_000,
    // One app window at a time: the machines are small and the display is shared.
    fileParallelism: false,
  },
});
