// Figures for the read mode on a 1 MB note holding every kind of block: the
// first screenful (what renders before the page shows), the whole note in
// pieces, the bare markdown-it parser on the same text, and the renderer the
// read mode had before (line by line, far fewer forms) as the baseline; then,
// in the real window, switching the note to read mode beside switching it to
// edit mode.
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import MarkdownIt from 'markdown-it';
import { expect, it } from 'vitest';
import { renderMarkdown } from '../../views/markdown';
import { firstScreenPieces, markdownChunks } from '../../views/markdown-pieces';
import { wikiLinkResolverFor } from '../../model/wiki-links';
import { launchApp, removeQuietly, setUpWorkspace } from '../harness';
import { renderMarkdown as renderLineByLine } from './line-renderer';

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

/** One section of a documentation note, with every kind of block the read mode knows. */
function section(i: number): string {
  return `## Section ${i}

A paragraph with **bold**, _emphasis_, \`code\`, ~~struck~~, a [link](https://example.com/${i}), a [[Note ${i % 50}]] and a #tag${i % 7}.
It goes on over a second line with an autolink https://example.org/${i} and a [[Page|label]]. ^block-${i}

- an item
  - a nested item with [[Other ${i}]]
    - deeper still
- [ ] a task
- [x] a done task

1. first
2. second

> A quote with *emphasis*.

> [!tip] A callout ${i}
> With a line and a [[link]].

| Option | Default | Notes |
|:--|--:|:-:|
| \`depth\` | ${i} | plain |
| width | 240 | **bold** |

\`\`\`ts
// code ${i}
const answer: number = ${i};
\`\`\`

![[Note ${i % 50}]]

---
`;
}

function megabyteNote(): string {
  const parts = ['---\ntitle: Big\ntags: [a, b]\n---\n# Big note\n'];
  for (let i = 0, size = 0; size < 1024 * 1024; i++) {
    const next = section(i);
    parts.push(next);
    size += next.length;
  }
  return parts.join('\n');
}

it('renders a 1 MB note: first screenful, whole, beside bare markdown-it and the renderer before it', () => {
  const text = megabyteNote();
  const files = Array.from({ length: 50 }, (_, i) => `Note ${i}.md`);
  const resolve = wikiLinkResolverFor(files);
  const context = { tasks: true, lines: true, resolves: (target: string) => resolve(target, 'Big.md').path !== null };
  const bare = MarkdownIt('default', { html: false, linkify: true });
  const firstScreen = timeMs(15, () => {
    const pieces = markdownChunks(text);
    const count = firstScreenPieces(pieces);
    for (let i = 0; i < count; i++) renderMarkdown(pieces[i].text, context);
  });
  const whole = timeMs(5, () => {
    for (const piece of markdownChunks(text)) renderMarkdown(piece.text, context);
  });
  const parser = timeMs(5, () => bare.render(text));
  const before = timeMs(5, () => renderLineByLine(text));
  const pieces = markdownChunks(text);
  console.log(
    `read mode, a ${(text.length / 1024 / 1024).toFixed(2)} MB note of every kind of block (${pieces.length} pieces): ` +
      `first screenful ${firstScreen.toFixed(1)} ms (goal < 50 ms; ${(firstScreen / before).toFixed(2)}x the renderer before), ` +
      `whole note in pieces ${whole.toFixed(0)} ms, bare markdown-it ${parser.toFixed(0)} ms (ratio ${(whole / parser).toFixed(2)}x), ` +
      `the renderer before markdown-it ${before.toFixed(0)} ms (ratio ${(whole / before).toFixed(2)}x)`,
  );
  expect(pieces.length).toBeGreaterThan(100);
});

it('switches a 1 MB note to read mode in the real window, beside switching it to edit mode', async () => {
  const home = mkdtempSync(join(tmpdir(), 'quorvane-bench-read-'));
  const vault = join(home, 'Quorvane');
  mkdirSync(vault, { recursive: true });
  writeFileSync(join(vault, 'Big.md'), megabyteNote());
  for (let i = 0; i < 50; i++) writeFileSync(join(vault, `Note ${i}.md`), `# Note ${i}\n\nEmbedded text of note ${i}.`);
  const app = await launchApp({ home });
  try {
    await setUpWorkspace(app, vault, 'Bench');
    await app.browser.$('[role="tree"]').waitForDisplayed({ timeout: 60_000 });
    await app.inPage("await window.__QUORVANE_APP__.editor.openFile('Big.md', true);");
    // The mode's body shows on the page (timed to the next frame), and, for read mode, the whole note is in.
    const switchTo = (mode: 'read' | 'edit') =>
      app.inPage<{ shown: number; complete: number }>(`
        const selector = args[0] === 'read' ? '[data-testid="markdown-reading"] .md-piece h1' : '[data-testid="editor"] .view-lines .view-line';
        const frame = () => new Promise((r) => requestAnimationFrame(r));
        const start = performance.now();
        window.__QUORVANE_APP__.editor.setFileViewMode(args[0]);
        while (!document.querySelector(selector)) await frame();
        const shown = performance.now() - start;
        if (args[0] === 'read') {
          while (!document.querySelector('[data-testid="markdown-reading"][data-complete]')) await frame();
        }
        return { shown, complete: performance.now() - start };
      `, mode);
    await switchTo('edit');  // the editor component loads once per page
    const runs = { read: [] as number[], complete: [] as number[], edit: [] as number[] };
    for (let i = 0; i < 5; i++) {
      const read = await switchTo('read');
      runs.read.push(read.shown);
      runs.complete.push(read.complete);
      runs.edit.push((await switchTo('edit')).shown);
    }
    const read = median(runs.read);
    const edit = median(runs.edit);
    console.log(
      `in the window, 1 MB note: read mode shows it ${read.toFixed(0)} ms after the switch, edit mode ${edit.toFixed(0)} ms ` +
        `(ratio ${(read / edit).toFixed(2)}x); the whole note is on the page after ${median(runs.complete).toFixed(0)} ms of steps`,
    );
    expect(runs.read).toHaveLength(5);
  } finally {
    await app.stop();
    removeQuietly(home);
  }
});
