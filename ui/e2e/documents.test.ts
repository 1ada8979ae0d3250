// Typing, saving and outside changes in the real window, with real files and
// real timings: after each step, what is on disk and what the editor shows.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { AUTOSAVE_DELAY_MS, launchApp, outlastPageDelay, removeQuietly, repoRoot, setUpWorkspace, WAIT_MS, type RunningApp } from './harness';

const home = mkdtempSync(join(tmpdir(), 'quorvane-e2e-documents-'));
const vault = join(home, 'Quorvane');
let app: RunningApp;

const file = (rel: string) => join(vault, rel);
const disk = (rel: string) => readFileSync(file(rel), 'utf8');
const session = <T>(body: string, ...args: unknown[]) =>
  app.inPage<T>(`const session = window.__QUORVANE_APP__; ${body}`, ...args);
const textOf = (path: string) => session<string>('return session.documents.textOf(args[0]);', path);
const stateOf = (path: string) => session<string>('return session.documents.stateOf(args[0]);', path);
const writesOf = (path: string) => app.inPage<number>('return window.__writes.filter((p) => p === args[0]).length;', path);
const saveState = () => app.browser.$('[data-testid="save-state"]').getText();
const bar = () => app.browser.$('[data-testid="conflict-bar"]');
/** The lines the editor shows, top to bottom (small notes are shown whole). */
const editorText = () =>
  app.inPage<string>(`
    const lines = [...document.querySelectorAll('[data-testid="editor"] .view-line')];
    lines.sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top));
    return lines.map((l) => l.textContent.replace(/\\u00a0/g, ' ')).join('\\n');
  `);
/** Whether keystrokes go to the editor right now. */
const editorHasFocus = () => app.inPage<boolean>('return !!document.activeElement?.closest(\'[data-testid="editor"]\');');

async function openInEditor(path: string) {
  await session('session.editor.setFileViewMode("edit"); await session.editor.openFile(args[0], true);', path);
  await app.browser.waitUntil(
    () => app.inPage<boolean>('return document.querySelector(".note-path")?.textContent === args[0] && !!document.querySelector(\'[data-testid="editor"] .view-lines\')?.textContent;', path),
    { timeout: WAIT_MS, timeoutMsg: `${path} did not open in the editor` },
  );
}

async function typeAtEnd(text: string) {
  await app.browser.$('[data-testid="editor"] .view-lines').click();
  await app.browser.keys(['Control', 'End']);
  await app.browser.keys(text.split(''));
}

async function waitFor(condition: () => boolean | Promise<boolean>, what: string) {
  await app.browser.waitUntil(async () => await condition(), { timeout: WAIT_MS, timeoutMsg: what });
}

/** An automatic save due from the edits so far would have reached the disk by the time this returns. */
const pastAutosave = () => outlastPageDelay(app, AUTOSAVE_DELAY_MS);

beforeAll(async () => {
  mkdirSync(vault, { recursive: true });
  const files: Record<string, string> = {
    'race.md': 'base',
    'quiet.md': 'quiet',
    'elsewhere.md': 'elsewhere',
    'one.md': 'one',
    'two.md': 'two',
    'close.md': 'close me',
    'cursor.md': Array.from({ length: 10 }, (_, i) => `line ${i + 1}`).join('\n'),
    'palette.md': 'palette',
    'doomed.md': 'doomed',
    'target.md': 'target',
    'index.md': 'See [[target]].',
    'window.md': 'window',
    'undo.md': 'undo',
  };
  for (const [path, text] of Object.entries(files)) writeFileSync(file(path), text);
  app = await launchApp({ home });
  await setUpWorkspace(app, vault, 'Documents');
  await app.browser.$('[role="tree"]').waitForDisplayed({ timeout: WAIT_MS });
  // Count every write the page sends to the core, and note on the page's clock when each went out
  // and when the last plain key was typed into the editor.
  await app.inPage(`
    const client = window.__QUORVANE_APP__.client;
    const write = client.writeFile.bind(client);
    window.__writes = [];
    window.__writeTimes = [];
    client.writeFile = (path, text) => {
      window.__writes.push(path);
      window.__writeTimes.push([path, performance.now()]);
      return write(path, text);
    };
    window.__typedAt = null;
    window.addEventListener('keydown', (event) => {
      if (!event.ctrlKey && event.target.closest?.('[data-testid="editor"]')) window.__typedAt = performance.now();
    }, true);
  `);
});

