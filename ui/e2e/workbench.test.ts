import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, describe, expect, it } from 'vitest';
import { WELCOME_TEXT } from '../workbench/welcome-note';
import { launchApp, removeQuietly, repoRoot, waitFor, WAIT_MS, type RunningApp } from './harness';

// One private home for the whole file, so a restart finds what the first run stored.
const home = mkdtempSync(join(tmpdir(), 'quorvane-e2e-workbench-'));
let app: RunningApp | null = null;

afterEach(async (context) => {
  if (context.task.result?.state === 'fail' && app) await app.screenshot(`workbench-${context.task.name}`);
});

afterAll(async () => {
  await app?.stop();
  removeQuietly(home);
});

const noteText = () => app!.browser.$('[data-testid="markdown-reading"]').getText();
const session = <T>(body: string, ...args: unknown[]) =>
  app!.inPage<T>(`const session = window.__QUORVANE_APP__; ${body}`, ...args);

describe('the workbench in the real window', () => {
  it('leads a new user from first run to the Welcome note', async () => {
    app = await launchApp({ home });
    const b = app.browser;
    await b.$('h1=Welcome to Quorvane').waitForDisplayed({ timeout: WAIT_MS });
    expect(await b.$('button=Get started').isEnabled()).toBe(false);  // no folder chosen yet
    // The page's fields take the usual editing keys: select all, then type over.
    await b.$('#workspace-name').click();
    await b.keys(['Control', 'a']);
    await b.keys('Research'.split(''));
    expect(await b.$('#workspace-name').getValue()).toBe('Research');
    await b.$('button=Use default location').click();
    await b.waitUntil(async () => (await b.$('[data-testid="vault-location"]').getText()) === app!.vault, {
      timeout: WAIT_MS,
    });
    await b.$('button=Get started').click();
    await b.$('[data-testid="markdown-reading"]').waitForDisplayed({ timeout: WAIT_MS });
    expect(readFileSync(join(app.vault, 'Welcome.md'), 'utf8')).toBe(WELCOME_TEXT);
    expect(await noteText()).toContain('Welcome to Quorvane');
    expect(await app.inPage('return document.querySelector(\'[role="tab"][aria-selected="true"] .tab-name\').textContent;')).toBe(
      'Welcome.md',
    );
    // Its wiki link opens the note once the note exists.
    writeFileSync(join(app.vault, 'My first note.md'), 'first!');
    await b.waitUntil(() => app!.inPage<boolean>('return window.__QUORVANE_APP__.tree.get().allFiles.includes("My first note.md");'), {
      timeout: WAIT_MS,
    });
    await b.$('[data-testid="markdown-reading"]').$('a=My first note').click();
    await b.waitUntil(
      async () => (await app!.inPage('return window.__QUORVANE_APP__.editor.get().activePath;')) === 'My first note.md',
      { timeout: WAIT_MS, timeoutMsg: "the Welcome note's link did not open" },
    );
    await app.inPage('await window.__QUORVANE_APP__.editor.openFile("Welcome.md", true);');
  });

  it('restores the workspace and its tabs after a restart', async () => {
    writeFileSync(join(app!.vault, 'second.md'), 'second note');
    await app!.browser.waitUntil(() => session<boolean>('return session.tree.get().allFiles.includes("second.md");'), {
      timeout: WAIT_MS,
    });
    await session('await session.editor.openFile("second.md", true);');
    // The workspace has stored its tabs (a moment after the change) before the app ends.
    await waitFor(
      () => app!.inPage<boolean>(`const { activePath, tabs } = window.__QUORVANE_APP__.workspaces.get().workspace.session;
        return activePath === 'second.md' && tabs.join('|') === 'Welcome.md|second.md';`),
      { what: 'the workspace to store the tabs' },
    );
    await app!.stop();
    app = await launchApp({ home });
    await app.browser.$('[data-testid="markdown-reading"]').waitForDisplayed({ timeout: WAIT_MS });
    expect(await noteText()).toBe('second note');
    const tabs = await app.inPage('return [...document.querySelectorAll(\'[role="tab"] .tab-name\')].map((t) => t.textContent);');
    expect(tabs).toEqual(['Welcome.md', 'second.md']);
    expect(await app.inPage('return window.__QUORVANE_APP__.workspaces.get().workspace.name;')).toBe('Research');
  });

  it('follows outside edits: a clean file shows the new text, a dirty one asks', async () => {
    writeFileSync(join(app!.vault, 'second.md'), 'changed outside');
    await app!.browser.waitUntil(async () => (await noteText()) === 'changed outside', { timeout: WAIT_MS });

    await session('session.editor.liveEdit("second.md", "my unsaved words");');
    writeFileSync(join(app!.vault, 'second.md'), 'changed again');
    const bar = app!.browser.$('[data-testid="conflict-bar"]');
    await bar.waitForDisplayed({ timeout: WAIT_MS });
    // (Read as text content: the driver's visible text is empty for a line that may be cut with an ellipsis.)
    expect(await bar.$('.conflict-title').getProperty('textContent')).toBe('File changed on disk');
    expect(await bar.$('.conflict-message').getProperty('textContent')).toBe('"second.md" was modified outside Quorvane.');
    await app!.browser.$('button=Keep my version').click();
    await app!.browser.waitUntil(() => readFileSync(join(app!.vault, 'second.md'), 'utf8') === 'my unsaved words', {
      timeout: WAIT_MS,
      timeoutMsg: '"Keep my version" did not write the kept text',
    });
    expect(await session('return session.documents.textOf("second.md");')).toBe('my unsaved words');
    expect(await session('return session.documents.stateOf("second.md");')).toBe('clean');
  });

  it('rewrites a linking note on disk when a note moves', async () => {
    writeFileSync(join(app!.vault, 'idea.md'), 'an idea');
    writeFileSync(join(app!.vault, 'index.md'), 'See [[idea]] and [[idea|this one]].');
    await app!.browser.waitUntil(() => session<boolean>('return session.tree.get().allFiles.includes("index.md");'), {
      timeout: WAIT_MS,
    });
    expect(await session('return await session.operations.moveItem("idea.md", "archive/better idea.md");')).toBe(true);
    expect(readFileSync(join(app!.vault, 'index.md'), 'utf8')).toBe('See [[better idea]] and [[better idea|this one]].');
    expect(readFileSync(join(app!.vault, 'archive/better idea.md'), 'utf8')).toBe('an idea');
  });

  it('asks before the window closes with unsaved edits', async () => {
    await session('await session.editor.openFile("second.md", true); session.editor.liveEdit("second.md", "unsaved again");');
    // The window manager's close button, without a window manager.
    execFileSync(join(repoRoot, 'build', 'x11_close_window'), ['Quorvane'], { env: process.env });
    const message = app!.browser.$('#dialog-message');
    await message.waitForDisplayed({ timeout: WAIT_MS, timeoutMsg: 'closing with unsaved edits did not ask' });
    expect(await message.getText()).toBe('You have unsaved changes. Close Quorvane anyway? Unsaved changes will be lost.');
    await app!.browser.$('button=Cancel').click();
    await message.waitForExist({ reverse: true, timeout: WAIT_MS, timeoutMsg: 'Cancel did not close the question' });
    expect(await session('return session.editor.isUnsaved("second.md");')).toBe(true);
    expect(readFileSync(join(app!.vault, 'second.md'), 'utf8')).toBe('my unsaved words');
  });
});
