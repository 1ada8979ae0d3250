// The vault tree in everyday use, in the real window with real keys and
// clicks: the message about a refused name keeps the keyboard, the tree
// shows the note opened from elsewhere, and menus stay inside the window.
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { launchApp, pageDrawn, removeQuietly, setUpWorkspace, waitFor, WAIT_MS, type RunningApp } from './harness';

const home = mkdtempSync(join(tmpdir(), 'quorvane-e2e-tree-use-'));
const vault = join(home, 'Quorvane');
let app: RunningApp;

const pad = (n: number) => String(n).padStart(2, '0');
// Folders come first: 80 rows of a-list, then z-deep with the deep notes, then 60 notes at the root.
const NOTES: Record<string, string> = {
  ...Object.fromEntries(Array.from({ length: 80 }, (_, i) => [`a-list/item-${pad(i + 1)}.md`, `item ${i + 1}\n`])),
  'z-deep/inner/Target note.md': 'the target\n',
  'z-deep/inner/Other note.md': 'another\n',
  ...Object.fromEntries(Array.from({ length: 60 }, (_, i) => [`row-${pad(i + 1)}.md`, `row ${i + 1}\n`])),
};

beforeAll(async () => {
  for (const [rel, text] of Object.entries(NOTES)) {
    mkdirSync(join(vault, rel, '..'), { recursive: true });
    writeFileSync(join(vault, rel), text);
  }
  app = await launchApp({ home });
  await setUpWorkspace(app, vault, 'Tree');
  await app.browser.$('[role="tree"]').waitForDisplayed({ timeout: WAIT_MS });
  await waitFor(async () => (await session<string[]>('return session.tree.get().allFiles;')).length === Object.keys(NOTES).length, {
    what: 'the vault to be listed',
  });
});

afterAll(async () => {
  await app?.stop();
  removeQuietly(home);
});

afterEach(async (context) => {
  if (context.task.result?.state === 'fail') await app.screenshot(`tree-use-${context.task.name}`);
});

const session = <T>(body: string, ...args: unknown[]) => app.inPage<T>(`const session = window.__QUORVANE_APP__; ${body}`, ...args);
const row = (name: string) => app.browser.$(`[role="treeitem"]*=${name}`);
/** One key per call, as a person types. */
async function press(...keys: string[]) {
  for (const key of keys) await app.browser.keys([key]);
}
const type = (text: string) => press(...text);
const focused = () =>
  app.inPage<{ tag: string; label: string | null; value: string | null; inMessage: boolean }>(`
    const e = document.activeElement;
    return { tag: e?.tagName ?? '', label: e?.getAttribute('aria-label') ?? null, value: e instanceof HTMLInputElement ? e.value : null,
      inMessage: !!e?.closest('.message-box') };
  `);
const messageText = () => app.inPage<string | null>('return document.querySelector("#message-box-text")?.textContent ?? null;');
const fieldValue = (label: string) =>
  app.inPage<string | null>('return document.querySelector(`input[aria-label="${args[0]}"]`)?.value ?? null;', label);
/** Every name in the vault, folders with a slash, sorted. */
const onDisk = () => (readdirSync(vault, { recursive: true }) as string[]).sort();
const scrollTreeTo = (top: number) =>
  app.inPage('const t = document.querySelector(\'[role="tree"]\'); t.scrollTop = args[0]; t.dispatchEvent(new Event("scroll"));', top);
const treeScrollTop = () => app.inPage<number>('return document.querySelector(\'[role="tree"]\').scrollTop;');

async function waitForMessage(text: string) {
  await waitFor(async () => (await messageText()) === text, { what: `the message "${text}"` });
  await waitFor(async () => (await focused()).inMessage, { what: 'the message box to have the keyboard' });
}

/** Enter in the box closes it, back to the field with its words; the name is not tried again. */
async function enterClosesTheMessage(label: string, typed: string) {
  await press('Enter');
  await waitFor(async () => (await messageText()) === null, { what: 'Enter to close the message' });
  await waitFor(async () => (await focused()).label === label, { what: 'the name field to have the keyboard again' });
  await pageDrawn(app);
  expect(await messageText()).toBeNull();
  expect(await fieldValue(label)).toBe(typed);
}

