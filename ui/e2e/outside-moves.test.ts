// Notes another program moves, renames or changes while they are open, in the
// real window with real files: after each step, what is on disk, where the
// tab points and what the local history kept.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { AUTOSAVE_DELAY_MS, launchApp, outlastPageDelay, removeQuietly, setUpWorkspace, waitFor, type RunningApp } from './harness';

const home = mkdtempSync(join(tmpdir(), 'quorvane-e2e-moves-'));
const vault = join(home, 'Quorvane');
let app: RunningApp;

const file = (rel: string) => join(vault, rel);
const disk = (rel: string) => readFileSync(file(rel), 'utf8');
const mv = (from: string, to: string) => execFileSync('mv', [file(from), file(to)]);
const session = <T>(body: string, ...args: unknown[]) => app.inPage<T>(`const session = window.__QUORVANE_APP__; ${body}`, ...args);
const textOf = (path: string) => session<string | undefined>('return session.documents.textOf(args[0]);', path);
const activePath = () => session<string | null>('return session.editor.get().activePath;');
const tabs = () => session<string[]>('return session.editor.get().tabs;');
/** Paths the page asked the core to create, in order. */
const created = () => app.inPage<string[]>('return window.__created;');
const pastAutosave = () => outlastPageDelay(app, AUTOSAVE_DELAY_MS);
const LONG = Array.from({ length: 200 }, (_, i) => `line ${i + 1}`).join('\n');

/** The lines the editor shows, top to bottom. */
const editorLines = () =>
  app.inPage<string[]>(`
    const lines = [...document.querySelectorAll('[data-testid="editor"] .view-line')];
    lines.sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top));
    return lines.map((l) => l.textContent.replace(/\\u00a0/g, ' '));
  `);

async function openInEditor(path: string) {
  await session('session.editor.setFileViewMode("edit"); await session.editor.openFile(args[0], true);', path);
  await waitFor(
    () => app.inPage<boolean>('return document.querySelector(".note-path")?.textContent === args[0] && !!document.querySelector(\'[data-testid="editor"] .view-lines\')?.textContent;', path),
    { what: `${path} open in the editor` },
  );
  // Marks this view: a view made afresh (its undo history and scroll lost) would not carry it.
  await app.inPage('document.querySelector(\'[data-testid="editor"]\').__sameView = args[0];', path);
}

const sameView = (path: string) => app.inPage<boolean>('return document.querySelector(\'[data-testid="editor"]\')?.__sameView === args[0];', path);

async function typeAtEnd(text: string) {
  await app.browser.$('[data-testid="editor"] .view-lines').click();
  await app.browser.keys(['Control', 'End']);
  await app.browser.keys(text.split(''));
}

/** Waits until the open note's tab and view point at `path`. */
async function followedTo(path: string) {
  await waitFor(async () => (await activePath()) === path, { what: `the tab to follow to ${path}` });
  await waitFor(() => app.inPage<boolean>('return document.querySelector(".note-path")?.textContent === args[0];', path), {
    what: `the view to show ${path}`,
  });
}

beforeAll(async () => {
  mkdirSync(file('sub'), { recursive: true });
  mkdirSync(file('folder/inner'), { recursive: true });
  const files: Record<string, string> = {
    'moved.md': 'moved',
    'folder/inner/deep.md': LONG,
    'other.md': 'other',
    'doomed.md': 'doomed',
    'clean.md': 'first',
  };
  for (const [path, text] of Object.entries(files)) writeFileSync(file(path), text);
  app = await launchApp({ home });
  await setUpWorkspace(app, vault, 'Moves');
  await app.browser.$('[role="tree"]').waitForDisplayed();
  // Note every file the page asks the core to create.
  await app.inPage(`
    const client = window.__QUORVANE_APP__.client;
    const create = client.createFile.bind(client);
    window.__created = [];
    client.createFile = (path, text) => (window.__created.push(path), create(path, text));
  `);
});

afterAll(async () => {
  await app?.stop();
  removeQuietly(home);
});

afterEach(async (context) => {
  if (context.task.result?.state === 'fail') await app.screenshot(`outside-moves-${context.task.name}`);
});

