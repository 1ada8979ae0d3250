// A vault of a few thousand notes in the real window: the tree keeps only the
// rows in view in the page, and everything a user does with rows still works
// far down the list.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { launchApp, removeQuietly, repoRoot, setUpWorkspace, WAIT_MS, type RunningApp } from './harness';

const home = mkdtempSync(join(tmpdir(), 'quorvane-e2e-large-'));
const vault = join(home, 'Quorvane');
const NOTES = 3000;
let app: RunningApp;

const rowCount = () => app.inPage<number>('return document.querySelectorAll(\'[role="treeitem"]\').length;');
const treeHeight = () => app.inPage<number>('return document.querySelector(".tree-rows").offsetHeight;');
const rowSelector = (path: string) => `[role="treeitem"][data-drop-path="${path.replace(/"/g, '\\"')}"]`;
const scrollTreeTo = (top: number) =>
  app.inPage('const t = document.querySelector(\'[role="tree"]\'); t.scrollTop = args[0]; t.dispatchEvent(new Event("scroll"));', top);

/** The row paths in display order, as the tree shows them with every folder open. */
const displayOrder = () =>
  app.inPage<string[]>(`
    const out = [];
    const walk = (nodes) => { for (const n of nodes) { out.push(n.path); if (n.children) walk(n.children); } };
    walk(window.__QUORVANE_APP__.tree.get().tree);
    return out;
  `);

/** The folders in display order. */
const folderOrder = () =>
  app.inPage<string[]>(`
    const out = [];
    const walk = (nodes) => { for (const n of nodes) { if (n.type === 'folder') out.push(n.path); if (n.children) walk(n.children); } };
    walk(window.__QUORVANE_APP__.tree.get().tree);
    return out;
  `);

beforeAll(async () => {
  execFileSync(join(repoRoot, 'build', 'bench', 'gen_vault'), [vault, '--notes', String(NOTES)]);
  app = await launchApp({ home });
  await setUpWorkspace(app, vault, 'Large');
  // These tests scroll and fold the tree themselves: it does not also follow the note shown.
  await app.inPage('window.__QUORVANE_APP__.preferences.setRevealOpenNote(false);');
  await app.browser.$('[role="tree"]').waitForDisplayed({ timeout: 2 * WAIT_MS });
  await app.browser.waitUntil(async () => (await rowCount()) > 0, { timeout: 2 * WAIT_MS });
});

afterAll(async () => {
  await app?.stop();
  removeQuietly(home);
});

afterEach(async (context) => {
  if (context.task.result?.state === 'fail') await app.screenshot(`large-${context.task.name}`);
});