describe('the message about a refused name', () => {
  it('for a new note: keeps the keyboard, Enter goes back to the field, Escape closes both, and nothing is created', async () => {
    const before = onDisk();
    await app.browser.$('.sidebar-toolbar button[aria-label="New note"]').click();
    await waitFor(async () => (await focused()).label === 'New note name', { what: 'the new note field' });
    await type('row-01.md');
    await press('Enter');
    await waitForMessage('There is already a note with name: row-01.md');
    // Typing on while it shows reaches neither the field nor the vault.
    await type('x');
    await press('Enter');
    await waitFor(async () => (await messageText()) === null, { what: 'Enter to close the message' });
    expect(await fieldValue('New note name')).toBe('row-01.md');
    await pageDrawn(app);
    expect(await messageText()).toBeNull();

    // The field has the keyboard again: Enter there asks again; Escape now closes message and field together.
    await waitFor(async () => (await focused()).label === 'New note name', { what: 'the field to have the keyboard again' });
    await press('Enter');
    await waitForMessage('There is already a note with name: row-01.md');
    await enterClosesTheMessage('New note name', 'row-01.md');
    await press('Enter');
    await waitForMessage('There is already a note with name: row-01.md');
    await press('Escape');
    await waitFor(async () => (await messageText()) === null && (await fieldValue('New note name')) === null, {
      what: 'Escape to close the message and the field',
    });
    expect(onDisk()).toEqual(before);
    expect(readFileSync(join(vault, 'row-01.md'), 'utf8')).toBe('row 1\n');
  });

  it('for a rename: the same, and the item keeps its name and words', async () => {
    const before = onDisk();
    // The first click opens the note (which may take the keyboard); the second gives it to the row.
    await row('item-01').click();
    await waitFor(async () => (await session<string | null>('return session.editor.get().activePath;')) === 'a-list/item-01.md', {
      what: 'the note to open',
    });
    await app.browser.$('.note-view').waitForExist({ timeout: WAIT_MS });
    await pageDrawn(app);
    await row('item-01').click();
    await waitFor(async () => (await focused()).tag === 'DIV', { what: 'the row to have the keyboard' });
    await press('F2');
    const label = 'New name for item-01.md';
    await waitFor(async () => (await focused()).label === label, { what: 'the rename field' });
    // The stem is selected: typing replaces it.
    await type('item-02');
    await press('Enter');
    await waitForMessage('There is already a note with name: item-02.md');
    await type('z');
    await enterClosesTheMessage(label, 'item-02.md');
    await press('Enter');
    await waitForMessage('There is already a note with name: item-02.md');
    await press('Escape');
    await waitFor(async () => (await messageText()) === null && (await fieldValue(label)) === null, {
      what: 'Escape to close the message and the field',
    });
    expect(await row('item-01').isExisting()).toBe(true);
    expect(onDisk()).toEqual(before);
    expect([readFileSync(join(vault, 'a-list/item-01.md'), 'utf8'), readFileSync(join(vault, 'a-list/item-02.md'), 'utf8')]).toEqual([
      'item 1\n',
      'item 2\n',
    ]);
  });
});

/** Whether the folder z-deep shows open, or null while its row is not drawn. */
const deepFolderOpen = () =>
  app.inPage<boolean | null>(`
    const row = [...document.querySelectorAll('[role="treeitem"][aria-expanded]')].find((r) => r.textContent === 'z-deep');
    return row ? row.getAttribute('aria-expanded') === 'true' : null;
  `);

