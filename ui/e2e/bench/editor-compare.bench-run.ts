// The editor's cost, measured for a decision: the same notes in Monaco as the
// note view configures it and in CodeMirror 6, beside a plain text field, in
// the real window. Per editor: key press to the end of the next frame (real
// keys from WebKitWebDriver, the editors taking turns in one window), time to
// an editable and to a coloured note, the web process's memory (each editor
// in a window of its own, the text field's window as the baseline) and the
// bytes each ships. The editors come from a bundle of their own
// (bench/editors), built here: chunked for the sizes, and each part as one
// script the driver runs in the window, which the page's policy allows where
// it refuses any script from another address.
import { execFile } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { launchApp, removeQuietly, setUpWorkspace, waitFor, type RunningApp } from '../harness';
import { bytesOf, filesNeeded, keyMatching, type Manifest } from './editors/bundle-size';
import { BENCH_NOTES } from './editors/notes';
import { appPid, descendants, processName, pssKb, rollupKb } from './processes';

type Kind = 'textarea' | 'monaco' | 'codemirror';
const KINDS: Kind[] = ['textarea', 'monaco', 'codemirror'];
const NAMES: Record<Kind, string> = { textarea: 'plain text field', monaco: 'Monaco (as configured)', codemirror: 'CodeMirror 6' };
const ROUNDS = 3;
const KEYS_PER_NOTE = 15;
const LETTERS = 'abcdefghij klmnopqrstuvwxyz ';

const quantile = (values: number[], q: number) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * q))];
// WebKit's clock gives whole milliseconds.
const ms = (value: number) => `${value.toFixed(0)} ms`;
const mb = (kb: number) => `${(kb / 1024).toFixed(0)} MB`;
const kib = (bytes: number) => `${(bytes / 1024).toFixed(0)} KB`;

const PARTS = ['entry', ...KINDS] as const;
type Scripts = Record<(typeof PARTS)[number], string>;

function viteBuild(outDir: string, part?: string): Promise<void> {
  const ui = join(import.meta.dirname, '..', '..');
  const args = ['build', '-c', join(import.meta.dirname, 'editors', 'vite.config.ts'), '--outDir', outDir];
  return new Promise((resolve, reject) =>
    execFile(join(ui, 'node_modules', '.bin', 'vite'), args, { cwd: ui, env: { ...process.env, BENCH_SCRIPT: part ?? '' }, maxBuffer: 64 << 20 }, (error, _out, err) =>
      error ? reject(new Error(`the bench bundle${part ? ` (${part})` : ''} did not build: ${err || error.message}`)) : resolve(),
    ),
  );
}

/** Builds the chunked bundle into `chunksDir` and the window's scripts into `scriptsDir`; answers each script's text. */
async function buildBenchBundle(chunksDir: string, scriptsDir: string): Promise<Scripts> {
  await viteBuild(chunksDir);
  // One at a time: several Monaco builds at once would crowd the shared machine.
  for (const part of PARTS) await viteBuild(scriptsDir, part);
  return Object.fromEntries(PARTS.map((part) => [part, readFileSync(join(scriptsDir, `${part}.js`), 'utf8')])) as Scripts;
}

/** One field of a process's smaps_rollup, in KB. */
/**
 * The app's processes by name, in KB: the web process's anonymous memory (its
 * heaps: what it holds itself, which other WebKit programs on the machine do
 * not move as they move its PSS) and the PSS of all three together.
 */
function memoryOf(app: RunningApp): { web: number; all: number; webCount: number } {
  const root = appPid(app);
  let web = 0;
  let webCount = 0;
  let all = pssKb(root);
  for (const pid of descendants(root)) {
    const name = processName(pid);
    if (name === null) continue;
    if (!name.startsWith('WebKit')) continue;
    const size = pssKb(pid);
    all += size;
    if (name.startsWith('WebKitWebProces')) {
      web += rollupKb(pid, 'Anonymous');
      webCount++;
    }
  }
  return { web, all, webCount };
}

