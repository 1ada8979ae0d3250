// The read mode in the real window, over a small documentation-style vault:
// what notes from elsewhere hold, embeds, coloured code, web images only on
// request, task boxes saved to disk and taken back, and the place kept
// between read and edit mode.
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { launchApp, outlastPageDelay, pageDrawn, removeQuietly, repoRoot, setUpWorkspace, waitFor, type RunningApp } from './harness';

const home = mkdtempSync(join(tmpdir(), 'quorvane-e2e-read-'));
const vault = join(home, 'Quorvane');
const file = (rel: string) => join(vault, rel);
const disk = (rel: string) => readFileSync(file(rel), 'utf8');
const logo = join(repoRoot, 'ui/assets/quorvane.png');
let app: RunningApp;
let server: Server;
let port = 0;
const webRequests: string[] = [];

const session = <T>(body: string, ...args: unknown[]) => app.inPage<T>(`const session = window.__QUORVANE_APP__; ${body}`, ...args);
const reading = () => app.browser.$('[data-testid="markdown-reading"]');

const guide = () => `---
title: Guide
tags: [docs, how-to]
---
# Guide

> [!tip] Before you start
> Read [[Setup]] first, then **try it**.

| Option | Default |
|:--|--:|
| \`depth\` | 3 |
| \`width\` | 240 |

- one
  - two
    - three

![[diagram.png|240]]

![shot](img/shot.png) ![none](img/missing.png)

## Code

\`\`\`ts
// the answer
const answer: number = 42;
\`\`\`

## Embeds

![[Setup#Install]]

![[Setup#^key-step]]

![[Loop A]]

![[Nowhere]]

## Tasks

- [ ] write the docs
- [x] ship it

## Web

![remote](http://127.0.0.1:${port}/remote.png)
`;

/** Opens `path` in read mode and waits for its whole page (every piece and embed) to be there. */
async function read(path: string, settled: string) {
  await session('session.editor.setFileViewMode("read"); await session.editor.openFile(args[0], true);', path);
  await reading().waitForDisplayed();
  await waitFor(() => app.inPage<boolean>('return !!document.querySelector(args[0]) && !document.querySelector(".embed-loading");', settled), {
    what: `${path} rendered`,
  });
}

const scrollTo = (selector: string) => app.inPage(`document.querySelector(args[0]).scrollIntoView({ block: 'start' });`, selector);