describe('an open note another program moves', () => {
  it('follows into a subfolder with its unsaved words and undo history; the old path is never made again', async () => {
    await openInEditor('moved.md');
    await typeAtEnd(' typed');
    mv('moved.md', 'sub/moved.md');
    await followedTo('sub/moved.md');
    expect(await sameView('moved.md')).toBe(true);
    expect(await app.browser.$('[role="tab"].active .tab-name').getProperty('textContent')).toBe('moved.md');
    await app.browser.keys(' more'.split(''));
    await waitFor(() => existsSync(file('sub/moved.md')) && disk('sub/moved.md') === 'moved typed more', {
      what: 'the words saved at the new path',
    });
    await pastAutosave();
    expect(existsSync(file('moved.md'))).toBe(false);
    expect(await created()).toEqual([]);
    // The undo history came along: undoing takes typed words back out.
    const before = (await textOf('sub/moved.md'))!;
    await app.browser.keys(['Control', 'z']);
    await waitFor(async () => (await textOf('sub/moved.md')) !== before, { what: 'undo to change the text' });
    const undone = (await textOf('sub/moved.md'))!;
    expect(before.startsWith(undone) && undone.startsWith('moved')).toBe(true);
    await waitFor(() => disk('sub/moved.md') === undone, { what: 'the undone text saved' });
    expect(existsSync(file('moved.md'))).toBe(false);
  });

  it('follows a renamed folder holding it, keeping the scroll; the saved tabs follow too', async () => {
    await openInEditor('folder/inner/deep.md');
    await typeAtEnd('!');  // at the end of 200 lines: scrolled to the bottom
    await waitFor(async () => (await editorLines()).includes('line 200!'), { what: 'the end of the note in view' });
    mv('folder', 'renamed');
    await followedTo('renamed/inner/deep.md');
    expect(await sameView('folder/inner/deep.md')).toBe(true);
    expect(await editorLines()).toContain('line 200!');
    expect(await editorLines()).not.toContain('line 1');
    await app.browser.keys(['?']);
    await waitFor(() => existsSync(file('renamed/inner/deep.md')) && disk('renamed/inner/deep.md') === `${LONG}!?`, {
      what: 'the words saved in the renamed folder',
    });
    await pastAutosave();
    expect(existsSync(file('folder'))).toBe(false);
    expect(await tabs()).toContain('renamed/inner/deep.md');
    await waitFor(
      () => session<boolean>('return session.workspaces.get().workspace.session.tabs.includes("renamed/inner/deep.md");'),
      { what: 'the saved workspace tabs to follow' },
    );
    expect(await session<string[]>('return session.workspaces.get().workspace.session.tabs;')).not.toContain('folder/inner/deep.md');
  });
});

describe('outside changes kept in the local history', () => {
  const versions = (path: string) =>
    app.invoke('history_versions', { path }).then((answer) => (answer.value ?? []) as { id: number; origin: string }[]);
  const versionText = async (id: number) => (await app.invoke('history_text', { id })).value as string;

  it('keeps the text an outside change replaced in a clean note, and the words "Reload from disk" drops', async () => {
    await openInEditor('clean.md');
    writeFileSync(file('clean.md'), 'second');
    await waitFor(async () => (await textOf('clean.md')) === 'second', { what: 'the outside change shown' });
    const replaced = await waitFor(async () => (await versions('clean.md')).find((v) => v.origin === 'outside'), {
      what: 'the replaced text in the history',
    });
    expect(await versionText(replaced.id)).toBe('first');

    await typeAtEnd(' mine');
    writeFileSync(file('clean.md'), 'third');
    await app.browser.$('button=Reload from disk').waitForDisplayed();
    await app.browser.$('button=Reload from disk').click();
    await waitFor(async () => (await textOf('clean.md')) === 'third', { what: 'the disk text reloaded' });
    const dropped = await waitFor(
      async () => (await versions('clean.md')).filter((v) => v.origin === 'outside' && v.id !== replaced.id)[0],
      { what: 'the dropped words in the history' },
    );
    expect(await versionText(dropped.id)).toBe('second mine');
    await pastAutosave();
    expect(disk('clean.md')).toBe('third');
  });
});