/** Closes the folder z-deep with a click on its row, then scrolls the tree back to the top. */
async function closeDeepFolderAndScrollUp() {
  if ((await deepFolderOpen()) === null) await scrollTreeTo(80 * 26);
  await waitFor(async () => (await deepFolderOpen()) !== null, { what: 'the row of z-deep' });
  if (await deepFolderOpen()) await app.browser.$('[role="treeitem"]=z-deep').click();
  await waitFor(async () => (await deepFolderOpen()) === false, { what: 'z-deep to close' });
  await scrollTreeTo(0);
  await waitFor(async () => (await treeScrollTop()) === 0, { what: 'the tree at its top' });
}

/** Opens a note through the quick switcher with the keys. */
async function openBySwitcher(query: string, path: string) {
  await app.browser.$('.links-title').click();
  await app.browser.keys(['Control', 'k']);
  await app.browser.$('.switcher-input').waitForDisplayed({ timeout: WAIT_MS });
  await type(query);
  await waitFor(async () => (await app.inPage<string | null>('return document.querySelector(".switcher-row .switcher-path")?.textContent ?? null;')) === path, {
    what: `${path} first in the switcher`,
  });
  await press('Enter');
  await waitFor(async () => (await session<string | null>('return session.editor.get().activePath;')) === path, { what: `${path} to open` });
}

describe('the tree follows the note shown', () => {
  it('opens the folders of a note opened by the switcher and scrolls its row into view, selected; with the setting off it stays', async () => {
    await closeDeepFolderAndScrollUp();
    await openBySwitcher('target note', 'z-deep/inner/Target note.md');
    const target = row('Target note');
    await target.waitForExist({ timeout: WAIT_MS });
    await waitFor(
      () =>
        app.inPage<boolean>(`
          const tree = document.querySelector('[role="tree"]').getBoundingClientRect();
          const row = [...document.querySelectorAll('[role="treeitem"]')].find((r) => r.textContent.includes('Target note'));
          if (!row) return false;
          const box = row.getBoundingClientRect();
          return box.top >= tree.top && box.bottom <= tree.bottom && row.getAttribute('aria-selected') === 'true';
        `),
      { what: 'the row of the note in view and selected' },
    );
    expect(await treeScrollTop()).toBeGreaterThan(0);

    // Settings → General → Sidebar: off.
    await app.browser.$('.sidebar-footer button[aria-label="Settings"]').click();
    const setting = app.browser.$('button[role="switch"][aria-label="Reveal the open note in the tree"]');
    await setting.waitForDisplayed({ timeout: WAIT_MS });
    expect(await setting.getAttribute('aria-checked')).toBe('true');
    await setting.click();
    await waitFor(async () => (await setting.getAttribute('aria-checked')) === 'false', { what: 'the setting to turn off' });
    expect(await app.inPage<string | null>('return localStorage.getItem("quorvane.revealOpenNote");')).toBe('0');

    await closeDeepFolderAndScrollUp();
    await openBySwitcher('other note', 'z-deep/inner/Other note.md');
    await pageDrawn(app);
    expect(await treeScrollTop()).toBe(0);
    expect(await row('Other note').isExisting()).toBe(false);
    await scrollTreeTo(80 * 26);
    await waitFor(async () => (await deepFolderOpen()) !== null, { what: 'the row of z-deep' });
    expect(await deepFolderOpen()).toBe(false);
  });
});