// Each part's script declares `var __editorBenchPart` (its exports) in the scope it runs in.
async function startWindow(vault: string, scripts: Scripts): Promise<RunningApp> {
  const app = await launchApp();
  await setUpWorkspace(app, vault, 'Editors');
  await app.browser.$('[role="tree"]').waitForDisplayed({ timeout: 120_000 });
  await app.inPage(`${scripts.entry}\n;window.__editorBench = __editorBenchPart; window.__editorBenchVariants = {};`);
  scriptsOf.set(app, { scripts, ran: new Set() });
  return app;
}

const scriptsOf = new WeakMap<RunningApp, { scripts: Scripts; ran: Set<Kind> }>();

/**
 * Opens the note in `kind`. The first time in a window, the editor's script
 * runs in the same call, its run counted in the note's times as its load was
 * when it came as a module (its transfer to the window and parse are not).
 */
const openIn = (app: RunningApp, kind: Kind, note: (typeof BENCH_NOTES)[number]) => {
  const state = scriptsOf.get(app);
  if (!state) throw new Error('the window has no bench scripts');
  const load = state.ran.has(kind) ? '' : `${state.scripts[kind]}\n;window.__editorBenchVariants[args[0]] = __editorBenchPart;`;
  state.ran.add(kind);
  return app.inPage<{ editable: number; coloured: number }>(
    `const loadStart = performance.now();
     ${load}
     const loading = performance.now() - loadStart;
     const opened = await window.__editorBench.open(args[0], args[1], args[2]);
     return { editable: opened.editable + loading, coloured: opened.coloured + loading };`,
    kind,
    note.name,
    note.text,
  );
};

/** Types `count` keys one by one at a line end in the middle of the note; answers each key's latency. */
async function typeKeys(app: RunningApp, text: string, count: number, seed: number): Promise<number[]> {
  const at = text.indexOf('\n', Math.floor(text.length / 2));
  await app.inPage('window.__editorBench.placeCaret(args[0]); window.__editorBench.takeLatencies();', at);
  await waitFor(() => app.inPage<boolean>('return window.__editorBench.focused();'), { what: 'the editor to have the keyboard' });
  let typed = '';
  for (let i = 0; i < count; i++) {
    const key = LETTERS[(seed + i) % LETTERS.length];
    typed += key;
    await app.browser.keys([key]);
  }
  const expected = text.slice(0, at) + typed + text.slice(at);
  // Every key landed in the editor, at the caret, and nothing else changed.
  await waitFor(() => app.inPage<boolean>('return window.__editorBench.text() === args[0];', expected), { what: 'the typed keys in the editor' });
  await app.inPage('const { afterNextFrame } = window.__editorBench; await afterNextFrame(); await afterNextFrame();');
  const latencies = await app.inPage<number[]>('return window.__editorBench.takeLatencies();');
  expect(latencies).toHaveLength(count);
  return latencies;
}

const SHOWN_IN_NOTE_VIEW = `
  const lines = document.querySelector('[data-testid="editor"] .view-lines');
  return !!lines && document.querySelector('.note-path')?.textContent === args[0] &&
    lines.textContent.replace(/\\u00a0/g, ' ').includes(args[1]) && !!document.activeElement?.closest('[data-testid="editor"]');
`;

/**
 * The app as it is: each note opened in the note view (its text read through
 * the bridge, the link features, the document model), typed into at its end,
 * with the plain text field taking turns in the same window as its baseline.
 */
