// A vault someone else made, opened as a new user would: links to files and
// folders outside it, a named pipe, a link to /dev/zero, a hard link and a
// note too large to edit. The window lists what it can, answers every click,
// says why it refuses, and nothing outside the vault is read or changed.
import { execFileSync } from 'node:child_process';
import { linkSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, symlinkSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { launchApp, removeQuietly, setUpWorkspace, waitFor, WAIT_MS, type RunningApp } from './harness';

const home = mkdtempSync(join(tmpdir(), 'quorvane-e2e-hostile-'));
const vault = join(home, 'Downloaded vault');
const outside = join(home, 'outside');
let app: RunningApp;

const openAndWait = async (path: string) => {
  const started = Date.now();
  await app.inPage('await window.__QUORVANE_APP__.editor.openFile(args[0], true);', path);
  return { elapsed: Date.now() - started, error: await app.inPage<string | null>('return window.__QUORVANE_APP__.editor.get().openError;') };
};

beforeAll(async () => {
  mkdirSync(join(vault, 'notes'), { recursive: true });
  mkdirSync(outside, { recursive: true });
  writeFileSync(join(outside, 'secret.md'), 'outside secret');
  writeFileSync(join(vault, 'notes', 'welcome.md'), '# Welcome\n');
  writeFileSync(join(vault, 'notes', 'shared text.md'), 'one file, two names');
  linkSync(join(vault, 'notes', 'shared text.md'), join(vault, 'second name.md'));
  symlinkSync('../outside/secret.md', join(vault, 'notes.md'));
  symlinkSync(outside, join(vault, 'shared'));
  symlinkSync('/dev/zero', join(vault, 'zero.md'));
  execFileSync('mkfifo', [join(vault, 'pipe.md')]);
  writeFileSync(join(vault, 'huge.md'), '');
  truncateSync(join(vault, 'huge.md'), 60 * 1024 * 1024);
  app = await launchApp({ home });
  await setUpWorkspace(app, vault, 'Downloaded');
  await app.browser.$('[role="tree"]').waitForDisplayed({ timeout: 2 * WAIT_MS });
});

afterAll(async () => {
  await app?.stop();
  removeQuietly(home);
});

afterEach(async (context) => {
  if (context.task.result?.state === 'fail') await app.screenshot(`hostile-${context.task.name}`);
});

describe('a hostile vault in the real window', () => {
  it('lists what it can, refuses what leads out or cannot be read, and stays responsive', async () => {
    await app.browser.waitUntil(async () => (await app.inPage<string[]>('return window.__QUORVANE_APP__.tree.get().allFiles;')).includes('notes/welcome.md'), {
      timeout: WAIT_MS,
    });
    const cases: [string, string][] = [
      ['notes.md', 'Path escapes vault directory'],
      ['shared/secret.md', 'Path escapes vault directory'],
      ['zero.md', 'Path escapes vault directory'],
      ['pipe.md', 'Not a regular file (a pipe, a device or a socket): only plain files can be opened or saved'],
      ['huge.md', 'The file is larger than 50 MB, too large to open as text'],
    ];
    for (const [path, message] of cases) {
      const { elapsed, error } = await openAndWait(path);
      expect(error, path).toContain(message);
      expect(elapsed, `${path} answered in ${elapsed} ms`).toBeLessThan(10_000);
      // The message is on screen, in words.
      await app.browser.waitUntil(async () => ((await app.browser.$('.error-text').getProperty('textContent')) as string).includes(message), { timeout: WAIT_MS });
    }
    // Saving through a link that leads out is refused and changes nothing outside.
    await expect(app.inPage('await window.__QUORVANE_APP__.client.writeFile("notes.md", "overwritten");')).rejects.toThrow('Path escapes vault directory');
    expect(readFileSync(join(outside, 'secret.md'), 'utf8')).toBe('outside secret');
    expect(readdirSync(outside)).toEqual(['secret.md']);
  });

  it('saves a note with a second name in place, so both names keep one text', async () => {
    await app.inPage('const s = window.__QUORVANE_APP__; s.editor.setFileViewMode("edit"); await s.editor.openFile("second name.md", true);');
    await app.inPage('const s = window.__QUORVANE_APP__; s.editor.liveEdit("second name.md", "edited through the second name"); await s.editor.save("second name.md");');
    expect(readFileSync(join(vault, 'notes', 'shared text.md'), 'utf8')).toBe('edited through the second name');
  });

  it('starts again with a refused note in the saved session', async () => {
    await app.inPage('await window.__QUORVANE_APP__.editor.openFile("zero.md", true);');
    // The workspace has stored the session with the refused note (a moment after the change) before the app ends.
    await waitFor(
      () => app.inPage<boolean>(`const stored = window.__QUORVANE_APP__.workspaces.get().workspace.session;
        const now = window.__QUORVANE_APP__.editor.currentSession();
        return JSON.stringify(stored) === JSON.stringify(now) && (now.activePath === 'zero.md' || now.tabs.includes('zero.md'));`),
      { what: 'the workspace to store the session with zero.md' },
    );
    await app.stop();
    app = await launchApp({ home });
    await app.browser.$('[role="tree"]').waitForDisplayed({ timeout: 2 * WAIT_MS });
    await app.browser.waitUntil(async () => (await app.inPage<string | null>('return window.__QUORVANE_APP__.editor.get().openError;')) !== null, { timeout: WAIT_MS });
    expect(await app.inPage<string | null>('return window.__QUORVANE_APP__.editor.get().openError;')).toContain('Path escapes vault directory');
    expect(await app.inPage<number>('return 6 * 7;')).toBe(42);
  });
});
