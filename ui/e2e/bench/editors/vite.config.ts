import { defineConfig } from 'vite';
import { fileURLToPath } from 'node:url';

// The editor comparison's own page bundle, never part of the app: built by
// editor-compare.bench-run.ts into the benchmark's vault and imported there
// into the real window. Its manifest gives each editor's chunk sizes.
export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  base: './',
  publicDir: false,
  logLevel: 'warn',
  build: {
    emptyOutDir: true,
    manifest: true,
    assetsInlineLimit: 0,
    // Sizes as they ship; the app's own build does not minify less or more.
    reportCompressedSize: false,
    chunkSizeWarningLimit: 100_000,
    rollupOptions: {
      input: fileURLToPath(new URL('./entry.ts', import.meta.url)),
      preserveEntrySignatures: 'exports-only',
      output: { entryFileNames: 'entry.js' },
    },
  },
});
