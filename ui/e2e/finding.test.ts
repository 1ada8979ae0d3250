// Finding notes in the real window: the quick switcher, opened from the
// keyboard, the sidebar and the palette, searching the vault through the
// core; and the links sidebar following the note shown.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { WELCOME_TEXT } from '../workbench/welcome-note';
import { launchApp, pageDrawn, removeQuietly, setUpWorkspace, waitFor, WAIT_MS, type RunningApp } from './harness';

const home = mkdtempSync(join(tmpdir(), 'quorvane-e2e-finding-'));
const vault = join(home, 'Quorvane');
let app: RunningApp;

const file = (rel: string) => join(vault, rel);
const session = <T>(body: string, ...args: unknown[]) =>
  app.inPage<T>(`const session = window.__QUORVANE_APP__; ${body}`, ...args);

const NOTES: Record<string, string> = {
  'Welcome.md': WELCOME_TEXT,
  'My first note.md': 'The first one.\n',
  'notes/Hub.md': '# Hub\n\n#project and #idea\n\nSee [[Welcome]] and [[Missing page]].\n',
  'notes/Alpha.md': 'Alpha links to [[Hub]].\n',
  'Beta.md': 'Beta mentions [[notes/hub.md|the hub]] twice: [[Hub]].\nA quillwort grows here too.\n',
  'notes/deep/Secret.md': 'Some words before the plant.\nThe quillwort grows by the lake, far from the road and the town.\n',
  'docs/Long.md': `# Long\n\n${Array.from({ length: 150 }, (_, i) => `Line ${i} of a long note.\n`).join('\n')}\n## Far heading\n\nUnder it.\n\n${'More.\n\n'.repeat(60)}The block at the end ^far-block\n`,
  'notes/Code.md': 'Use `#tags` and `[[Another note]]` here: [[Code#Files]] ![[pic.png|300]] #real\n\n```\n[[Another note]] #fenced\n```\n\n## Files\n',
  'docs/Pointer.md': '[[Long#Far heading]] and [[Long#^far-block]] and | [[Long\\|in a table]] | and [[New note#Part]]\n',
};

beforeAll(async () => {
  for (const [rel, text] of Object.entries(NOTES)) {
    mkdirSync(join(file(rel), '..'), { recursive: true });
    writeFileSync(file(rel), text);
  }
  app = await launchApp({ home });
  await setUpWorkspace(app, vault, 'Finding');
  await app.browser.$('[role="tree"]').waitForDisplayed({ timeout: WAIT_MS });
  await app.browser.waitUntil(async () => (await session<string[]>('return session.tree.get().allFiles;')).length === Object.keys(NOTES).length, {
    timeout: WAIT_MS,
    timeoutMsg: 'the vault was never listed',
  });
  // Counts the searches and links records the page asks the core for, and those not answered yet.
  await app.inPage(`
    const client = window.__QUORVANE_APP__.client;
    window.__calls = { searchNotes: { asked: 0, open: 0 }, linksRecord: { asked: 0, open: 0 } };
    for (const name of Object.keys(window.__calls)) {
      const call = client[name].bind(client);
      const count = window.__calls[name];
      client[name] = (...callArgs) => {
        count.asked++;
        count.open++;
        const answer = call(...callArgs);
        answer.then(() => count.open--, () => count.open--);
        return answer;
      };
    }
  `);
});

type CoreCall = 'searchNotes' | 'linksRecord';
const calls = (name: CoreCall) => app.inPage<{ asked: number; open: number }>('return window.__calls[args[0]];', name);

/** Waits until every `name` call the page made has been answered, and what the answers changed is drawn. */
async function answered(name: CoreCall) {
  await waitFor(async () => (await calls(name)).open === 0, { what: `every ${name} call to be answered` });
  await pageDrawn(app);
}

afterAll(async () => {
  await app?.stop();
  removeQuietly(home);
});

afterEach(async (context) => {
  if (context.task.result?.state === 'fail') await app.screenshot(`finding-${context.task.name}`);
  // Each test begins without the overlays.
  await session('session.overlays.setOverlay("quickSwitcherOpen", false); session.overlays.setOverlay("paletteOpen", false);');
});

// ---- the quick switcher ----

const switcherInput = () => app.browser.$('.switcher-input');
const switcherOpen = () => session<boolean>('return session.overlays.get().quickSwitcherOpen;');

