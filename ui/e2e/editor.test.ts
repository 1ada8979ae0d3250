import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { Key } from 'webdriverio';
import { AUTOSAVE_DELAY_MS, launchApp, outlastPageDelay, removeQuietly, repoRoot, setUpWorkspace, WAIT_MS, type RunningApp } from './harness';

const home = mkdtempSync(join(tmpdir(), 'quorvane-e2e-editor-'));
const vault = join(home, 'Quorvane');
let app: RunningApp;

const file = (rel: string) => join(vault, rel);
const disk = (rel: string) => readFileSync(file(rel), 'utf8');
const session = <T>(body: string, ...args: unknown[]) =>
  app.inPage<T>(`const session = window.__QUORVANE_APP__; ${body}`, ...args);
// The editor's hover.delay: Monaco's default (its editorOptions), which the note view keeps.
// What a hover shows later (the answers computed on their own) comes within that much of its first lines.
const MONACO_HOVER_DELAY_MS = 300;

async function openInEditor(path: string) {
  await session('session.editor.setFileViewMode("edit"); await session.editor.openFile(args[0], true);', path);
  await app.browser.$('[data-testid="editor"] .view-lines').waitForDisplayed({ timeout: WAIT_MS });
  await app.browser.waitUntil(async () => (await app.browser.$('[data-testid="editor"] .view-lines').getText()).length > 0, {
    timeout: WAIT_MS,
    timeoutMsg: `${path} did not show in the editor`,
  });
}

async function typeAtEnd(text: string) {
  await app.browser.$('[data-testid="editor"] .view-lines').click();
  await app.browser.keys(['Control', 'End']);
  await app.browser.keys(text.split(''));
}

beforeAll(async () => {
  mkdirSync(file('dir'), { recursive: true });
  writeFileSync(file('typing.md'), 'start');
  writeFileSync(file('target.md'), 'the target');
  writeFileSync(file('dir/links.md'), 'See [[target]] or [[fresh note]].\n');
  writeFileSync(file('read.md'), '---\ntags: [a, b]\n---\n# Reading\n\n> [!tip] Links\n> - Go to [[target]].\n> - Or make [[Brand new]].\n\n| a | b |\n|---|---|\n| `[[not a link]]` | ~~x~~ |\n');
  writeFileSync(file('page.html'), '<html><head><link rel="stylesheet" href="style.css"></head><body><p id="p">styled</p><img id="img" src="pic.png"><script>document.body.setAttribute("data-ran", "1")</script></body></html>');
  writeFileSync(file('style.css'), '#p { color: rgb(1, 2, 3); }');
  copyFileSync(join(repoRoot, 'ui/assets/quorvane.png'), file('pic.png'));
  writeFileSync(file('broken.png'), 'not a picture at all');
  writeFileSync(file('query.cfm'), '<cfset total = 1>\n<cfoutput>#total# items</cfoutput>\n');
  writeFileSync(file('code.ts'), 'const answer: number = 42;\n');
  writeFileSync(file('loop.cfm'), '<cfscript>\nfor (i = 1; i <= 10; i++) {\n  if (i >= 5 && i < 9) total = total + i;\n}\nbroken = (1;\n</cfscript>\n<p>a -> b</p>\n');
  app = await launchApp({ home });
  await setUpWorkspace(app, vault, 'Editor');
  // Count the writes the page sends to the core, with when each went out and when the last plain
  // key was typed into the editor, on the page's clock.
  await app.inPage(`
    const client = window.__QUORVANE_APP__.client;
    const write = client.writeFile.bind(client);
    window.__saves = [];
    window.__saveTimes = [];
    client.writeFile = (path, text) => {
      window.__saves.push([path, text]);
      window.__saveTimes.push(performance.now());
      return write(path, text);
    };
    window.__typedAt = null;
    window.addEventListener('keydown', (event) => {
      if (!event.ctrlKey && event.target.closest?.('[data-testid="editor"]')) window.__typedAt = performance.now();
    }, true);
  `);
  await app.browser.$('[role="tree"]').waitForDisplayed({ timeout: WAIT_MS });
});

afterAll(async () => {
  await app?.stop();
  removeQuietly(home);
});