beforeAll(async () => {
  server = createServer((request, response) => {
    webRequests.push(request.url ?? '');
    response.writeHead(200, { 'content-type': 'image/png' });
    response.end(readFileSync(logo));
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  port = (server.address() as { port: number }).port;
  mkdirSync(file('docs'), { recursive: true });
  mkdirSync(file('img'), { recursive: true });
  writeFileSync(file('Guide.md'), guide());
  writeFileSync(file('docs/Setup.md'), '# Setup\nIntro.\n## Install\nRun the installer. See [[Details]].\n## After\nThe key step. ^key-step\n');
  writeFileSync(file('docs/Details.md'), 'the details beside Setup');
  writeFileSync(file('Details.md'), 'the details at the top');
  writeFileSync(file('Loop A.md'), 'A says hello.\n\n![[Loop B]]\n');
  writeFileSync(file('Loop B.md'), 'B says hello.\n\n![[Loop A]]\n');
  writeFileSync(file('scratch.md'), '');
  copyFileSync(logo, file('diagram.png'));
  copyFileSync(logo, file('img/shot.png'));
  const sections = Array.from({ length: 400 }, (_, i) => `## Section ${i}\n\nWords of section ${i}, long enough to take a line or two of the page.\n`);
  writeFileSync(file('Long.md'), `# Long\n\n${sections.join('\n')}`);
  app = await launchApp({ home });
  await setUpWorkspace(app, vault, 'Docs');
  await app.browser.$('[role="tree"]').waitForDisplayed();
});

afterAll(async () => {
  await app?.stop();
  await new Promise((resolve) => server?.close(resolve));
  removeQuietly(home);
});

afterEach(async (context) => {
  if (context.task.result?.state === 'fail') await app.screenshot(`read-mode-${context.task.name}`);
});

describe('the read mode in the real window', () => {
  it('shows front matter, a callout, a table and nested lists', async () => {
    await read('Guide.md', '.code-block');
    const page = reading();
    expect(await page.$$('.properties .property-chip').map((chip) => chip.getText())).toEqual(['docs', 'how-to']);
    expect(await page.$('.callout-tip .callout-title').getText()).toBe('Before you start');
    expect(await page.$$('td.align-right').map((cell) => cell.getText())).toEqual(['3', '240']);
    expect(await page.$('ul ul ul li').getText()).toBe('three');
    await app.screenshot('read-mode-front-matter-and-callout');
    await scrollTo('table');
    await pageDrawn(app);
    await app.screenshot('read-mode-table-and-nested-lists');
  });

  it('shows vault images through the vault-file address, one at its width, and loads nothing for a missing one', async () => {
    const images = await waitFor(
      async () => {
        const found = await app.inPage<{ alt: string; src: string; width: number; natural: number }[]>(`
          return [...document.querySelectorAll('[data-testid="markdown-reading"] img')].map((img) => ({
            alt: img.alt, src: img.getAttribute('src') ?? '', width: img.getBoundingClientRect().width, natural: img.complete ? img.naturalWidth : 0 }));`);
        return found.filter((image) => image.alt !== 'remote').every((image) => image.natural > 0 || image.src === '') && found;
      },
      { what: 'the images loaded' },
    );
    const byAlt = Object.fromEntries(images.map((image) => [image.alt, image]));
    expect(byAlt['diagram.png'].width).toBe(240);
    expect(byAlt['diagram.png'].natural).toBe(563);
    expect(byAlt.shot.natural).toBe(563);
    expect(byAlt['diagram.png'].src).not.toMatch(/^https?:/);
    expect(byAlt.shot.src).toBe(byAlt['diagram.png'].src.replace('diagram.png', 'img/shot.png'));
    expect(byAlt.none.src).toBe('');
    await scrollTo('img.embed-image');
    await pageDrawn(app);
    await app.screenshot('read-mode-image-embed');
  });

  it('colours code with the editor\'s tokenizers and copies it as written', async () => {
    await scrollTo('.code-block');
    const colours = await waitFor(
      () => app.inPage<string[] | false>(`
        const code = document.querySelector('.code-block code.coloured');
        return !!code && [...new Set([...code.querySelectorAll('span span')].map((s) => getComputedStyle(s).color))];`),
      { what: 'the code block coloured' },
    );
    expect(colours.length).toBeGreaterThanOrEqual(3);  // comment, keyword, name and number stand apart
    await pageDrawn(app);
    await app.screenshot('read-mode-code');
    await reading().$('.code-block').moveTo();
    await reading().$('.code-copy').click();
    await waitFor(async () => (await reading().$('.code-copy').getText()) === 'Copied', { what: 'the button to say Copied' });
    // What the system clipboard holds, pasted into another note.
    await session('session.editor.setFileViewMode("edit"); await session.editor.openFile("scratch.md", true);');
    await app.browser.$('[data-testid="editor"] .view-lines').waitForDisplayed();
    await app.browser.$('[data-testid="editor"] .view-lines').click();
    await app.browser.keys(['Control', 'v']);
    await waitFor(() => disk('scratch.md') === '// the answer\nconst answer: number = 42;\n', { what: 'the pasted code saved' });
  });

  it('embeds a section and a block, stops a cycle, and shows an unresolved embed as a link', async () => {
    await read('Guide.md', '.embed');
    const heads = await reading().$$(':scope .md-piece > .embed > .embed-head a').map((link) => link.getText());
    expect(heads).toEqual(['Setup › Install', 'Setup › ^key-step', 'Loop A']);
    expect(await reading().$('.embed-body').getText()).toContain('Run the installer.');
    expect(await reading().$('.embed .embed .embed-word').getText()).toBe('Shown once: this note embeds itself.');
    expect(await reading().$('a[data-wiki="Nowhere"]').getAttribute('class')).toBe('wiki-link unresolved');
    await scrollTo('.embed');
    await pageDrawn(app);
    await app.screenshot('read-mode-note-embeds');
    // A link inside the embed leads where it leads in its own note.
    await reading().$('.embed-body a[data-wiki="Details"]').click();
    await waitFor(async () => (await session<string>('return session.editor.get().activePath;')) === 'docs/Details.md', { what: 'docs/Details.md opened' });
  });

  it('requests a web image only after "Load remote images"', async () => {
    await read('Guide.md', 'img[data-remote-src]');
    const bar = app.browser.$('.remote-images-bar');
    await bar.waitForDisplayed();
    expect(await bar.$('span').getText()).toBe('Remote images are not loaded.');
    await outlastPageDelay(app, 500);
    expect(webRequests).toEqual([]);
    await app.screenshot('read-mode-remote-images-bar');
    await bar.$('button=Load remote images').click();
    await waitFor(() => app.inPage<boolean>('const img = document.querySelector(\'img[alt="remote"]\'); return !!img && img.complete && img.naturalWidth > 0;'), {
      what: 'the web image loaded',
    });
    expect(webRequests).toEqual(['/remote.png']);
    expect(await bar.isExisting()).toBe(false);
  });

  it('toggles a task box in the file and takes the toggle back with Ctrl+Z', async () => {
    await read('Guide.md', 'input.task-box');
    await scrollTo('input.task-box');
    await reading().$('input.task-box').click();
    await waitFor(() => disk('Guide.md').includes('- [x] write the docs'), { what: 'the toggle saved' });
    expect(disk('Guide.md')).toBe(guide().replace('- [ ] write the docs', '- [x] write the docs'));
    await waitFor(() => reading().$('input.task-box').isSelected(), { what: 'the box shown checked' });
    await app.browser.keys(['Control', 'z']);
    await waitFor(() => disk('Guide.md') === guide(), { what: 'the toggle taken back on disk' });
    expect(await reading().$('input.task-box').isSelected()).toBe(false);
    // An embedded note's boxes do not toggle; none here is enabled outside the note's own.
    expect(await app.inPage<number>('return document.querySelectorAll(".embed input:not([disabled])").length;')).toBe(0);
  });

  it('keeps the block at the top when switching between read and edit mode', async () => {
    await read('Long.md', '.md-piece');
    // Far down a note rendered in pieces: rendered up to there first.
    await waitFor(() => app.inPage<boolean>('return [...document.querySelectorAll("h2")].some((h) => h.textContent === "Section 300");'), {
      what: 'the page rendered down to section 300',
    });
    await app.inPage('[...document.querySelectorAll("h2")].find((h) => h.textContent === "Section 300").scrollIntoView({ block: "start" });');
    await session('session.editor.setFileViewMode("edit");');
    // The editor's top line is the heading's line.
    const headingLine = disk('Long.md').split('\n').indexOf('## Section 300') + 1;
    const topLine = () =>
      app.inPage<number | null>(`
        const editor = document.querySelector('[data-testid="editor"] .monaco-editor');
        if (!editor) return null;
        const top = editor.getBoundingClientRect().top;
        // The first line at least half in view.
        const numbers = [...editor.querySelectorAll('.line-numbers')]
          .filter((n) => { const box = n.getBoundingClientRect(); return box.height > 0 && box.top + box.height / 2 >= top; })
          .map((n) => Number(n.textContent)).filter((n) => n > 0);
        return numbers.length ? Math.min(...numbers) : null;`);
    await waitFor(async () => (await topLine()) === headingLine, { what: `the editor at line ${headingLine}` });
    // Back from the editor, scrolled elsewhere: the block at its top line is at the page's top.
    await app.browser.$('[data-testid="editor"] .view-lines').click();
    await app.browser.keys(['Control', 'Home']);
    await waitFor(async () => (await topLine()) === 1, { what: 'the editor at the top' });
    for (let i = 0; i < 20; i++) await app.browser.keys(['PageDown']);
    const line = await waitFor(async () => ((await topLine()) ?? 0) > 1 && (await topLine()), { what: 'the editor scrolled' });
    await session('session.editor.setFileViewMode("read");');
    await reading().waitForDisplayed();
    const top = await waitFor(
      () =>
        app.inPage<string | null>(`
          const page = document.querySelector('[data-testid="markdown-reading"]');
          const edge = page.getBoundingClientRect().top;
          const block = [...page.querySelectorAll('.md-piece > [data-line]')].find((b) => b.getBoundingClientRect().bottom > edge + 1);
          return block ? block.textContent : null;`),
      { what: 'a block at the top' },
    );
    // The editor's top line lies in the block now at the top of the page (each block here is one line).
    const lines = disk('Long.md').split('\n');
    expect(lines.slice(0, line).filter((text) => text.trim() !== '').at(-1)?.replace(/^## /, '')).toBe(top);
  });
});
