import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';

const here = (p: string) => fileURLToPath(new URL(p, import.meta.url));

export default defineConfig({
  // The page's entry lives in assets/; sources sit in sibling folders and are reached by relative imports.
  root: here('./assets'),
  // Relative asset URLs so the built page loads from whatever scheme and folder the host serves it under.
  base: './',
  publicDir: false,
  plugins: [react()],
  build: {
    outDir: here('./dist'),
    emptyOutDir: true,
    // Keep every asset a real file, so the host serves them all the same way (no data: URLs).
    assetsInlineLimit: 0,
  },
});
