import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { launchApp, pageDrawn, removeQuietly, setUpWorkspace, waitFor, WAIT_MS, type RunningApp, vaultTexts } from './harness';

// A name with no place to break a line: a message naming it must still wrap.
const LONG_NAME = `Long-${'abcdefghij'.repeat(11)}.md`;
const home = mkdtempSync(join(tmpdir(), 'quorvane-e2e-rename-'));
const vault = join(home, 'Quorvane');
let app: RunningApp;

const disk = (rel: string) => readFileSync(join(vault, rel), 'utf8');
const session = <T>(body: string, ...args: unknown[]) => app.inPage<T>(`const session = window.__QUORVANE_APP__; ${body}`, ...args);

const snapshot = () => vaultTexts(vault);

beforeAll(async () => {
  mkdirSync(join(vault, 'notes'), { recursive: true });
  mkdirSync(join(vault, 'projects'), { recursive: true });
  writeFileSync(join(vault, 'notes/Idea.md'), 'idea');
  writeFileSync(join(vault, 'projects/plan.md'), 'plan');
  writeFileSync(join(vault, 'index.md'), 'see [[Idea]] and [[notes/Idea|the idea]]; [[projects/plan]]; [[top]]');
  writeFileSync(join(vault, 'top.md'), 'top of [[index]]');
  writeFileSync(join(vault, 'code.txt'), 'plain text');
  writeFileSync(join(vault, LONG_NAME), '');
  app = await launchApp({ home });
  await setUpWorkspace(app, vault, 'Rename');
  await app.browser.$('[role="tree"]').waitForDisplayed({ timeout: WAIT_MS });
});

afterAll(async () => {
  await app?.stop();
  removeQuietly(home);
});

afterEach(async (context) => {
  if (context.task.result?.state === 'fail') await app.screenshot(`rename-${context.task.name}`);
});

const row = (name: string) => app.browser.$(`[role="treeitem"]*=${name}`);
const renameField = () => app.browser.$('input[aria-label^="New name for"]');
const messageText = () => app.browser.$('#message-box-text').getProperty('textContent') as Promise<string>;

/**
 * Types lower-case text in runs without a key repeated back to back: the
 * driver may merge such a repeat within one call (and types capitals as lower case).
 */
async function typeText(text: string) {
  let run: string[] = [];
  for (const key of text) {
    if (run.length && run[run.length - 1] === key) {
      await app.browser.keys(run);
      run = [];
    }
    run.push(key);
  }
  if (run.length) await app.browser.keys(run);
}

async function renameFromMenu(name: string) {
  await row(name).click({ button: 'right' });
  await app.browser.$('[role="menu"]').waitForDisplayed({ timeout: WAIT_MS });
  if (name === 'Idea') await app.screenshot('rename-context-menu');
  await app.browser.$('[role="menuitem"]*=Rename').click();
  await renameField().waitForDisplayed({ timeout: WAIT_MS });
}