/** What the switcher lists: each row's path and snippet, and the selected row's path. */
function switcherRows() {
  return app.browser.execute(() => {
    const rows = [...document.querySelectorAll('.switcher-row')];
    return {
      paths: rows.map((row) => row.querySelector('.switcher-path')!.textContent),
      snippets: rows.map((row) => row.querySelector('.switcher-snippet')?.textContent ?? ''),
      marks: rows.map((row) => [...row.querySelectorAll('mark')].map((mark) => mark.textContent)),
      selected: document.querySelector('.switcher-row.selected .switcher-path')?.textContent ?? null,
      empty: document.querySelector('.switcher-empty')?.textContent ?? null,
    };
  });
}

async function type(text: string) {
  for (const key of text) await app.browser.keys([key]);
}

async function waitForRows(paths: string[], message: string) {
  await app.browser.waitUntil(async () => JSON.stringify((await switcherRows()).paths) === JSON.stringify(paths), {
    timeout: WAIT_MS,
    timeoutMsg: `${message}: ${JSON.stringify(await switcherRows())}`,
  });
}

/** Takes the focus to a harmless spot, so window shortcuts reach the keymap. */
const focusWindow = () => app.browser.$('.links-title').click();

async function openSwitcherWithKeys() {
  await focusWindow();
  await app.browser.keys(['Control', 'k']);
  await switcherInput().waitForDisplayed({ timeout: WAIT_MS });
}

