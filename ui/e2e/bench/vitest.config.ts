import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';

// Benchmarks of the real app; run with: npx vitest run -c e2e/bench/vitest.config.ts
export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  test: { include: ['**/*.bench-run.ts'], environment: 'node', testTimeout: 180_000, hookTimeout: 90_000 },
});