describe('renaming in the real window', () => {
  it('renames a linked note from the context menu; the linking note and the open tab follow', async () => {
    await session('await session.editor.openFile("notes/Idea.md", true);');
    await renameFromMenu('Idea');
    const field = renameField();
    expect(await field.getProperty('value')).toBe('Idea.md');
    // The stem is selected, so typing replaces it and keeps the extension.
    expect([await field.getProperty('selectionStart'), await field.getProperty('selectionEnd')]).toEqual([0, 4]);
    await typeText('thought');
    await app.browser.keys('Enter');
    await app.browser.waitUntil(() => existsSync(join(vault, 'notes/thought.md')), { timeout: WAIT_MS, timeoutMsg: 'nothing was renamed' });
    expect(existsSync(join(vault, 'notes/Idea.md'))).toBe(false);
    expect(disk('notes/thought.md')).toBe('idea');
    expect(disk('index.md')).toBe('see [[thought]] and [[thought|the idea]]; [[projects/plan]]; [[top]]');
    await app.browser.$('[role="tab"]*=thought.md').waitForDisplayed({ timeout: WAIT_MS });
    expect(await session('return session.editor.get().activePath;')).toBe('notes/thought.md');
    await renameField().waitForExist({ reverse: true, timeout: WAIT_MS });
  });

  it('renames the item of the focused row with F2: a folder, with the links into it', async () => {
    await row('projects').click();
    await app.browser.keys('F2');
    const field = renameField();
    await field.waitForDisplayed({ timeout: WAIT_MS });
    expect(await field.getProperty('value')).toBe('projects');
    expect(await field.getProperty('selectionEnd')).toBe('projects'.length);
    await typeText('work');
    await app.browser.keys('Enter');
    await app.browser.waitUntil(() => existsSync(join(vault, 'work/plan.md')), { timeout: WAIT_MS, timeoutMsg: 'the folder was not renamed' });
    expect(existsSync(join(vault, 'projects'))).toBe(false);
    expect(disk('index.md')).toBe('see [[thought]] and [[thought|the idea]]; [[plan]]; [[top]]');
  });

  it('renames the active file from the palette, showing the hidden sidebar first', async () => {
    await session('await session.editor.openFile("top.md", true);');
    await app.inPage('window.__QUORVANE_APP__.layout.toggleVault();');
    await app.browser.$('button[aria-label="Show vault"]').waitForDisplayed({ timeout: WAIT_MS });
    await app.inPage('document.activeElement?.blur();');
    await app.browser.keys(['Control', 'p']);
    const input = app.browser.$('input[placeholder="Type a command…"]');
    await input.waitForDisplayed({ timeout: WAIT_MS });
    await input.setValue('rename');
    expect(await app.browser.$('[role="option"]*=Rename file').getProperty('textContent')).toBe('Rename fileF2');
    await app.browser.keys('Enter');
    const field = app.browser.$('input[aria-label="New name for top.md"]');
    await field.waitForDisplayed({ timeout: WAIT_MS });
    await app.browser.waitUntil(() => field.isFocused(), { timeout: WAIT_MS, timeoutMsg: 'the field did not take the focus' });
    await typeText('summit');
    await app.browser.keys('Enter');
    await app.browser.waitUntil(() => existsSync(join(vault, 'summit.md')), { timeout: WAIT_MS, timeoutMsg: 'nothing was renamed' });
    expect(existsSync(join(vault, 'top.md'))).toBe(false);
    expect(disk('summit.md')).toBe('top of [[index]]');
    expect(disk('index.md')).toBe('see [[thought]] and [[thought|the idea]]; [[plan]]; [[summit]]');
    await app.browser.$('[role="tab"]*=summit.md').waitForDisplayed({ timeout: WAIT_MS });
  });

  it('leaves F2 to the code editor while typing there, and renames the active file from the page', async () => {
    await session('session.editor.setFileViewMode("edit"); await session.editor.openFile("code.txt", true);');
    const lines = app.browser.$('[data-testid="editor"] .view-lines');
    await lines.waitForDisplayed({ timeout: WAIT_MS });
    await lines.click();
    // Notes each F2 as it reaches the window (before anything else handles it), and when a rename field first shows.
    await app.inPage(`
      window.__f2 = 0;
      window.addEventListener('keydown', (event) => { if (event.key === 'F2') window.__f2++; }, true);
      window.__renameShownAt = null;
      window.__renameWatch = new MutationObserver(() => {
        if (window.__renameShownAt === null && document.querySelector('input[aria-label^="New name for"]')) window.__renameShownAt = performance.now();
      });
      window.__renameWatch.observe(document.body, { childList: true, subtree: true });
    `);
    await app.browser.keys('F2');
    await waitFor(() => app.inPage<boolean>('return window.__f2 === 1;'), { what: 'F2 in the editor to reach the page' });
    await pageDrawn(app);
    expect(await renameField().isExisting()).toBe(false);
    const blurredAt = await app.inPage<number>('document.activeElement?.blur(); return performance.now();');
    await app.browser.keys('F2');
    const field = app.browser.$('input[aria-label="New name for code.txt"]');
    await field.waitForDisplayed({ timeout: WAIT_MS });
    // The first field to show at all was this one, not a late one of the F2 in the editor.
    expect(await app.inPage<number>('window.__renameWatch.disconnect(); return window.__renameShownAt;')).toBeGreaterThan(blurredAt);
    await app.browser.keys('Escape');
    await field.waitForExist({ reverse: true, timeout: WAIT_MS });
    expect(disk('code.txt')).toBe('plain text');
    await session('session.editor.setFileViewMode("read");');
  });

  it('refuses a name with its reason, wrapped inside the message box, and nothing changes on disk', async () => {
    const before = snapshot();
    const refusals: [string, string | RegExp][] = [
      ['a/b.md', 'A name cannot contain “/” or “\\”: renaming keeps the item in its folder; drag it to move it.'],
      ['summit.md', 'There is already a note with name: summit.md'],
      // Another letter case is the same name.
      [LONG_NAME.toLowerCase(), `There is already a note with name: ${LONG_NAME}`],
      ['.hidden-index-with-a-long-name-that-has-no-spaces-anywhere-in-it.md', /^“\.hidden-index-with-a-lon…” would be hidden: the vault does not list names that begin with a dot\.$/],
      ['abcdefghij'.repeat(26), /^File name too long: “abcdefghij.*” takes 260 bytes, and a name can take at most 255\.$/],
    ];
    await renameFromMenu('index');
    for (const [typed, reason] of refusals) {
      await app.browser.keys(['Control', 'a']);
      await typeText(typed);
      await app.browser.keys('Enter');
      await app.browser.$('#message-box-text').waitForDisplayed({ timeout: WAIT_MS });
      if (typeof reason === 'string') expect(await messageText()).toBe(reason);
      else expect(await messageText()).toMatch(reason);
      // The text wraps inside its box, however long its words.
      const fits = await app.inPage<boolean>(`
        const text = document.getElementById('message-box-text');
        const box = text.closest('.dialog').getBoundingClientRect();
        return text.scrollWidth <= text.clientWidth && box.left >= 0 && box.right <= window.innerWidth;`);
      expect(fits).toBe(true);
      if (typed === LONG_NAME.toLowerCase()) await app.screenshot('rename-long-message');
      await app.browser.$('button=OK').click();
      await app.browser.waitUntil(() => renameField().isFocused(), { timeout: WAIT_MS, timeoutMsg: 'the field did not get the focus back' });
      expect(await renameField().getAttribute('class')).toContain('failed');
    }
    await app.browser.keys('Escape');
    await renameField().waitForExist({ reverse: true, timeout: WAIT_MS });
    expect(snapshot()).toEqual(before);
  });

  it('explains the extension while a new file name has none, and creates the file as named', async () => {
    await app.browser.$('.sidebar-toolbar button[aria-label="New note"]').click();
    const field = app.browser.$('input[aria-label="New note name"]');
    expect(await field.getAttribute('placeholder')).toContain('extension');
    await typeText('license');
    const note = app.browser.$('.inline-note');
    await note.waitForDisplayed({ timeout: WAIT_MS });
    expect(await note.getProperty('textContent')).toBe('“license” has no extension. The extension chooses the file\'s kind: add .md for a note.');
    await app.screenshot('rename-extension-note');
    await app.browser.keys('Enter');
    await app.browser.waitUntil(() => existsSync(join(vault, 'license')), { timeout: WAIT_MS, timeoutMsg: 'the file was not created' });
    expect(disk('license')).toBe('');
  });
});