afterAll(async () => {
  await app?.stop();
  removeQuietly(home);
});

afterEach(async (context) => {
  if (context.task.result?.state === 'fail') await app.screenshot(`documents-${context.task.name}`);
});

describe('typing while other programs write the vault', () => {
  it('an outside write between a keystroke and its autosave waits for the user, who keeps typing', async () => {
    await openInEditor('race.md');
    await typeAtEnd(' mine');
    writeFileSync(file('race.md'), 'theirs');
    await bar().waitForDisplayed({ timeout: WAIT_MS, timeoutMsg: 'no question about the outside change' });
    expect(await bar().getAttribute('data-path')).toBe('race.md');
    // The question took no keys: typing goes on in the editor, and nothing is written.
    expect(await editorHasFocus()).toBe(true);
    await app.browser.keys([' ', '!']);
    expect(await textOf('race.md')).toBe('base mine !');
    await pastAutosave();
    expect(disk('race.md')).toBe('theirs');
    expect(await saveState()).toBe('unsaved');

    await app.browser.$('button=Reload from disk').click();
    await waitFor(async () => (await editorText()) === 'theirs', 'the editor did not show the disk text');
    expect(await saveState()).toBe('saved');
    expect(await stateOf('race.md')).toBe('clean');
    expect(await bar().isExisting()).toBe(false);
    await pastAutosave();
    expect(disk('race.md')).toBe('theirs');
    expect(await writesOf('race.md')).toBe(0);

    // Again, this time keeping my version: it is written at once.
    await typeAtEnd(' again');
    writeFileSync(file('race.md'), 'theirs, second time');
    await bar().waitForDisplayed({ timeout: WAIT_MS });
    await app.browser.$('button=Keep my version').click();
    await waitFor(() => disk('race.md') === 'theirs again', '"Keep my version" did not write the user\'s text');
    await waitFor(async () => (await saveState()) === 'saved', 'the header did not say saved');
    expect(await editorText()).toBe('theirs again');
  });

  it('a change to another file raises no question, and the autosave still writes', async () => {
    await openInEditor('quiet.md');
    await typeAtEnd(' typed');
    writeFileSync(file('elsewhere.md'), 'elsewhere, changed');
    await waitFor(() => disk('quiet.md') === 'quiet typed', 'the automatic save did not write');
    expect(await bar().isExisting()).toBe(false);
    expect(await editorText()).toBe('quiet typed');
  });

  it('two dirty files changed outside are each asked about with their own note, and neither is overwritten meanwhile', async () => {
    await session('await session.editor.openFile("one.md", true); await session.editor.openFile("two.md", true);');
    await session('session.editor.liveEdit("one.md", "one mine"); session.editor.liveEdit("two.md", "two mine");');
    writeFileSync(file('one.md'), 'one theirs');
    writeFileSync(file('two.md'), 'two theirs');
    const tab = (name: string) => app.browser.$(`[role="tab"]*=${name}`);
    // The note shown (two.md) has its question; the other waits, marked on its tab.
    await waitFor(async () => (await bar().isExisting()) && (await bar().getAttribute('data-path')) === 'two.md', 'the shown note was not asked about');
    await waitFor(async () => /\bconflicted\b/.test((await tab('one.md').getAttribute('class')) ?? ''), 'the waiting note was not marked on its tab');
    expect(await app.browser.$('.conflict-count').getText()).toMatch(/^[12] of 2$/);
    await pastAutosave();
    expect([disk('one.md'), disk('two.md')]).toEqual(['one theirs', 'two theirs']);
    await app.browser.$('button=Keep my version').click();
    await waitFor(() => disk('two.md') === 'two mine', 'the kept text was not written');
    // No bar over a note that has no question, while one.md still waits.
    await waitFor(async () => !(await bar().isExisting()), 'a question stayed over a note it is not about');
    expect(disk('one.md')).toBe('one theirs');
    await tab('one.md').click();
    await waitFor(async () => (await bar().isExisting()) && (await bar().getAttribute('data-path')) === 'one.md', 'the second question did not come with its note');
    await app.browser.$('button=Reload from disk').click();
    expect(await textOf('one.md')).toBe('one theirs');
    await pastAutosave();
    expect(disk('one.md')).toBe('one theirs');
    expect(disk('two.md')).toBe('two mine');
  });

  it('a clean note changed outside keeps the cursor, and the editor, where they were', async () => {
    await openInEditor('cursor.md');
    await app.browser.$('[data-testid="editor"] .view-lines').click();
    await app.browser.keys(['Control', 'Home']);
    // One key per call: the driver may merge repeated keys sent in one batch.
    for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'End']) await app.browser.keys([key]);
    await app.browser.keys(['Y']);
    expect((await textOf('cursor.md')).split('\n')[4]).toBe('line 5Y');
    await waitFor(async () => (await stateOf('cursor.md')) === 'clean', 'the typed letter was not saved');
    await app.inPage('document.querySelector(\'[data-testid="editor"]\').__sameEditor = true;');
    const lines = Array.from({ length: 10 }, (_, i) => `line ${i + 1}`);
    lines[4] = 'line 5Y';
    lines[8] = 'line 9, changed outside';
    writeFileSync(file('cursor.md'), ['a new first line', ...lines].join('\n'));
    await waitFor(async () => (await textOf('cursor.md')).startsWith('a new first line'), 'the outside change did not arrive');
    await waitFor(async () => (await editorText()).startsWith('a new first line'), 'the editor did not show it');
    expect(await app.inPage('return document.querySelector(\'[data-testid="editor"]\').__sameEditor === true;')).toBe(true);
    expect(await editorHasFocus()).toBe(true);
    await app.browser.keys(['X']);
    // The key lands where the cursor was: right after the letter typed before the change.
    await waitFor(async () => (await textOf('cursor.md')).split('\n')[5] !== 'line 5Y', 'the key did not arrive');
    expect((await textOf('cursor.md')).split('\n').slice(0, 6)).toEqual(['a new first line', 'line 1', 'line 2', 'line 3', 'line 4', 'line 5YX']);
  });

  it('undo never takes away what another program wrote: later edits undo, the outside text stays', async () => {
    await openInEditor('undo.md');
    await typeAtEnd(' mine');
    await waitFor(async () => (await stateOf('undo.md')) === 'clean', 'the typed words were not saved');
    const outside = 'a line from another program\nundo mine';
    writeFileSync(file('undo.md'), outside);
    await waitFor(async () => (await editorText()) === outside, 'the editor did not show the outside change');
    await app.browser.keys(['B']);
    await waitFor(async () => (await textOf('undo.md')) === `${outside}B`, 'the key did not arrive');
    // One key per call: the driver may merge repeated keys sent in one batch.
    for (let i = 0; i < 3; i++) await app.browser.keys(['Control', 'z']);
    await app.browser.waitUntil(async () => (await textOf('undo.md')) === outside, {
      timeout: WAIT_MS,
      timeoutMsg: `the typed letter was not undone: ${JSON.stringify(await textOf('undo.md'))}, shown ${JSON.stringify(await editorText())}`,
    });
    await pastAutosave();
    expect(await editorText()).toBe(outside);
    expect(await textOf('undo.md')).toBe(outside);
    expect(disk('undo.md')).toBe(outside);
  });

  it('a clean open note shows its rewritten links in place when the linked note moves', async () => {
    await openInEditor('index.md');
    expect(await session('return await session.operations.moveItem("target.md", "renamed.md");')).toBe(true);
    expect(disk('index.md')).toBe('See [[renamed]].');
    await waitFor(async () => (await editorText()) === 'See [[renamed]].', 'the editor kept the old link');
    expect(await stateOf('index.md')).toBe('clean');
    // Its next save goes against the rewritten file, not refused as changed on disk.
    await typeAtEnd(' More.');
    await waitFor(() => disk('index.md') === 'See [[renamed]]. More.', 'the save after the move did not reach the disk');
    expect(await stateOf('index.md')).toBe('clean');
  });

  it('a note deleted outside keeps its tab and words, and comes back only when the user says Save', async () => {
    await openInEditor('doomed.md');
    await typeAtEnd(' kept');
    rmSync(file('doomed.md'));
    await waitFor(async () => (await saveState()) === 'deleted on disk', 'the note was not shown as deleted');
    expect(await app.browser.$('[role="tab"].gone .tab-name').getProperty('textContent')).toBe('doomed.md');
    // Typing goes on; nothing makes the file again behind the user's back.
    await app.browser.keys(' more'.split(''));
    await pastAutosave();
    expect(existsSync(file('doomed.md'))).toBe(false);
    expect(await textOf('doomed.md')).toBe('doomed kept more');
    await app.browser.keys(['Control', 's']);
    const message = app.browser.$('#dialog-message');
    await message.waitForDisplayed({ timeout: WAIT_MS });
    expect(await message.getText()).toBe('\u201cdoomed.md\u201d is no longer on disk. Save it again as \u201cdoomed.md\u201d?');
    await pastAutosave();
    expect(existsSync(file('doomed.md'))).toBe(false);
    await app.browser.$('button=Save').click();
    await waitFor(() => existsSync(file('doomed.md')) && disk('doomed.md') === 'doomed kept more', 'Save did not make it again');
    await waitFor(async () => (await saveState()) === 'saved', 'the header did not say saved');
    expect(await app.browser.$('[role="tab"].gone').isExisting()).toBe(false);
  });

  it('a note gone before it was read says so in the app\'s words, in its tab and on the notice line, never in the system\'s', async () => {
    writeFileSync(file('vanished.md'), 'here a moment');
    rmSync(file('vanished.md'));
    // As a tab restored from the last session, or a row the tree has not dropped yet, would open it.
    await session('await session.editor.openFile("vanished.md", true);');
    const words = 'This note is no longer on disk. It may have been moved or deleted by another program.';
    const shown = app.browser.$('.main-column .error-text');
    await shown.waitForDisplayed({ timeout: WAIT_MS });
    expect(await shown.getText()).toBe(words);
    expect(await app.browser.$('.notice-text').getText()).toBe(words);
    expect(await app.browser.$('[role="tab"]*=vanished.md').isExisting()).toBe(true);
    const page = await app.inPage<string>('return document.body.innerText;');
    expect(page).not.toMatch(/os error|No such file or directory/);
    // Once the note is back, Retry shows it.
    writeFileSync(file('vanished.md'), 'back again');
    await app.browser.$('.main-column').$('button=Retry').click();
    await waitFor(async () => (await textOf('vanished.md')) === 'back again', 'Retry did not open the note');
    await app.browser.$('.notice-dismiss').click();
  });
});

