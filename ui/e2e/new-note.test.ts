// A note the user creates takes typing at once, whatever mode the window was
// in; typing on a note shown for reading says how to edit it.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { launchApp, removeQuietly, setUpWorkspace, WAIT_MS, type RunningApp } from './harness';

const home = mkdtempSync(join(tmpdir(), 'quorvane-e2e-new-note-'));
const vault = join(home, 'Quorvane');
let app: RunningApp;

beforeAll(async () => {
  mkdirSync(vault, { recursive: true });
  writeFileSync(join(vault, 'existing.md'), '# Existing\n\nRead me.\n');
  app = await launchApp({ home });
  await setUpWorkspace(app, vault, 'New notes');
  await app.browser.$('[role="tree"]').waitForDisplayed({ timeout: WAIT_MS });
});

afterAll(async () => {
  await app?.stop();
  removeQuietly(home);
});

afterEach(async (context) => {
  if (context.task.result?.state === 'fail') await app.screenshot(`new-note-${context.task.name}`);
});

describe('a new note in the real window', () => {
  it('opens in the editor with the cursor in it, even when the window was in read mode', async () => {
    await app.inPage('window.__QUORVANE_APP__.editor.setFileViewMode("read");');
    await app.browser.$('.sidebar-toolbar button[aria-label="New note"]').click();
    await app.browser.$('input[aria-label="New note name"]').setValue('fresh.md');
    await app.browser.keys('Enter');
    await app.browser.waitUntil(() => existsSync(join(vault, 'fresh.md')), { timeout: WAIT_MS });
    await app.browser.$('[data-testid="editor"] .view-lines').waitForDisplayed({ timeout: WAIT_MS });
    // No click: the keys go where the focus already is.
    for (const key of 'typed at once') await app.browser.keys(key);
    await app.browser.waitUntil(() => readFileSync(join(vault, 'fresh.md'), 'utf8') === 'typed at once', {
      timeout: WAIT_MS,
      timeoutMsg: `on disk: ${JSON.stringify(readFileSync(join(vault, 'fresh.md'), 'utf8'))}`,
    });
    expect(await app.inPage<string>('return window.__QUORVANE_APP__.editor.get().fileViewMode;')).toBe('edit');
  });

  it('takes the keys typed straight on after Enter, none dropped, in order', async () => {
    await app.browser.$('.sidebar-toolbar button[aria-label="New note"]').click();
    await app.browser.$('input[aria-label="New note name"]').waitForDisplayed({ timeout: WAIT_MS });
    // The name, Enter and the first words straight on, one key per call (the driver may merge a repeated key in one batch).
    await app.browser.keys([...'straight.md', 'Enter']);
    for (const key of [...'no key lost', 'Enter', ...'second linx', 'Backspace', 'e']) await app.browser.keys([key]);
    const expected = 'no key lost\nsecond line';
    await app.browser.waitUntil(() => existsSync(join(vault, 'straight.md')) && readFileSync(join(vault, 'straight.md'), 'utf8') === expected, {
      timeout: WAIT_MS,
      timeoutMsg: `on disk: ${existsSync(join(vault, 'straight.md')) ? JSON.stringify(readFileSync(join(vault, 'straight.md'), 'utf8')) : 'nothing'}`,
    });
    // Typing goes on into the editor afterwards.
    await app.browser.keys([...'!']);
    await app.browser.waitUntil(() => readFileSync(join(vault, 'straight.md'), 'utf8') === `${expected}!`, { timeout: WAIT_MS });
  });

  it('says how to edit when a key is typed on a note shown for reading', async () => {
    await app.inPage('const s = window.__QUORVANE_APP__; s.editor.setFileViewMode("read"); await s.editor.openFile("existing.md", true);');
    await app.browser.$('[data-testid="markdown-reading"]').click();
    await app.browser.keys('x');
    await app.browser.waitUntil(
      async () => (await app.inPage<string | null>('return window.__QUORVANE_APP__.notices.get().notice;')) === 'This note is in read mode: press Ctrl+Shift+E to edit it',
      { timeout: WAIT_MS },
    );
    expect(readFileSync(join(vault, 'existing.md'), 'utf8')).toBe('# Existing\n\nRead me.\n');
  });
});