describe('the quick switcher', () => {
  it('opens on Ctrl+K, finds notes by a word in their content with an excerpt, and opens the one chosen with the keys', async () => {
    await openSwitcherWithKeys();
    expect(await app.browser.execute(() => document.activeElement?.className)).toBe('switcher-input');
    expect(await switcherInput().getAttribute('placeholder')).toBe('Search notes by name, content, or #tag…');
    // The empty query lists the vault's files in tree order.
    const allFiles = await session<string[]>('return session.tree.get().allFiles;');
    await waitForRows(allFiles.slice(0, 20), 'the files were not listed');
    expect((await switcherRows()).snippets.every((s) => s === '')).toBe(true);

    await type('quillwort');
    await waitForRows(['Beta.md', 'notes/deep/Secret.md'], 'the notes holding the word were not found');
    const found = await switcherRows();
    expect(found.snippets).toEqual([
      '…[[notes/hub.md|the hub]] twice: [[Hub]]. A quillwort grows here too.',
      'Some words before the plant. The quillwort grows by the lake, far from the road and the to…',
    ]);
    expect(found.marks).toEqual([['quillwort'], ['quillwort']]);
    expect(found.selected).toBe('Beta.md');
    await app.screenshot('finding-switcher');

    for (const [key, selected] of [
      ['ArrowDown', 'notes/deep/Secret.md'],
      ['ArrowDown', 'notes/deep/Secret.md'],
      ['ArrowUp', 'Beta.md'],
      ['ArrowUp', 'Beta.md'],
      ['ArrowDown', 'notes/deep/Secret.md'],
    ]) {
      await app.browser.keys([key]);
      expect((await switcherRows()).selected).toBe(selected);
    }
    // The caret stayed at the end of the query.
    expect(await app.browser.execute(() => (document.activeElement as HTMLInputElement).selectionStart)).toBe('quillwort'.length);
    await app.browser.keys(['Enter']);
    await app.browser.waitUntil(async () => !(await switcherOpen()), { timeout: WAIT_MS, timeoutMsg: 'Enter did not close the switcher' });
    expect(await session('const { activePath, previewPath } = session.editor.get(); return { activePath, previewPath };')).toEqual({
      activePath: 'notes/deep/Secret.md',
      previewPath: 'notes/deep/Secret.md',
    });
  });

  it('shows only the rows of the last query when typing quickly', async () => {
    await openSwitcherWithKeys();
    await type('alph');
    for (let i = 0; i < 4; i++) await app.browser.keys(['Backspace']);
    await type('hub');
    // Beta.md and notes/Alpha.md tie; Alpha lies nearer the note shown (notes/deep/Secret.md).
    await waitForRows(['notes/Hub.md', 'notes/Alpha.md', 'Beta.md'], 'the last query\'s rows never came');
    // The searches of the earlier queries have all come back too, and changed nothing.
    await answered('searchNotes');
    expect((await calls('searchNotes')).asked).toBeGreaterThan(0);
    expect((await switcherRows()).paths).toEqual(['notes/Hub.md', 'notes/Alpha.md', 'Beta.md']);
    expect(await switcherInput().getValue()).toBe('hub');
  });

  it('says "No matches", where Enter opens nothing, and closes on Escape', async () => {
    const before = await session<string>('return session.editor.get().activePath;');
    await openSwitcherWithKeys();
    await type('zzqqxx');
    await app.browser.waitUntil(async () => (await switcherRows()).empty === 'No matches', { timeout: WAIT_MS, timeoutMsg: 'no "No matches"' });
    await app.browser.keys(['Enter']);
    expect(await switcherOpen()).toBe(true);
    expect(await session('return session.editor.get().activePath;')).toBe(before);
    await app.browser.keys(['Escape']);
    await app.browser.waitUntil(async () => !(await switcherOpen()), { timeout: WAIT_MS, timeoutMsg: 'Escape did not close it' });
  });

  it("opens from the sidebar's search button and the palette's Jump to note; the backdrop closes it, the panel does not", async () => {
    await app.browser.$('.vault-pane button[aria-label="Search"]').click();
    await switcherInput().waitForDisplayed({ timeout: WAIT_MS });
    await switcherInput().click();
    expect(await switcherOpen()).toBe(true);
    // Far left of the window, outside the centred panel.
    const { width } = await app.browser.$('.switcher-backdrop').getSize();
    await app.browser.$('.switcher-backdrop').click({ x: Math.round(-width / 2) + 20, y: 0 });
    await app.browser.waitUntil(async () => !(await switcherOpen()), { timeout: WAIT_MS, timeoutMsg: 'the backdrop did not close it' });

    await focusWindow();
    await app.browser.keys(['Control', 'p']);
    const palette = app.browser.$('input[placeholder="Type a command…"]');
    await palette.waitForDisplayed({ timeout: WAIT_MS });
    await palette.setValue('Jump to note');
    await app.browser.keys(['Enter']);
    await switcherInput().waitForDisplayed({ timeout: WAIT_MS });
    expect(await session('return session.overlays.get().paletteOpen;')).toBe(false);
  });

  it('finds what another program wrote, and shows the excerpts of the rows it picks among many ties', async () => {
    // More ties than the core answers excerpts for: the page asks for those of the rows it shows.
    mkdirSync(file('ties'), { recursive: true });
    for (let i = 0; i < 150; i++) writeFileSync(file(`ties/t${i}.md`), `Note ${i} holds the zephyrine word, number ${i}.\n`);
    writeFileSync(file('Outside.md'), 'A marmoset, written by another program.\n');
    const listed = Object.keys(NOTES).length + 151;
    await waitFor(async () => (await session<string[]>('return session.tree.get().allFiles;')).length === listed, { what: 'the new notes to be listed' });
    await openSwitcherWithKeys();
    await type('marmoset');
    await waitForRows(['Outside.md'], 'the note another program wrote was not found');
    for (let i = 0; i < 'marmoset'.length; i++) await app.browser.keys(['Backspace']);
    await type('zephyrine');
    await app.browser.waitUntil(async () => (await switcherRows()).paths.length === 25, { timeout: WAIT_MS, timeoutMsg: 'the ties were not listed' });
    const rows = await switcherRows();
    expect(rows.paths.every((path) => path?.startsWith('ties/'))).toBe(true);
    rows.paths.forEach((path, i) => {
      const n = /t(\d+)\.md$/.exec(path ?? '')![1];
      expect(rows.snippets[i]).toBe(`Note ${n} holds the zephyrine word, number ${n}.`);
    });
    rmSync(file('ties'), { recursive: true });
    rmSync(file('Outside.md'));
    await waitFor(async () => (await session<string[]>('return session.tree.get().allFiles;')).length === Object.keys(NOTES).length, { what: 'the notes to go' });
  });
});

// ---- the links sidebar ----

/** What the links sidebar shows, section by section. */
function linksPanel() {
  return app.browser.execute(() => {
    const section = (name: string) => document.querySelector(`.links-body section[aria-label="${name}"]`);
    const texts = (name: string, selector: string) => [...(section(name)?.querySelectorAll(selector) ?? [])].map((e) => e.textContent);
    return {
      none: document.querySelector('.links-none')?.textContent ?? null,
      tags: texts('Tags', '.links-tag'),
      resolved: texts('Links out', '.links-out'),
      unresolved: texts('Links out', '.links-unresolved'),
      mentions: texts('Linked mentions', '.links-mention'),
      empty: [...document.querySelectorAll('.links-empty')].map((e) => e.textContent),
    };
  });
}

