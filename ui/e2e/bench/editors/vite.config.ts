import { defineConfig, type Plugin } from 'vite';
import { fileURLToPath } from 'node:url';

// The editor comparison's own page bundle, never part of the app, built by
// editor-compare.bench-run.ts in two forms. Chunked (the default): its
// manifest gives each editor's chunk sizes as they would ship. With
// BENCH_SCRIPT=entry|textarea|monaco|codemirror: that part as one classic
// script, everything it loads inlined and its styles put in by the script
// itself, which the benchmark hands to the driver to run in the real window;
// the page's policy runs no script from any other address.
const part = process.env.BENCH_SCRIPT;
const here = (file: string) => fileURLToPath(new URL(file, import.meta.url));
const INPUTS: Record<string, string> = {
  entry: here('./entry.ts'),
  textarea: here('./textarea-variant.ts'),
  monaco: here('./monaco-variant.ts'),
  codemirror: here('./codemirror-variant.ts'),
};

/** Moves the build's style sheets into its script, which adds them to the page as it starts. */
function stylesInScript(): Plugin {
  return {
    name: 'bench-styles-in-script',
    apply: 'build',
    enforce: 'post',
    generateBundle(_, bundle) {
      const sheets = Object.values(bundle).filter((file) => file.type === 'asset' && file.fileName.endsWith('.css'));
      const css = sheets.map((sheet) => (sheet.type === 'asset' ? (typeof sheet.source === 'string' ? sheet.source : new TextDecoder().decode(sheet.source)) : '')).join('\n');
      for (const sheet of sheets) delete bundle[sheet.fileName];
      const entry = Object.values(bundle).find((file) => file.type === 'chunk' && file.isEntry);
      if (!entry || entry.type !== 'chunk') throw new Error('the bench script has no entry chunk');
      if (css) entry.code = `(()=>{const s=document.createElement('style');s.textContent=${JSON.stringify(css)};document.head.appendChild(s);})();\n${entry.code}`;
      // The note view's own worker file comes along with its setup; the bench's Monaco starts the inlined one instead.
      const left = Object.keys(bundle).filter((name) => name !== entry.fileName && !/\/editor\.worker-[\w-]+\.js$/.test(name));
      for (const name of Object.keys(bundle)) if (name !== entry.fileName && !left.includes(name)) delete bundle[name];
      if (left.length) throw new Error(`the bench script is not self-contained: ${left.join(', ')}`);
    },
  };
}

export default defineConfig(
  part
    ? {
        root: here('.'),
        base: './',
        publicDir: false,
        logLevel: 'warn',
        define: { 'import.meta.env.VITE_BENCH_SCRIPT': JSON.stringify('1') },
        resolve: { alias: [{ find: /^\.\/monaco-worker$/, replacement: here('./monaco-worker-inline.ts') }] },
        plugins: [stylesInScript()],
        build: {
          emptyOutDir: false,
          // Fonts and images as data: addresses, which the page's policy allows.
          assetsInlineLimit: () => true,
          cssCodeSplit: false,
          reportCompressedSize: false,
          chunkSizeWarningLimit: 100_000,
          rollupOptions: {
            input: INPUTS[part] ?? (() => { throw new Error(`no bench part ${part}`); })(),
            // Its exports are what the benchmark reads: `var __editorBenchPart`, in the scope the script runs in.
            preserveEntrySignatures: 'strict',
            output: { format: 'iife', name: '__editorBenchPart', inlineDynamicImports: true, entryFileNames: `${part}.js` },
          },
        },
      }
    : {
        root: here('.'),
        base: './',
        publicDir: false,
        logLevel: 'warn',
        define: { 'import.meta.env.VITE_BENCH_SCRIPT': JSON.stringify('') },
        build: {
          emptyOutDir: true,
          manifest: true,
          assetsInlineLimit: 0,
          // Sizes as they ship; the app's own build does not minify less or more.
          reportCompressedSize: false,
          chunkSizeWarningLimit: 100_000,
          rollupOptions: {
            input: INPUTS.entry,
            preserveEntrySignatures: 'exports-only',
            output: { entryFileNames: 'entry.js' },
          },
        },
      },
);
