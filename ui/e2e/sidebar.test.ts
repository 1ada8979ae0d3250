import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { launchApp, removeQuietly, setUpWorkspace, WAIT_MS, type RunningApp } from './harness';

// A vault that is set up already: the workspace store names it, so the app opens on the main window.
const home = mkdtempSync(join(tmpdir(), 'quorvane-e2e-sidebar-'));
const vault = join(home, 'Quorvane');
let app: RunningApp;

beforeAll(async () => {
  mkdirSync(join(vault, 'deep/er'), { recursive: true });
  writeFileSync(join(vault, 'deep/er/nested.md'), 'nested note');
  writeFileSync(join(vault, 'top.md'), 'top note');
  mkdirSync(join(vault, 'doomed/inner'), { recursive: true });
  writeFileSync(join(vault, 'doomed/inner/x.md'), 'x');
  app = await launchApp({ home });
  await setUpWorkspace(app, vault, 'Sidebar');
  await app.browser.$('[role="tree"]').waitForDisplayed({ timeout: WAIT_MS });
});

afterAll(async () => {
  await app?.stop();
  removeQuietly(home);
});

afterEach(async (context) => {
  if (context.task.result?.state === 'fail') await app.screenshot(`sidebar-${context.task.name}`);
});

const row = (name: string) => app.browser.$(`[role="treeitem"]*=${name}`);

async function dragTo(from: WebdriverIO.Element, to: WebdriverIO.Element) {
  const a = await from.getLocation();
  const sa = await from.getSize();
  const b = await to.getLocation();
  const sb = await to.getSize();
  await app.browser
    .action('pointer')
    .move({ x: Math.round(a.x + 30), y: Math.round(a.y + sa.height / 2) })
    .down({ button: 0 })
    .move({ x: Math.round(a.x + 30), y: Math.round(a.y + sa.height / 2 + 20), duration: 50 })
    .move({ x: Math.round(b.x + sb.width / 2), y: Math.round(b.y + sb.height / 2), duration: 150 })
    .up({ button: 0 })
    .perform();
}