async function waitForPanel(check: (panel: Awaited<ReturnType<typeof linksPanel>>) => boolean, message: string) {
  await app.browser.waitUntil(async () => check(await linksPanel()), { timeout: WAIT_MS, timeoutMsg: `${message}: ${JSON.stringify(await linksPanel())}` });
}

const sameItems = (a: (string | null)[], b: string[]) => JSON.stringify([...a].sort()) === JSON.stringify([...b].sort());
const activePath = () => session<string | null>('return session.editor.get().activePath;');

describe('the links sidebar', () => {
  it("shows the Welcome note's tags, its links out, resolved or not, and opens a resolved one", async () => {
    expect(await app.browser.$('.links-header button[aria-label="Hide links"]').getAttribute('title')).toBe('Hide links (Ctrl+Shift+B)');
    await session('await session.editor.openFile("Welcome.md", true);');
    await waitForPanel((p) => p.tags.length > 0, 'the Welcome note\'s record never came');
    const panel = await linksPanel();
    // "#tags" and the link in the fence are shown as code: examples, not a tag and a link.
    expect(panel).toMatchObject({
      tags: ['#ideas', '#project'],
      resolved: ['My first note'],
      unresolved: [],
      mentions: ['notes/Hub.md'],
    });
    await app.screenshot('finding-links-welcome');
    await app.browser.$('.links-out=My first note').click();
    await app.browser.waitUntil(async () => (await activePath()) === 'My first note.md', { timeout: WAIT_MS, timeoutMsg: 'the link did not open' });
    expect(await session('return session.editor.get().previewPath;')).toBe('My first note.md');
    await waitForPanel(
      (p) => p.empty.join('|') === 'No tags|No outgoing links' && JSON.stringify(p.mentions) === '["Welcome.md"]',
      'the linked note\'s panel did not follow',
    );
  });

  it('lists only the real tags and links of a note with some in code, anchors and an image size', async () => {
    await session('await session.editor.openFile("notes/Code.md", true);');
    await waitForPanel((p) => p.tags.length > 0, "the code note's record never came");
    expect(await linksPanel()).toMatchObject({ tags: ['#real'], resolved: ['Code#Files'], unresolved: ['pic.png'], mentions: [] });
  });

  it('lists the notes that link to a note once each, and follows a click on one of them', async () => {
    await session('await session.editor.openFile("notes/Hub.md", true);');
    await waitForPanel((p) => p.mentions.length === 2, 'the mentions of the hub never came');
    const panel = await linksPanel();
    expect(panel.tags).toEqual(['#project', '#idea']);
    expect(panel.resolved).toEqual(['Welcome']);
    expect(panel.unresolved).toEqual(['Missing page']);
    expect(sameItems(panel.mentions, ['Beta.md', 'notes/Alpha.md'])).toBe(true);
    await app.screenshot('finding-links-hub');
    const unresolved = app.browser.$('.links-unresolved');
    expect(await unresolved.getAttribute('title')).toBe('Unresolved link');
    expect(await unresolved.getCSSProperty('text-decoration-line')).toMatchObject({ value: 'line-through' });
    await unresolved.click();
    expect(await activePath()).toBe('notes/Hub.md');
    await app.browser.$('.links-mention=notes/Alpha.md').click();
    await app.browser.waitUntil(async () => (await activePath()) === 'notes/Alpha.md', { timeout: WAIT_MS, timeoutMsg: 'the mention did not open' });
    await waitForPanel((p) => JSON.stringify(p.resolved) === '["Hub"]', "Alpha's links never showed");
    await app.browser.$('.links-out=Hub').click();
    await app.browser.waitUntil(async () => (await activePath()) === 'notes/Hub.md', { timeout: WAIT_MS, timeoutMsg: 'the link did not open' });
  });

  it('takes in a new link from another note only once this note is saved or shown again', async () => {
    await session('await session.editor.openFile("notes/Hub.md", true);');
    await waitForPanel((p) => sameItems(p.mentions, ['Beta.md', 'notes/Alpha.md']), 'the hub\'s mentions are not shown');
    const listed = (rel: string) => app.browser.waitUntil(() => session<boolean>(`return session.tree.get().allFiles.includes(${JSON.stringify(rel)});`), {
      timeout: WAIT_MS,
      timeoutMsg: `${rel} was never listed`,
    });

    // Whatever the page does on a change outside has been done: its refresh (joined here
    // when one is under way) and any links record asked for meanwhile.
    const outsideChangeHandled = async () => {
      await session('await session.watch.refreshFromDisk();');
      await answered('linksRecord');
    };

    writeFileSync(file('notes/Gamma.md'), 'Gamma points at [[Hub]].\n');
    await listed('notes/Gamma.md');
    await outsideChangeHandled();
    expect((await calls('linksRecord')).asked).toBeGreaterThan(0);  // (the count sees the panel's calls)
    expect(sameItems((await linksPanel()).mentions, ['Beta.md', 'notes/Alpha.md'])).toBe(true);
    await focusWindow();
    await app.browser.keys(['Control', 's']);
    await waitForPanel((p) => sameItems(p.mentions, ['Beta.md', 'notes/Alpha.md', 'notes/Gamma.md']), 'saving did not bring the new mention');

    writeFileSync(file('Delta.md'), 'Delta too: [[hub]]\n');
    await listed('Delta.md');
    await outsideChangeHandled();
    expect((await linksPanel()).mentions).not.toContain('Delta.md');
    await app.browser.$('.links-mention=notes/Alpha.md').click();
    await waitForPanel((p) => JSON.stringify(p.resolved) === '["Hub"]', "Alpha's links never showed");
    await app.browser.$('.links-out=Hub').click();
    await waitForPanel((p) => p.mentions.includes('Delta.md'), 'showing the note again did not bring the new mention');
  });

  it('says "Select a note to see links." once the last tab is closed', async () => {
    await session('for (const tab of session.editor.get().tabs) session.editor.closeTab(tab); await session.editor.openFile("notes/Hub.md", true);');
    await waitForPanel((p) => p.mentions.length > 0, 'the hub\'s record never came');
    await focusWindow();
    await app.browser.keys(['Control', 'w']);
    await waitForPanel((p) => p.none === 'Select a note to see links.', 'the panel was not emptied');
    expect(await session('return session.editor.get().activePath;')).toBeNull();
  });
});

