import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { launchApp, removeQuietly, waitFor, WAIT_MS, type RunningApp } from './harness';

const home = mkdtempSync(join(tmpdir(), 'quorvane-e2e-keymap-'));
const first = join(home, 'First');
const second = join(home, 'Second');
let app: RunningApp;

beforeAll(async () => {
  mkdirSync(first, { recursive: true });
  mkdirSync(second, { recursive: true });
  writeFileSync(join(first, 'one.md'), 'in the first vault');
  writeFileSync(join(second, 'two.md'), 'in the second vault');
  app = await launchApp({ home });
  await app.inPage(`
    const { workspaces } = window.__QUORVANE_APP__;
    const make = (id, name, vaultPath) => ({ id, name, vaultPath, createdAt: 1, updatedAt: 1,
      session: { tabs: [], activePath: null, previewPath: null } });
    workspaces.completeSetup(make('w1', 'First', args[0]));
    workspaces.addWorkspace(make('w2', 'Second', args[1]));
  `, first, second);
  await app.browser.$('[role="tree"]').waitForDisplayed({ timeout: WAIT_MS });
});

afterAll(async () => {
  await app?.stop();
  removeQuietly(home);
});

afterEach(async (context) => {
  if (context.task.result?.state === 'fail') await app.screenshot(`keymap-${context.task.name}`);
});

const vaultCollapsed = () => app.inPage<boolean>('return window.__QUORVANE_APP__.layout.get().vaultCollapsed;');

describe('shortcuts and the palette in the real window', () => {
  it('collapses and shows the vault sidebar with Ctrl+B', async () => {
    await app.browser.$('body').click();
    await app.browser.keys(['Control', 'b']);
    await app.browser.waitUntil(vaultCollapsed, { timeout: WAIT_MS, timeoutMsg: 'Ctrl+B did not collapse the sidebar' });
    await app.browser.keys(['Control', 'b']);
    await app.browser.waitUntil(async () => !(await vaultCollapsed()), { timeout: WAIT_MS });
  });

  it('rebinds an action and answers to the new chord only', async () => {
    await app.inPage('window.__QUORVANE_APP__.editor.setMainView("settings");');
    await app.browser.$('[role="tab"]=Shortcuts').click();
    const row = app.browser.$('li[aria-label="Toggle vault sidebar"]');
    await row.$('button[aria-pressed]').click();
    await app.browser.keys(['Control', 'Shift', 'y']);
    await app.browser.waitUntil(async () => (await row.$('button[aria-pressed]').getText()) !== 'Press keys…', { timeout: WAIT_MS });
    expect(await row.$('button[aria-pressed]').getText()).toContain('Y');
    await app.browser.$('body').click();
    // Notes each press once the window has handled it: the app's own key listener, on the window
    // and added earlier, has run by the time this one does.
    await app.inPage(`
      window.__pressed = [];
      window.addEventListener('keydown', (event) => window.__pressed.push((event.ctrlKey ? 'Ctrl+' : '') + event.key));
    `);
    await app.browser.keys(['Control', 'b']);
    await waitFor(() => app.inPage<boolean>("return window.__pressed.includes('Ctrl+b');"), { what: 'Ctrl+B to reach the window' });
    expect(await vaultCollapsed()).toBe(false);
    await app.browser.keys(['Control', 'Shift', 'y']);
    await app.browser.waitUntil(vaultCollapsed, { timeout: WAIT_MS, timeoutMsg: 'the new chord did nothing' });
    await app.browser.keys(['Control', 'Shift', 'y']);
    await app.browser.waitUntil(async () => !(await vaultCollapsed()), { timeout: WAIT_MS });
  });

  it('shows the new chord in the palette and the empty state, written as on Linux', async () => {
    // Ctrl+Shift+Y is now the vault sidebar's (the test before rebound it).
    await app.inPage('window.__QUORVANE_APP__.editor.setMainView("editor");');
    const hints = () => app.browser.$('.key-hints').getProperty('textContent') as Promise<string>;
    await app.browser.waitUntil(async () => (await hints()).includes('Ctrl+Shift+Y vault'), { timeout: WAIT_MS });
    expect(await hints()).toContain('Ctrl+K search');
    await app.browser.$('body').click();
    await app.browser.keys(['Control', 'p']);
    const input = app.browser.$('input[placeholder="Type a command…"]');
    await input.waitForDisplayed({ timeout: WAIT_MS });
    await input.setValue('vault sidebar');
    expect(await app.browser.$('[role="option"]*=Toggle vault sidebar').getProperty('textContent')).toBe('Toggle vault sidebarCtrl+Shift+Y');
    await app.browser.keys(['Escape']);
  });

  it('cycles tabs with Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+Page Down and Ctrl+Page Up', async () => {
    writeFileSync(join(first, 'a.md'), 'a');
    writeFileSync(join(first, 'b.md'), 'b');
    await app.inPage('const s = window.__QUORVANE_APP__; await s.watch.refreshFromDisk(); for (const p of ["one.md", "a.md", "b.md"]) await s.editor.openFile(p, true);');
    const active = () => app.inPage<string>('return window.__QUORVANE_APP__.editor.get().activePath;');
    await app.browser.$('body').click();
    const steps: [string[], string][] = [
      [['Control', 'Tab'], 'one.md'],
      [['Control', 'PageDown'], 'a.md'],
      [['Control', 'Shift', 'Tab'], 'one.md'],
      [['Control', 'PageUp'], 'b.md'],
    ];
    for (const [keys, expected] of steps) {
      await app.browser.keys(keys);
      await app.browser.waitUntil(async () => (await active()) === expected, { timeout: WAIT_MS, timeoutMsg: `${keys.join('+')} did not reach ${expected}` });
    }
  });

  it("switches workspaces from the palette's Switch to entry", async () => {
    await app.browser.$('body').click();
    await app.browser.keys(['Control', 'p']);
    const input = app.browser.$('input[placeholder="Type a command…"]');
    await input.waitForDisplayed({ timeout: WAIT_MS });
    await input.setValue('Switch to');
    await app.browser.$('[role="option"]*=Switch to Second').click();
    await app.browser.waitUntil(
      async () => (await app.inPage('return window.__QUORVANE_APP__.workspaces.get().workspace.id;')) === 'w2',
      { timeout: WAIT_MS },
    );
    await app.browser.$('[role="treeitem"]*=two').waitForDisplayed({ timeout: WAIT_MS });
  });

  it('reopens Settings on the last tab after a restart', async () => {
    await app.inPage('window.__QUORVANE_APP__.editor.setMainView("settings");');
    await app.browser.$('[role="tab"]=Workspaces').click();
    await app.stop();
    app = await launchApp({ home });
    await app.browser.$('[role="tree"]').waitForDisplayed({ timeout: WAIT_MS });
    await app.browser.$('button[aria-label="Settings"]').click();
    expect(await app.browser.$('[role="tab"][aria-selected="true"]').getText()).toBe('Workspaces');
  });
});
