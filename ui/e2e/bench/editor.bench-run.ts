// Figures for the note view: how soon the editor shows a note once its text
// has arrived (small and 1 MB), and the cost of recomputing link decorations
// for a note with 2,000 wiki links in a 10,000-file vault, beside the plain
// scan of the same text for links as the baseline.
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { linkDecorations } from '../../views/link-decorations';
import { findWikiLinks } from '../../model/wiki-links';
import { launchApp, removeQuietly, setUpWorkspace } from '../harness';

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function timeMs(runs: number, body: () => void): number {
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    body();
    times.push(performance.now() - start);
  }
  return median(times);
}

it('recomputes link decorations for 2,000 links in a 10,000-file vault', () => {
  const files = Array.from({ length: 10_000 }, (_, i) => `folder-${i % 50}/note ${i}.md`);
  const parts: string[] = [];
  for (let i = 0; i < 2000; i++) parts.push(`Some words before [[note ${(i * 7) % 12_000}]] and after.`);
  const text = parts.join('\n');
  linkDecorations(text, files, 'index.md');  // builds the vault's look-up tables once, as the first keystroke would
  const scan = timeMs(31, () => findWikiLinks(text));
  const recompute = timeMs(31, () => linkDecorations(text, files, 'index.md'));
  const fresh = timeMs(5, () => linkDecorations(text, [...files], 'index.md'));
  console.log(
    `link decorations, 2,000 links / 10,000 files: recompute ${recompute.toFixed(2)} ms (goal < 16 ms), ` +
      `plain link scan ${scan.toFixed(2)} ms, ratio ${(recompute / scan).toFixed(2)}x; ` +
      `after the file list changed (tables rebuilt) ${fresh.toFixed(2)} ms`,
  );
  expect(linkDecorations(text, files, 'index.md')).toHaveLength(2000);
});

it('shows a note in the editor soon after its text arrives', async () => {
  const home = mkdtempSync(join(tmpdir(), 'quorvane-bench-editor-'));
  const vault = join(home, 'Quorvane');
  mkdirSync(vault, { recursive: true });
  writeFileSync(join(vault, 'warm.md'), 'warm up');
  writeFileSync(join(vault, 'small.md'), '# Small\n\nA short note with a [[link]] and a #tag. MARK-small\n');
  const line = 'A line of a long note, with a [[link]] now and then and some #tags to colour. ';
  writeFileSync(join(vault, 'big.md'), `${line.repeat(Math.ceil((1024 * 1024) / line.length))}MARK-big`);
  const app = await launchApp({ home });
  try {
    await setUpWorkspace(app, vault, 'Bench');
    await app.inPage("window.__QUORVANE_APP__.editor.setFileViewMode('edit');");
    const measure = (path: string, marker: string) =>
      app.inPage<{ read: number; total: number }>(`
        const { client, ...session } = window.__QUORVANE_APP__;
        const shown = () => {
          const lines = document.querySelector('[data-testid="editor"] .view-lines');
          return !!lines && lines.textContent.length > 0 && document.querySelector('.note-path')?.textContent === args[0];
        };
        let t = performance.now();
        await client.readFile(args[0]);
        const read = performance.now() - t;
        await session.editor.openFile('warm.md', true);
        while (!document.querySelector('[data-testid="editor"] .view-lines')) await new Promise((r) => setTimeout(r, 5));
        t = performance.now();
        await session.editor.openFile(args[0], true);
        while (!shown()) await new Promise((r) => requestAnimationFrame(r));
        return { read, total: performance.now() - t };
      `, path, marker);
    // The editor component loads once per page: the first note pays for it.
    const first = await measure('small.md', 'MARK-small');
    console.log(`first editor of the page (loading the editor component): ${first.total.toFixed(0)} ms after openFile`);
    const results: Record<string, { read: number; total: number }[]> = { small: [], big: [] };
    for (let i = 0; i < 5; i++) {
      await app.inPage('window.__QUORVANE_APP__.editor.closeTab("small.md"); window.__QUORVANE_APP__.editor.closeTab("big.md");');
      await app.inPage('window.__QUORVANE_APP__.workspace.applySession({ tabs: [], activePath: null, previewPath: null });');
      results.small.push(await measure('small.md', 'MARK-small'));
      results.big.push(await measure('big.md', 'MARK-big'));
    }
    for (const [name, runs] of Object.entries(results)) {
      const total = median(runs.map((r) => r.total));
      const read = median(runs.map((r) => r.read));
      console.log(
        `open ${name === 'small' ? 'a small note' : 'a 1 MB note'}: editor shows it ${total.toFixed(0)} ms after openFile, ` +
          `of which reading its text takes ${read.toFixed(0)} ms: ${(total - read).toFixed(0)} ms after the text arrives` +
          (name === 'small' ? ' (goal < 100 ms)' : ''),
      );
    }
    expect(results.small).toHaveLength(5);
  } finally {
    await app.stop();
    removeQuietly(home);
  }
});