async function measureNoteView(vault: string, scripts: Scripts) {
  const app = await startWindow(vault, scripts);
  const keys: number[] = [];
  const field: number[] = [];
  const opens: number[] = [];
  let first = 0;
  try {
    await app.inPage('window.__QUORVANE_APP__.editor.setFileViewMode("edit");');
    // Answers the time to an editable note, or null when the note was shown already (its editor only gets the keyboard back).
    const open = async (note: (typeof BENCH_NOTES)[number]): Promise<number | null> => {
      await app.inPage('window.__editorBench.close();');
      if (await app.inPage<boolean>('return document.querySelector(".note-path")?.textContent === args[0];', note.name)) {
        await app.browser.$('[data-testid="editor"] .view-lines').click();
        // Scrolled to its end by the last round: its first line is off screen.
        await waitFor(() => app.inPage<boolean>(SHOWN_IN_NOTE_VIEW, note.name, ''), { what: 'the note view to have the keyboard' });
        return null;
      }
      return app.inPage<number>(
        `const start = performance.now();
         await window.__QUORVANE_APP__.editor.openFile(args[0], true);
         const shown = (args) => { ${SHOWN_IN_NOTE_VIEW} };
         while (!shown(args)) {
           if (performance.now() - start > 30000) throw new Error('the note view never showed ' + args[0] + ' with the keyboard in it');
           await new Promise((r) => requestAnimationFrame(r));
         }
         await window.__editorBench.afterNextFrame();
         return performance.now() - start;`,
        note.name,
        note.text.slice(0, note.text.indexOf('\n')),
      );
    };
    const typeAtEnd = async (note: (typeof BENCH_NOTES)[number], count: number, seed: number) => {
      const before = await app.inPage<string>('return window.__QUORVANE_APP__.documents.textOf(args[0]);', note.name);
      await app.browser.keys(['Control', 'End']);
      await app.browser.keys(['Control']);
      await app.inPage('window.__editorBench.takeLatencies();');
      let typed = '';
      for (let i = 0; i < count; i++) {
        const key = LETTERS[(seed + i) % LETTERS.length];
        typed += key;
        await app.browser.keys([key]);
      }
      await waitFor(() => app.inPage<boolean>('return window.__QUORVANE_APP__.documents.textOf(args[0]) === args[1];', note.name, before + typed), {
        what: 'the typed keys in the note',
      });
      await app.inPage('const { afterNextFrame } = window.__editorBench; await afterNextFrame(); await afterNextFrame();');
      const latencies = await app.inPage<number[]>('return window.__editorBench.takeLatencies();');
      // Ctrl+End's own records may come in after the reset: the letters are the last ones.
      expect(latencies.length).toBeGreaterThanOrEqual(count);
      return latencies.slice(-count);
    };
    first = (await open(BENCH_NOTES[0])) ?? 0;
    await typeAtEnd(BENCH_NOTES[0], 10, 0);
    await openIn(app, 'textarea', BENCH_NOTES[0]);
    await typeKeys(app, BENCH_NOTES[0].text, 10, 0);
    for (let round = 0; round < ROUNDS; round++) {
      for (const [index, note] of BENCH_NOTES.entries()) {
        if (note.name === 'long.md') continue;
        const seed = round * 7 + index;
        const noteViewFirst = (round + index) % 2 === 0;
        for (const which of noteViewFirst ? ['note view', 'field'] : ['field', 'note view']) {
          if (which === 'note view') {
            const opened = await open(note);
            if (opened !== null) opens.push(opened);
            keys.push(...(await typeAtEnd(note, KEYS_PER_NOTE, seed)));
          } else {
            await openIn(app, 'textarea', note);
            field.push(...(await typeKeys(app, note.text, KEYS_PER_NOTE, seed)));
          }
        }
      }
    }
    await app.inPage('window.__editorBench.close();');
    const memory = memoryOf(app);
    return { keys, field, opens, first, memory };
  } finally {
    await app.stop();
  }
}