afterEach(async (context) => {
  if (context.task.result?.state === 'fail') await app.screenshot(`editor-${context.task.name}`);
});

const saves = () => app.inPage<[string, string][]>('return window.__saves;');
/** How long after the last key typed into the editor the last write went out, by the page's clock. */
const lastWriteAfterTyping = () => app.inPage<number>('return window.__saveTimes[window.__saveTimes.length - 1] - window.__typedAt;');
/** An automatic save due from the edits so far would have reached the disk by the time this returns. */
const pastAutosave = () => outlastPageDelay(app, AUTOSAVE_DELAY_MS);

describe('the note view in the real window', () => {
  it('saves 1.5 s after the last keystroke, and at once (once) on Ctrl+S', async () => {
    await openInEditor('typing.md');
    const first = (await saves()).length;
    await typeAtEnd(' more');
    expect(disk('typing.md')).toBe('start');
    expect(await app.browser.$('[data-testid="save-state"]').getText()).toBe('unsaved');
    await app.browser.waitUntil(() => disk('typing.md') === 'start more', { timeout: WAIT_MS, timeoutMsg: 'no automatic save' });
    await app.browser.waitUntil(async () => (await app.browser.$('[data-testid="save-state"]').getText()) === 'saved', {
      timeout: WAIT_MS,
      timeoutMsg: 'the header did not say saved',
    });
    // One write, and not before the pause after the last keystroke was over.
    expect((await saves()).length - first).toBe(1);
    expect(await lastWriteAfterTyping()).toBeGreaterThanOrEqual(AUTOSAVE_DELAY_MS - 2);  // (the page's clock is coarse)

    const before = (await saves()).length;
    await app.browser.keys(['X']);
    await app.browser.keys(['Control', 's']);
    await app.browser.waitUntil(() => disk('typing.md') === 'start moreX', { timeout: WAIT_MS, timeoutMsg: 'Ctrl+S did not save' });
    // At once: sooner after the typing than the automatic save could have.
    expect(await lastWriteAfterTyping()).toBeLessThan(AUTOSAVE_DELAY_MS);
    await pastAutosave();
    expect((await saves()).length - before).toBe(1);
    await app.screenshot('editor-markdown-carbon');
  });

  it('writes nothing after "Close without saving"', async () => {
    await typeAtEnd('Y');
    await app.browser.$('[role="tab"][title="typing.md"]').moveTo();
    await app.browser.$('[role="tab"] button[aria-label="Close typing.md"]').click();
    await app.browser.$('button=Close without saving').click();
    await app.browser.waitUntil(async () => !(await session('return session.editor.get().tabs.includes("typing.md");')), {
      timeout: WAIT_MS,
      timeoutMsg: 'the tab did not close',
    });
    await pastAutosave();
    expect(disk('typing.md')).toBe('start moreX');
  });

  it('says what a wiki link does once, in its own hover text', async () => {
    await openInEditor('dir/links.md');
    // The provider's link is in place (the editor marks its range), so its hover could show too.
    await app.browser.$('.detected-link').waitForExist({ timeout: WAIT_MS, timeoutMsg: 'the link provider gave no link' });
    const hover = app.browser.$('[data-testid="editor"] .monaco-hover');
    const hoverText = async () => {
      const text = (await hover.getProperty('innerText')) as string;
      return text.split('\n').map((line) => line.trim()).filter((line) => line !== '');
    };
    // With Ctrl held the editor marks the link under the pointer as active, and gives it its hover again.
    const cases: [string, boolean, string[]][] = [
      ['.qv-wiki-link', false, ['Open target.md', 'Ctrl-click to follow']],
      ['.qv-wiki-link-missing', false, ['Create dir/fresh note.md', 'Ctrl-click to create']],
      ['.qv-wiki-link', true, ['Open target.md', 'Ctrl-click to follow']],
    ];
    for (const [selector, ctrl, lines] of cases) {
      await app.browser.$('.note-header').moveTo();  // away first, so the next hover is a fresh one
      if (ctrl) await app.browser.action('key').down(Key.Ctrl).perform(true);
      await app.browser.$(selector).moveTo();
      let seen: string[] = [];
      await app.browser.waitUntil(async () => (await hover.isDisplayed()) && JSON.stringify((seen = await hoverText())) === JSON.stringify(lines), {
        timeout: WAIT_MS,
        timeoutMsg: `no hover saying ${JSON.stringify(lines)} over ${selector}; last shown ${JSON.stringify(seen)}`,
      });
      // Nothing comes after it: a later answer would arrive within the hover delay of the first lines.
      await new Promise((r) => setTimeout(r, MONACO_HOVER_DELAY_MS));
      const shown = await hoverText();
      if (ctrl) await app.browser.action('key').up(Key.Ctrl).perform();
      expect(shown).toEqual(lines);
      await app.screenshot(`editor-hover${selector.replace('.qv-wiki-link', '')}${ctrl ? '-ctrl' : ''}`);
    }
  });

  it('follows a resolved link and creates an unresolved one with Ctrl-click', async () => {
    await openInEditor('dir/links.md');
    await app.browser.$('.qv-wiki-link').waitForDisplayed({ timeout: WAIT_MS });
    await app.browser.action('key').down(Key.Ctrl).perform(true);
    await app.browser.$('.qv-wiki-link').click();
    await app.browser.action('key').up(Key.Ctrl).perform();
    await app.browser.waitUntil(async () => (await session('return session.editor.get().activePath;')) === 'target.md', { timeout: WAIT_MS });

    await openInEditor('dir/links.md');
    await app.browser.$('.qv-wiki-link-missing').waitForDisplayed({ timeout: WAIT_MS });
    await app.browser.action('key').down(Key.Ctrl).perform(true);
    await app.browser.$('.qv-wiki-link-missing').click();
    await app.browser.action('key').up(Key.Ctrl).perform();
    await app.browser.waitUntil(() => existsSync(file('dir/fresh note.md')), { timeout: WAIT_MS, timeoutMsg: 'the note was not created' });
    expect(disk('dir/fresh note.md')).toBe('');
    // The file is written before it is opened: wait for the opening too.
    await app.browser.waitUntil(async () => (await session('return session.editor.get().activePath;')) === 'dir/fresh note.md', {
      timeout: WAIT_MS,
      timeoutMsg: 'the new note was not opened',
    });
  });

  it('renders markdown in read mode, where a wiki link opens its note', async () => {
    await session('session.editor.setFileViewMode("read"); await session.editor.openFile("read.md", true);');
    const reading = app.browser.$('[data-testid="markdown-reading"]');
    await reading.waitForDisplayed({ timeout: WAIT_MS });
    expect(await reading.$('h1').getText()).toBe('Reading');
    // What notes from elsewhere hold: front matter, a callout with a list, a table with code in it.
    expect(await reading.$$('.properties .property-chip').map((chip) => chip.getText())).toEqual(['a', 'b']);
    expect(await reading.$('.callout-tip .callout-title').getText()).toBe('Links');
    expect(await reading.$('td code').getText()).toBe('[[not a link]]');
    expect(await reading.$$('a.wiki-link').length).toBe(2);
    await app.screenshot('read-mode-standard-markdown');
    expect(await reading.$('a=Brand new').getAttribute('class')).toBe('wiki-link unresolved');
    await reading.$('a=target').click();
    await app.browser.waitUntil(async () => (await session('return session.editor.get().activePath;')) === 'target.md', { timeout: WAIT_MS });
    // An unresolved link makes its note, as Ctrl-click does in the editor.
    await session('await session.editor.openFile("read.md", true);');
    await reading.$('a=Brand new').click();
    await app.browser.waitUntil(() => existsSync(file('Brand new.md')), { timeout: WAIT_MS, timeoutMsg: 'the note was not created' });
    await app.browser.waitUntil(async () => (await session('return session.editor.get().activePath;')) === 'Brand new.md', {
      timeout: WAIT_MS,
      timeoutMsg: 'the new note did not open',
    });
  });

  it('previews HTML with its vault stylesheet and image, and runs none of its scripts', async () => {
    await session('session.editor.setFileViewMode("read"); await session.editor.openFile("page.html", true);');
    const frame = app.browser.$('[data-testid="html-preview"]');
    await frame.waitForDisplayed({ timeout: WAIT_MS });
    await app.browser.switchFrame(await frame.getElement());
    try {
      // Its stylesheet and its image have come (or failed) before anything is looked at.
      await app.browser.waitUntil(
        () => app.browser.execute(() => document.readyState === 'complete' && (document.getElementById('img') as HTMLImageElement | null)?.complete === true),
        { timeout: WAIT_MS, timeoutMsg: 'the preview did not finish loading' },
      );
      expect((await app.browser.$('#p').getCSSProperty('color')).value).toContain('1,2,3');
      expect(await app.browser.execute(() => (document.getElementById('img') as HTMLImageElement).naturalWidth)).toBe(563);
      expect(await app.browser.$('body').getAttribute('data-ran')).toBeNull();
    } finally {
      await app.browser.switchFrame(null);
    }
    await app.screenshot('editor-html-preview');
  });

  it('heads an image with its path, its own pixel size and its size on disk; an undecodable one says so', async () => {
    // Width and height as the PNG's header records them, read here without any image library.
    const png = readFileSync(file('pic.png'));
    expect(png.subarray(1, 4).toString('latin1')).toBe('PNG');
    const [width, height] = [png.readUInt32BE(16), png.readUInt32BE(20)];
    const bytes = statSync(file('pic.png')).size;
    const words = bytes < 1000 ? `${bytes} bytes` : `${(bytes / 1000).toFixed(1)} kB`;
    const header = () =>
      app.inPage<{ path: string; facts: string } | null>(`
        const pane = document.querySelector('.image-pane');
        return pane && { path: pane.querySelector('.note-path').textContent, facts: pane.querySelector('[data-testid="image-facts"]').textContent };
      `);
    await session('await session.editor.openFile("pic.png", true);');
    await app.browser.waitUntil(async () => (await header())?.facts.includes('px') === true, { timeout: WAIT_MS, timeoutMsg: 'no pixel size in the header' });
    expect(await header()).toEqual({ path: 'pic.png', facts: `${width} × ${height} px · ${words}` });
    expect(await app.browser.$('.image-view-img').getAttribute('alt')).toBe('pic.png');

    await session('await session.editor.openFile("broken.png", true);');
    await app.browser.$('.image-view*=Could not load image.').waitForDisplayed({ timeout: WAIT_MS });
    await app.browser.waitUntil(async () => (await header())?.facts === '20 bytes', { timeout: WAIT_MS, timeoutMsg: 'no size for the broken image' });
    expect((await header())?.path).toBe('broken.png');
    expect(await app.browser.$$('.image-view-img').length).toBe(0);
  });

  it('recolours the open editor when the palette changes, and colours CFML', async () => {
    await openInEditor('code.ts');
    const background = () => app.browser.$('[data-testid="editor"] .monaco-editor-background').getCSSProperty('background-color');
    const dark = (await background()).value;
    await app.inPage('window.__QUORVANE_APP__.theme.setThemeId("paper");');
    await app.browser.waitUntil(async () => (await background()).value !== dark, { timeout: WAIT_MS, timeoutMsg: 'the editor kept its colours' });
    await app.screenshot('editor-typescript-paper');
    await app.inPage('window.__QUORVANE_APP__.theme.setThemeId("carbon");');

    await openInEditor('query.cfm');
    const colours = await app.inPage<string[]>(`
      const spans = [...document.querySelectorAll('[data-testid="editor"] .view-line span span')];
      return [...new Set(spans.map((s) => getComputedStyle(s).color))];
    `);
    expect(colours.length).toBeGreaterThanOrEqual(3);  // tags, attributes/values and hash expressions stand apart
    await app.screenshot('editor-cfml-carbon');
  });

  it('draws comparisons in CFML script as operators, and only a real unpaired bracket in red', async () => {
    await openInEditor('loop.cfm');
    const unpaired = () =>
      app.inPage<string[]>(
        'return [...document.querySelectorAll(\'[data-testid="editor"] .unexpected-closing-bracket\')].map((s) => s.textContent);',
      );
    // The bracket colours come with the tokens; the parenthesis left open on line 5 is the one to mark.
    await app.browser.waitUntil(async () => (await unpaired()).length > 0, { timeout: WAIT_MS, timeoutMsg: 'no bracket was marked at all' });
    expect(await unpaired()).toEqual(['(']);
    await app.screenshot('editor-cfml-script-comparisons');
  });
});