describe('links with anchors', () => {
  const visibleText = () =>
    app.inPage<string>(`
      const pane = document.querySelector('.markdown-reading') ?? document.querySelector('.monaco-editor .view-lines');
      const box = pane.closest('.note-body').getBoundingClientRect();
      return [...pane.querySelectorAll('h2, p, .view-line')]
        .filter((e) => { const r = e.getBoundingClientRect(); return r.bottom > box.top && r.top < box.bottom; })
        .map((e) => e.textContent.replace(/\\u00a0/g, ' ')).join('\\n');
    `);

  it('open the note at the heading or block, in read mode and in edit mode; an escaped pipe links too', async () => {
    await session('session.editor.setFileViewMode("read"); await session.editor.openFile("docs/Pointer.md", true);');
    const links = await app.browser.$$('.markdown-reading .wiki-link');
    await links[0].click();
    await app.browser.waitUntil(async () => (await visibleText()).includes('Far heading'), { timeout: WAIT_MS, timeoutMsg: 'the heading was not brought into view' });
    expect(await session('return session.editor.get().activePath;')).toBe('docs/Long.md');
    expect(await visibleText()).not.toContain('Line 0 of a long note.');

    await session('session.editor.setFileViewMode("edit"); await session.editor.openFile("docs/Pointer.md", true);');
    await session('await session.editor.openFile("docs/Long.md", false, "#^far-block");');
    await app.browser.waitUntil(async () => (await visibleText()).includes('The block at the end ^far-block'), {
      timeout: WAIT_MS,
      timeoutMsg: 'the block line was not brought into view in the editor',
    });
    await session('session.editor.setFileViewMode("read");');
  });

  it('count as links out and as mentions', async () => {
    await session('await session.editor.openFile("docs/Pointer.md", true);');
    await waitForPanel((p) => p.resolved.length === 3, 'the anchored links were not resolved in the panel');
    const panel = await linksPanel();
    expect(panel.resolved).toEqual(['Long#Far heading', 'Long#^far-block', 'Long']);
    expect(panel.unresolved).toEqual(['New note#Part']);
    await session('await session.editor.openFile("docs/Long.md", true);');
    await waitForPanel((p) => p.mentions.includes('docs/Pointer.md'), 'the anchored links did not count as a mention');
  });
});