describe('a vault of thousands of notes', () => {
  it('keeps only the rows in view in the page, and folders expand and collapse', async () => {
    const order = await displayOrder();
    expect(order.length).toBeGreaterThan(NOTES);
    expect(await treeHeight()).toBeGreaterThan(order.length * 20);
    expect(await rowCount()).toBeLessThan(120);

    const firstFolder = await app.inPage<string>('return window.__QUORVANE_APP__.tree.get().tree.find((n) => n.type === "folder").path;');
    const before = await treeHeight();
    await app.browser.$(rowSelector(firstFolder)).click();
    await app.browser.waitUntil(async () => (await app.browser.$(rowSelector(firstFolder)).getAttribute('aria-expanded')) === 'false', { timeout: WAIT_MS });
    expect(await treeHeight()).toBeLessThan(before);
    await app.browser.$(rowSelector(firstFolder)).click();
    await app.browser.waitUntil(async () => (await treeHeight()) === before, { timeout: WAIT_MS });
  });

  it('scrolls to the bottom and opens the last note there', async () => {
    const order = await displayOrder();
    const last = order[order.length - 1];
    await scrollTreeTo(1e9);
    await app.browser.$(rowSelector(last)).waitForDisplayed({ timeout: WAIT_MS, timeoutMsg: 'the last row was not drawn' });
    expect(await rowCount()).toBeLessThan(120);
    await app.browser.$(rowSelector(last)).click();
    await app.browser.waitUntil(async () => (await app.inPage('return document.querySelector(".note-path")?.textContent;')) === last, {
      timeout: WAIT_MS,
      timeoutMsg: 'the last note did not open',
    });
  });

  it('creates a note inline in a folder far down the list', async () => {
    const order = await displayOrder();
    const folder = (await folderOrder()).at(-1)!;
    expect(order.indexOf(folder)).toBeGreaterThan(order.length / 2);
    const folderRow = app.browser.$(rowSelector(folder));
    if (!(await folderRow.isExisting())) await scrollTreeTo((await app.inPage<number>(`return ${JSON.stringify(order)}.indexOf(args[0]) * 26;`, folder)) - 100);
    await folderRow.waitForDisplayed({ timeout: WAIT_MS });
    await folderRow.moveTo();
    await folderRow.$('button[aria-label="New note"]').click();
    const field = app.browser.$('input[aria-label="New note name"]');
    await field.waitForDisplayed({ timeout: WAIT_MS });
    await field.setValue('made far down.md');
    await app.browser.keys('Enter');
    await app.browser.waitUntil(() => existsSync(join(vault, folder, 'made far down.md')), { timeout: WAIT_MS, timeoutMsg: 'the note was not created' });
    expect(readFileSync(join(vault, folder, 'made far down.md'), 'utf8')).toBe('');
  });

  it('drags a note onto a folder that has to scroll into view', async () => {
    await scrollTreeTo(1e9);
    const order = await displayOrder();
    const source = order[order.length - 1];
    await app.browser.$(rowSelector(source)).waitForDisplayed({ timeout: WAIT_MS });
    // The target: a folder about forty rows above the first row in view.
    const firstShown = await app.inPage<number>('return Math.floor(document.querySelector(\'[role="tree"]\').scrollTop / 26);');
    const folders = await folderOrder();
    const target = folders.filter((f) => order.indexOf(f) < firstShown - 40 && !source.startsWith(`${f}/`)).at(-1)!;
    expect(target).toBeTruthy();
    expect(await app.browser.$(rowSelector(target)).isExisting()).toBe(false);

    const from = app.browser.$(rowSelector(source));
    const at = await from.getLocation();
    const box = await app.inPage<{ left: number; top: number; width: number }>(
      'const r = document.querySelector(\'[role="tree"]\').getBoundingClientRect(); return { left: r.left, top: r.top, width: r.width };',
    );
    const x = Math.round(box.left + box.width / 2);
    await app.browser
      .action('pointer')
      .move({ x: Math.round(at.x + 30), y: Math.round(at.y + 13) })
      .down({ button: 0 })
      .move({ x: Math.round(at.x + 30), y: Math.round(at.y - 20), duration: 50 })
      .move({ x, y: Math.round(box.top + 4), duration: 100 })
      .perform(true);
    // Held at the top edge, the tree scrolls until the folder comes into view below the edge.
    await app.browser.waitUntil(
      () =>
        app.inPage<boolean>(
          `const row = document.querySelector(args[0]); const tree = document.querySelector('[role="tree"]').getBoundingClientRect();
           return !!row && row.getBoundingClientRect().top > tree.top + 80;`,
          rowSelector(target),
        ),
      { timeout: WAIT_MS, timeoutMsg: 'the tree did not scroll the folder into view' },
    );
    // Out of the edge band the scrolling stops; then onto the folder, wherever it came to rest.
    await app.browser
      .action('pointer')
      .move({ x, y: Math.round(box.top + 200), duration: 50 })
      .perform(true);
    const dest = await app.browser.$(rowSelector(target)).getLocation();
    await app.browser
      .action('pointer')
      .move({ x, y: Math.round(dest.y + 13), duration: 50 })
      .up({ button: 0 })
      .perform();
    const name = source.split('/').pop()!;
    await app.browser.waitUntil(() => existsSync(join(vault, target, name)), { timeout: WAIT_MS, timeoutMsg: 'the note was not moved' });
    expect(existsSync(join(vault, source))).toBe(false);
  });
});