describe('the workspace switcher', () => {
  it('keeps a list of many workspaces inside the window, scrolling, above its button', async () => {
    await session(`
      const now = Date.now();
      for (let i = 1; i <= 40; i++) {
        session.workspaces.addWorkspace({ id: 'extra' + i, name: 'Project ' + i, vaultPath: '/nowhere/' + i, createdAt: now, updatedAt: now,
          session: { tabs: [], activePath: null, previewPath: null } });
      }
    `);
    await app.browser.$('.switcher-button').click();
    const menu = app.browser.$('.switcher-menu');
    await menu.waitForDisplayed({ timeout: WAIT_MS });
    const shown = await app.inPage<{ top: number; bottom: number; buttonTop: number; window: number; scrolls: boolean; tooltip: string | null }>(`
      const menu = document.querySelector('.switcher-menu').getBoundingClientRect();
      const button = document.querySelector('.switcher-button');
      const list = document.querySelector('.switcher-menu');
      return { top: menu.top, bottom: menu.bottom, buttonTop: button.getBoundingClientRect().top, window: window.innerHeight,
        scrolls: list.scrollHeight > list.clientHeight, tooltip: button.getAttribute('title') };
    `);
    expect(shown.top).toBeGreaterThanOrEqual(0);
    expect(shown.bottom).toBeLessThanOrEqual(shown.buttonTop);
    expect(shown.scrolls).toBe(true);
    expect(shown.tooltip).toBeNull();
    // Scrolled to its end, the last entry shows inside the menu.
    const lastShown = await app.inPage<boolean>(`
      const list = document.querySelector('.switcher-menu');
      list.scrollTop = list.scrollHeight;
      const last = [...list.querySelectorAll('[role="menuitem"]')].pop().getBoundingClientRect();
      const box = list.getBoundingClientRect();
      return last.top >= box.top && last.bottom <= box.bottom && last.bottom <= window.innerHeight;
    `);
    expect(lastShown).toBe(true);
    await press('Escape');
    await menu.waitForExist({ reverse: true, timeout: WAIT_MS });
    expect(await app.browser.$('.switcher-button').getAttribute('title')).toBe('Switch workspace (Tree)');
  });
});

// Last in this file: after a right-click from the WebDriver, later pointer gestures in the window are unreliable.
describe('a row’s menu at the bottom edge', () => {
  it('opens whole inside the window with Rename and Delete in reach, without tooltips, and Rename works', async () => {
    await scrollTreeTo(1e9);
    const last = row('row-60');
    await last.waitForDisplayed({ timeout: WAIT_MS });
    const box = await app.inPage<{ bottom: number; window: number }>(`
      const row = [...document.querySelectorAll('[role="treeitem"]')].find((r) => r.textContent.includes('row-60'));
      return { bottom: row.getBoundingClientRect().bottom, window: window.innerHeight };
    `);
    // The row sits at the bottom of the window, less than a menu's height from the edge.
    expect(box.window - box.bottom).toBeLessThan(100);
    await last.click({ button: 'right' });
    const menu = app.browser.$('.context-menu');
    await menu.waitForDisplayed({ timeout: WAIT_MS });
    const placed = await app.inPage<{ inside: boolean; entries: Record<string, boolean>; tooltips: string[] }>(`
      const within = (r) => r.top >= 0 && r.left >= 0 && r.bottom <= window.innerHeight && r.right <= window.innerWidth;
      const menu = document.querySelector('.context-menu');
      const entries = {};
      for (const item of menu.querySelectorAll('[role="menuitem"]')) entries[item.firstChild.textContent] = within(item.getBoundingClientRect());
      const tooltips = [...document.querySelectorAll('.tree [title], .tab-bar [title], .vault-sidebar .icon-button[title], .workspace-switcher [title]')]
        .map((e) => e.getAttribute('title'));
      return { inside: within(menu.getBoundingClientRect()), entries, tooltips };
    `);
    expect(placed.inside).toBe(true);
    expect(placed.entries).toMatchObject({ Rename: true, 'Delete file': true });
    expect(Object.values(placed.entries).every(Boolean)).toBe(true);
    expect(placed.tooltips).toEqual([]);

    await app.browser.$('[role="menuitem"]*=Rename').click();
    const label = 'New name for row-60.md';
    await waitFor(async () => (await focused()).label === label, { what: 'the rename field' });
    // The menu has gone, and with it the pause of the tooltips.
    expect(await app.inPage<number>('return document.querySelectorAll(".context-menu").length;')).toBe(0);
    expect(await app.inPage<number>('return document.querySelectorAll(".vault-sidebar .icon-button[title]").length;')).toBeGreaterThan(0);
    await type('renamed');
    await press('Enter');
    await waitFor(() => onDisk().includes('renamed.md') && !onDisk().includes('row-60.md'), { what: 'the note renamed on disk' });
    expect(readFileSync(join(vault, 'renamed.md'), 'utf8')).toBe('row 60\n');
  });
});