describe('questions never take words', () => {
  it('"Close without saving" holds the autosave while it asks; Space cancels; cancelling saves later', async () => {
    await openInEditor('close.md');
    await typeAtEnd(' typed');
    await app.browser.$('[role="tab"][title="close.md"]').moveTo();
    await app.browser.$('button[aria-label="Close close.md"]').click();
    await app.browser.$('button=Close without saving').waitForDisplayed({ timeout: WAIT_MS });
    expect(await app.inPage('return document.activeElement?.textContent;')).toBe('Cancel');
    // Keys typed on into the fresh question do not answer it; once it has settled, Space presses Cancel.
    // Each key notes whether the question had settled when it arrived: on a slow machine one may come later.
    await app.inPage(`
      window.__keysAtQuestion = [];
      window.addEventListener('keydown', (event) => window.__keysAtQuestion.push(
        !!document.querySelector('[role="alertdialog"][data-settled]')), { capture: true });
    `);
    await app.browser.keys([' ']);
    const [settledAtKey] = await app.inPage<boolean[]>('return window.__keysAtQuestion;');
    if (!settledAtKey) {
      expect(await app.browser.$('button=Close without saving').isExisting()).toBe(true);
      await app.browser.$('[role="alertdialog"][data-settled]').waitForExist({ timeout: WAIT_MS });
      await app.browser.keys([' ']);
    }
    await waitFor(async () => !(await app.browser.$('button=Close without saving').isExisting()), 'Space did not cancel');
    expect(await session('return session.editor.get().tabs.includes("close.md");')).toBe(true);

    await app.browser.$('[role="tab"][title="close.md"]').moveTo();
    await app.browser.$('button[aria-label="Close close.md"]').click();
    await app.browser.$('button=Close without saving').waitForDisplayed({ timeout: WAIT_MS });
    await pastAutosave();  // the question stays open past the autosave delay
    expect(disk('close.md')).toBe('close me');
    await app.browser.$('button=Cancel').click();
    await waitFor(() => disk('close.md') === 'close me typed', 'saving did not resume after Cancel');

    await openInEditor('close.md');
    await typeAtEnd(' more');
    await app.browser.$('[role="tab"][title="close.md"]').moveTo();
    await app.browser.$('button[aria-label="Close close.md"]').click();
    await app.browser.$('button=Close without saving').click();
    await waitFor(async () => !(await session('return session.editor.get().tabs.includes("close.md");')), 'the tab did not close');
    await pastAutosave();
    expect(disk('close.md')).toBe('close me typed');
    expect(await session('return session.editor.get().tabs.includes("close.md");')).toBe(false);
  });

  it('closing the window with unsaved edits holds their autosave until the answer', async () => {
    await openInEditor('window.md');
    await typeAtEnd(' edited');
    execFileSync(join(repoRoot, 'build', 'x11_close_window'), ['Quorvane'], { env: process.env });
    await app.browser.$('button=Close without saving').waitForDisplayed({ timeout: WAIT_MS });
    await pastAutosave();
    expect(disk('window.md')).toBe('window');
    await app.browser.$('button=Cancel').click();
    await waitFor(() => disk('window.md') === 'window edited', 'saving did not resume after Cancel');
  });

  it('the palette\'s "Save file" is the save action: at once, once, and the header says saved', async () => {
    await openInEditor('palette.md');
    const before = await writesOf('palette.md');
    await typeAtEnd('!');
    await app.browser.keys(['Control', 'p']);
    const field = app.browser.$('input[placeholder="Type a command…"]');
    await field.waitForDisplayed({ timeout: WAIT_MS });
    await app.browser.keys('Save file'.split(''));
    await app.browser.keys(['Enter']);
    await waitFor(() => disk('palette.md') === 'palette!', 'the palette did not save');
    await waitFor(async () => (await saveState()) === 'saved', 'the header did not say saved');
    // At once: the write went out sooner after the typing than the automatic save could have.
    const typedAt = await app.inPage<number>('return window.__typedAt;');
    const [, wroteAt] = await app.inPage<[string, number]>('return window.__writeTimes.filter(([p]) => p === "palette.md").pop();');
    expect(wroteAt - typedAt, 'ms from the typed "!" to the write').toBeLessThan(AUTOSAVE_DELAY_MS);
    await pastAutosave();
    // One write from the command, and no automatic save after it.
    expect((await writesOf('palette.md')) - before).toBe(1);
  });
});