describe('the vault sidebar in the real window', () => {
  it('creates a note and a folder inline', async () => {
    await app.browser.$('button[aria-label="New note"]').click();
    const field = app.browser.$('input[aria-label="New note name"]');
    await field.setValue('plans/first.md');
    await app.browser.keys('Enter');
    await app.browser.waitUntil(() => existsSync(join(vault, 'plans/first.md')), { timeout: WAIT_MS });
    expect(readFileSync(join(vault, 'plans/first.md'), 'utf8')).toBe('');
    await app.browser.$('[role="tab"]*=first.md').waitForDisplayed({ timeout: WAIT_MS });

    await app.browser.$('.sidebar-toolbar button[aria-label="New folder"]').click();
    await app.browser.$('input[aria-label="New folder name"]').setValue('Archive');
    await app.browser.keys('Enter');
    await app.browser.waitUntil(() => existsSync(join(vault, 'Archive/.gitkeep')), { timeout: WAIT_MS });
    await row('Archive').waitForDisplayed({ timeout: WAIT_MS });

    // An existing name (in any case) is refused with a message and nothing is written.
    await app.browser.$('.sidebar-toolbar button[aria-label="New folder"]').click();
    await app.browser.$('input[aria-label="New folder name"]').setValue('archive');
    await app.browser.keys('Enter');
    expect(await app.browser.$('#message-box-text').getText()).toBe('There is already a folder with name: Archive');
    await app.browser.$('button=OK').click();
    // The field stays for another try, focused again; Escape gives up.
    const again = app.browser.$('input[aria-label="New folder name"]');
    await app.browser.waitUntil(() => again.isFocused(), { timeout: WAIT_MS });
    await app.browser.keys('Escape');
    await again.waitForExist({ reverse: true, timeout: WAIT_MS });
    expect(readFileSync(join(vault, 'Archive/.gitkeep'), 'utf8')).toBe('');
  });

  it('moves a nested file to the root when dropped on the toolbar', async () => {
    await dragTo(await row("nested").getElement(), await app.browser.$(".sidebar-toolbar").getElement());
    await app.browser.waitUntil(() => existsSync(join(vault, 'nested.md')), { timeout: WAIT_MS, timeoutMsg: 'the file did not move' });
    expect(existsSync(join(vault, 'deep/er/nested.md'))).toBe(false);
    expect(readFileSync(join(vault, 'nested.md'), 'utf8')).toBe('nested note');
  });

  it('moves a folder to the trash after confirming', async () => {
    await row('doomed').moveTo();
    await row('doomed').$('button[aria-label="Delete folder"]').click();
    const message = await app.browser.$('#dialog-message').getText();
    expect(message).toBe('Move “doomed” to the trash?');
    await app.browser.$('.dialog').$('button=Move to Trash').click();
    await app.browser.waitUntil(() => !existsSync(join(vault, 'doomed')), { timeout: WAIT_MS });
    expect(readFileSync(join(home, '.local/share/Trash/files/doomed/inner/x.md'), 'utf8')).toBe('x');
  });

  it('collapses the sidebar by dragging its handle and shows it again at the default width', async () => {
    const handle = app.browser.$('[role="separator"][title="Resize vault"]');
    const at = await handle.getLocation();
    await app.browser
      .action('pointer')
      .move({ x: Math.round(at.x + 2), y: 300 })
      .down({ button: 0 })
      .move({ x: 120, y: 300, duration: 100 })
      .move({ x: 50, y: 300, duration: 100 })
      .up({ button: 0 })
      .perform();
    await app.browser.$('button[aria-label="Show vault"]').waitForDisplayed({ timeout: WAIT_MS });
    expect(await app.inPage('return localStorage.getItem("quorvane.sidebarCollapsed");')).toBe('1');
    await app.browser.$('button[aria-label="Show vault"]').click();
    await app.browser.$('[role="tree"]').waitForDisplayed({ timeout: WAIT_MS });
    expect((await app.browser.$('.vault-pane').getSize()).width).toBe(240);
  });

  it("keeps a row's delete button clear of the scrollbar when the tree scrolls", async () => {
    mkdirSync(join(vault, 'long'), { recursive: true });
    const rows = Array.from({ length: 60 }, (_, i) => `long/row ${String(i).padStart(2, '0')}.md`);
    for (const path of rows) writeFileSync(join(vault, path), path);
    await app.browser.waitUntil(() => app.inPage<boolean>('return window.__QUORVANE_APP__.tree.get().allFiles.includes(args[0]);', rows[59]), {
      timeout: WAIT_MS,
    });
    const scrolled = await app.inPage<{ top: number; room: number }>(`
      const tree = document.querySelector('.tree');
      tree.scrollTop = tree.scrollHeight;
      return { top: tree.scrollTop, room: tree.scrollHeight - tree.clientHeight };
    `);
    expect(scrolled.room).toBeGreaterThan(0);
    expect(scrolled.top).toBeGreaterThan(0);
    const last = row('row 59');
    await last.waitForDisplayed({ timeout: WAIT_MS });
    await last.moveTo();
    await app.screenshot('sidebar-scrolled-tree');
    // WebDriver clicks the button at its centre, where an overlaid scrollbar would take the click.
    await last.$('button[title="Delete"]').click();
    const question = app.browser.$('#dialog-message');
    await question.waitForDisplayed({ timeout: WAIT_MS, timeoutMsg: 'the click on the delete button did not reach it' });
    expect(await question.getText()).toBe('Move “row 59.md” to the trash?');
    await app.browser.$('.dialog').$('button=Move to Trash').click();
    await app.browser.waitUntil(() => !existsSync(join(vault, rows[59])), { timeout: WAIT_MS });
    expect(existsSync(join(vault, rows[58]))).toBe(true);
    rmSync(join(vault, 'long'), { recursive: true });
    await row('row 00').waitForExist({ reverse: true, timeout: WAIT_MS });
  });

  it('leaves a note where it is when it is dropped on the editor', async () => {
    mkdirSync(join(vault, 'stay'), { recursive: true });
    writeFileSync(join(vault, 'stay/put.md'), 'stay put');
    await app.inPage('await window.__QUORVANE_APP__.editor.openFile("top.md", true);');
    // Notes every move the page asks for (a drop asks at once, as it lets go).
    await app.inPage(`
      const session = window.__QUORVANE_APP__;
      const move = session.operations.moveItem.bind(session.operations);
      window.__moves = [];
      session.operations.moveItem = (from, to) => { window.__moves.push([from, to]); return move(from, to); };
    `);
    const from = row('put.md');
    await from.waitForDisplayed({ timeout: WAIT_MS });
    const a = await from.getLocation();
    const sa = await from.getSize();
    const column = app.browser.$('[data-main-column]');
    const b = await column.getLocation();
    const sb = await column.getSize();
    const start = { x: Math.round(a.x + 30), y: Math.round(a.y + sa.height / 2) };
    const end = { x: Math.round(b.x + sb.width / 2), y: Math.round(b.y + sb.height / 2) };
    // Over the middle of the editor: nothing lights up as a drop target, the vault root included.
    await app.browser
      .action('pointer')
      .move(start)
      .down({ button: 0 })
      .move({ x: start.x, y: start.y + 20, duration: 50 })
      .move({ ...end, duration: 150 })
      .perform(true);
    await app.browser.$('.drag-ghost').waitForDisplayed({ timeout: WAIT_MS });
    expect(await app.browser.$$('.drop-highlight').length).toBe(0);
    // A new action starts its pointer at the window's corner: it moves back over the editor to let go.
    await app.browser.action('pointer').move(end).up({ button: 0 }).perform();
    await app.browser.$('.drag-ghost').waitForExist({ reverse: true, timeout: WAIT_MS });
    try {
      expect(await app.inPage('return window.__moves;')).toEqual([]);
    } finally {
      await app.inPage('delete window.__QUORVANE_APP__.operations.moveItem;');
    }
    expect(readFileSync(join(vault, 'stay/put.md'), 'utf8')).toBe('stay put');
    expect(existsSync(join(vault, 'put.md'))).toBe(false);
    expect(await app.inPage('return window.__QUORVANE_APP__.tree.get().allFiles.includes("stay/put.md");')).toBe(true);
  });

  it('switches palettes, and the next start paints in the stored palette', async () => {
    await app.inPage('await window.__QUORVANE_APP__.editor.openFile("top.md", true);');
    await app.screenshot('main-window-carbon');
    await app.inPage('window.__QUORVANE_APP__.theme.setThemeId("paper");');
    const paperBackground = 'rgb(244, 241, 234)';
    await app.browser.waitUntil(async () => (await app.browser.$('.main-column').getCSSProperty('background-color')).value?.includes('244'), {
      timeout: WAIT_MS,
    });
    await app.screenshot('main-window-paper');
    await app.stop();
    app = await launchApp({ home });
    // The early script has set the palette before any of the page's code ran.
    expect(await app.inPage('return document.documentElement.getAttribute("data-theme");')).toBe('paper');
    const paint = await app.inPage<string>('return getComputedStyle(document.documentElement).backgroundColor;');
    expect(paint).toBe(paperBackground);
  });
});