it('compares the editor with CodeMirror 6 and a plain text field', async () => {
  const work = mkdtempSync(join(tmpdir(), 'quorvane-bench-editors-'));
  const vault = join(work, 'vault');
  mkdirSync(vault);
  const bundleDir = join(work, 'chunks');
  try {
    const scripts = await buildBenchBundle(bundleDir, join(work, 'scripts'));
    for (const note of BENCH_NOTES) writeFileSync(join(vault, note.name), note.text);

    // Bytes: what each editor loads before its first note, with the grammars of these notes, and all it ships.
    const manifest = JSON.parse(readFileSync(join(bundleDir, '.vite', 'manifest.json'), 'utf8')) as Manifest;
    const grammars: Record<Kind, string[]> = {
      textarea: [],
      monaco: ['markdown', 'typescript', 'javascript', 'sql', 'html', 'css'].map((id) =>
        keyMatching(manifest, new RegExp(`monaco-editor/.*/definitions/${id}/${id}\\.js$`)),
      ),
      codemirror: ['markdown', 'javascript', 'sql', 'html', 'css'].map((id) => keyMatching(manifest, new RegExp(`@codemirror/lang-${id}/`))),
    };
    const sizes = Object.fromEntries(
      KINDS.map((kind) => {
        const start = keyMatching(manifest, new RegExp(`^${kind}-variant\\.ts$`));
        return [
          kind,
          {
            first: bytesOf(bundleDir, filesNeeded(manifest, [start])),
            languages: bytesOf(bundleDir, filesNeeded(manifest, [start, ...grammars[kind]])),
            all: bytesOf(bundleDir, filesNeeded(manifest, [start], true)),
          },
        ];
      }),
    ) as Record<Kind, Record<'first' | 'languages' | 'all', { raw: number; gzip: number }>>;

    // Memory and the first note: each editor alone in a fresh window, every note opened and typed into.
    const memory = {} as Record<
      Kind,
      { before: number; afterFirst: number; after: number; all: number; firstNote: { editable: number; coloured: number } }
    >;
    for (const kind of KINDS) {
      const app = await startWindow(vault, scripts);
      try {
        const before = memoryOf(app).web;
        let firstNote = { editable: 0, coloured: 0 };
        let afterFirst = 0;
        for (const [index, note] of BENCH_NOTES.entries()) {
          const opened = await openIn(app, kind, note);
          await typeKeys(app, note.text, 5, index);
          if (index === 0) {
            firstNote = opened;
            afterFirst = memoryOf(app).web;
          }
        }
        const after = memoryOf(app);
        expect(after.webCount).toBe(1);
        memory[kind] = { before, afterFirst, after: after.web, all: after.all, firstNote };
      } finally {
        await app.stop();
      }
    }

    // Keys and warm opens: the three editors in turn in one window, note by note, round by round.
    const keys = Object.fromEntries(KINDS.map((kind) => [kind, [] as number[]])) as Record<Kind, number[]>;
    const perNote = Object.fromEntries(KINDS.map((kind) => [kind, {} as Record<string, number[]>])) as Record<Kind, Record<string, number[]>>;
    const opens = Object.fromEntries(KINDS.map((kind) => [kind, { editable: [] as number[], coloured: [] as number[] }])) as Record<
      Kind,
      { editable: number[]; coloured: number[] }
    >;
    const app = await startWindow(vault, scripts);
    try {
      for (const kind of KINDS) {
        await openIn(app, kind, BENCH_NOTES[0]);
        await typeKeys(app, BENCH_NOTES[0].text, 10, 0);
      }
      for (let round = 0; round < ROUNDS; round++) {
        for (const [index, note] of BENCH_NOTES.entries()) {
          // A different editor goes first each time, so none always follows the same one.
          const order = KINDS.map((_, i) => KINDS[(i + round + index) % KINDS.length]);
          for (const kind of order) {
            const opened = await openIn(app, kind, note);
            if (note.name !== 'long.md') {
              opens[kind].editable.push(opened.editable);
              opens[kind].coloured.push(opened.coloured);
            }
            const latencies = await typeKeys(app, note.text, KEYS_PER_NOTE, round * 7 + index);
            keys[kind].push(...latencies);
            (perNote[kind][note.name] ??= []).push(...latencies);
          }
        }
      }
      // The long note's open, once per editor, beside the others.
      for (const kind of KINDS) {
        const opened = await openIn(app, kind, BENCH_NOTES[1]);
        perNote[kind]['long.md open'] = [opened.editable, opened.coloured];
      }
    } finally {
      await app.stop();
    }

    const noteView = await measureNoteView(vault, scripts);

    // The everyday notes together; the 400 KB note on its own line below.
    const everyday = (kind: Kind) => BENCH_NOTES.filter((n) => n.name !== 'long.md').flatMap((n) => perNote[kind][n.name]);
    const base = quantile(everyday('textarea'), 0.5);
    const lines = [
      `Editor comparison: ${BENCH_NOTES.map((n) => n.label).join(', ')}; ${ROUNDS} rounds of ${KEYS_PER_NOTE} keys per note and editor, the editors taking turns in one window.`,
      'Key → frame over the six everyday notes; opens (warm) over the same; the first note loads the component; memory after every note was opened and typed into, each editor in a window of its own.',
      '| editor | key → frame median | p95 | median / text field | editable (warm) | coloured (warm) | first note: editable / coloured | 400 KB note: editable / coloured | web process anonymous memory after the first note | after every note | beyond the text field | PSS of the three processes | bytes before the first note (raw / gzip) | with the 5 grammars | all it ships |',
      '| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |',
    ];
    for (const kind of KINDS) {
      const median = quantile(everyday(kind), 0.5);
      const m = memory[kind];
      const z = sizes[kind];
      const [longEditable, longColoured] = perNote[kind]['long.md open'];
      lines.push(
        `| ${NAMES[kind]} | ${ms(median)} | ${ms(quantile(everyday(kind), 0.95))} | ${(median / base).toFixed(2)}x | ` +
          `${ms(quantile(opens[kind].editable, 0.5))} | ${ms(quantile(opens[kind].coloured, 0.5))} | ` +
          `${ms(m.firstNote.editable)} / ${ms(m.firstNote.coloured)} | ${ms(longEditable)} / ${ms(longColoured)} | ` +
          `${mb(m.afterFirst)} (${mb(m.before)} before) | ${mb(m.after)} | ${kind === 'textarea' ? '—' : `+${mb(m.after - memory.textarea.after)}`} | ${mb(m.all)} | ` +
          `${kib(z.first.raw)} / ${kib(z.first.gzip)} | ${kib(z.languages.raw)} / ${kib(z.languages.gzip)} | ${kib(z.all.raw)} / ${kib(z.all.gzip)} |`,
      );
    }
    const nvMedian = quantile(noteView.keys, 0.5);
    const nvField = quantile(noteView.field, 0.5);
    lines.push(
      `| Monaco in the note view (the app as it is; own window, typed at the note's end; opens read the file) | ${ms(nvMedian)} | ${ms(quantile(noteView.keys, 0.95))} | ` +
        `${(nvMedian / nvField).toFixed(2)}x (its window's text field ${ms(nvField)}) | ${ms(quantile(noteView.opens, 0.5))} | — | ${ms(noteView.first)} / — | — | — | ` +
        `${mb(noteView.memory.web)} | — | ${mb(noteView.memory.all)} | as Monaco | | |`,
    );
    lines.push('', 'Key → frame median (p95) by note, editors window:', `| note | ${KINDS.map((kind) => NAMES[kind]).join(' | ')} |`, `| --- |${KINDS.map(() => ' --- |').join('')}`);
    for (const note of BENCH_NOTES) {
      lines.push(`| ${note.label} | ${KINDS.map((kind) => `${ms(quantile(perNote[kind][note.name], 0.5))} (${ms(quantile(perNote[kind][note.name], 0.95))})`).join(' | ')} |`);
    }
    for (const line of lines) console.log(line);

    for (const kind of KINDS) expect(keys[kind]).toHaveLength(ROUNDS * BENCH_NOTES.length * KEYS_PER_NOTE);
    expect(noteView.keys).toHaveLength(ROUNDS * (BENCH_NOTES.length - 1) * KEYS_PER_NOTE);
    expect(sizes.monaco.first.raw).toBeGreaterThan(0);
    expect(sizes.codemirror.first.raw).toBeGreaterThan(0);
  } finally {
    removeQuietly(work);
  }
}, 1_500_000);
