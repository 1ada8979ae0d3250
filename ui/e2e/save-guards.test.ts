// Saves that must never lose words, in the real window on a real small
// disk: an automatic save in place (a note with a second name) on a full
// disk, and a second program writing a note while its automatic save falls
// due. After each step, what is on disk and what the window shows.
import { execFileSync } from 'node:child_process';
import { closeSync, linkSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { AUTOSAVE_DELAY_MS, launchApp, outlastPageDelay, removeQuietly, setUpWorkspace, WAIT_MS, type RunningApp } from './harness';

const home = mkdtempSync(join(tmpdir(), 'quorvane-e2e-save-guards-'));
const vault = join(home, 'Quorvane');
mkdirSync(vault, { recursive: true });
/** The vault lives on a 2 MB tmpfs of its own, so "full" is a real full disk. */
const mounted = (() => {
  try {
    execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=2m', 'tmpfs', vault], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
})();
let app: RunningApp;

const file = (rel: string) => join(vault, rel);
const disk = (rel: string) => readFileSync(file(rel), 'utf8');
const session = <T>(body: string, ...args: unknown[]) => app.inPage<T>(`const session = window.__QUORVANE_APP__; ${body}`, ...args);
const textOf = (path: string) => session<string>('return session.documents.textOf(args[0]);', path);
const stateOf = (path: string) => session<string>('return session.documents.stateOf(args[0]);', path);
const notice = () => session<string | null>('return session.notices.get().notice;');
const saveState = () => app.browser.$('[data-testid="save-state"]').getText();
const bar = () => app.browser.$('[data-testid="conflict-bar"]');

async function waitFor(condition: () => boolean | Promise<boolean>, what: string, timeout = WAIT_MS) {
  await app.browser.waitUntil(async () => await condition(), { timeout, timeoutMsg: what });
}

async function openInEditor(path: string) {
  await session('session.editor.setFileViewMode("edit"); await session.editor.openFile(args[0], true);', path);
  await waitFor(
    () => app.inPage<boolean>('return document.querySelector(".note-path")?.textContent === args[0] && !!document.querySelector(\'[data-testid="editor"] .view-lines\')?.textContent;', path),
    `${path} did not open in the editor`,
  );
}

/** Takes every byte the disk has left, so the next write of any size fails with ENOSPC. */
function fillDisk(filler: string) {
  const fd = openSync(filler, 'w');
  const block = Buffer.alloc(64 * 1024, 'f');
  try {
    for (const size of [64 * 1024, 4096, 1]) {
      for (;;) {
        try {
          writeSync(fd, block, 0, size);
        } catch {
          break;
        }
      }
    }
  } finally {
    closeSync(fd);
  }
}

const oldText = `# Budget\n\n${'an old line of the budget\n'.repeat(400)}the tail of the old text\n`;

beforeAll(async () => {
  if (!mounted) return;
  writeFileSync(file('budget.md'), oldText);
  linkSync(file('budget.md'), file('budget-alias.md'));
  writeFileSync(file('race.md'), 'race base');
  app = await launchApp({ home });
  await setUpWorkspace(app, vault, 'Save guards');
  await app.browser.$('[role="tree"]').waitForDisplayed({ timeout: WAIT_MS });
});

afterAll(async () => {
  await app?.stop();
  if (mounted) execFileSync('umount', ['-l', vault]);
  removeQuietly(home);
});

afterEach(async (context) => {
  if (context.task.result?.state === 'fail') await app?.screenshot(`save-guards-${context.task.name}`);
});

describe.skipIf(!mounted)('saves that must not lose words (vault on a 2 MB tmpfs)', () => {
  it('a full disk fails the automatic save of a note with a second name: the words stay, the disk keeps the old text, nothing is asked', async () => {
    await openInEditor('budget.md');
    fillDisk(file('.filler'));
    const typed = `${oldText}${'a new line typed in the window\n'.repeat(2000)}`;
    await session('session.editor.liveEdit(args[0], args[1]);', 'budget.md', typed);
    await waitFor(async () => /space/i.test((await notice()) ?? ''), 'the failed save was not reported');
    // Long enough for the watcher to have told the page of whatever the failed write touched.
    await outlastPageDelay(app, 2 * AUTOSAVE_DELAY_MS);
    expect(disk('budget.md')).toBe(oldText);
    expect(disk('budget-alias.md')).toBe(oldText);
    expect(await textOf('budget.md')).toBe(typed);
    expect(await stateOf('budget.md')).toBe('dirty');
    expect(await saveState()).toBe('unsaved');
    expect(await bar().isExisting()).toBe(false);

    // Room made: the next save writes both names.
    rmSync(file('.filler'));
    await session('await session.documents.save(args[0]);', 'budget.md');
    expect(disk('budget.md')).toBe(typed);
    expect(disk('budget-alias.md')).toBe(typed);
    await waitFor(async () => (await saveState()) === 'saved', 'the header did not say saved');
    await outlastPageDelay(app, AUTOSAVE_DELAY_MS);
    expect(await bar().isExisting()).toBe(false);
    expect(await stateOf('budget.md')).toBe('clean');
  });

  it('a second program writing while the automatic save falls due is never overwritten', async () => {
    await openInEditor('race.md');
    const tries = 20;
    let asked = 0;
    let takenIn = 0;
    for (let i = 0; i < tries; i++) {
      const ours = `ours ${i}`;
      const theirs = `theirs ${i}${'!'.repeat(1 + (i % 4))}`;
      await session('session.editor.liveEdit(args[0], args[1]);', 'race.md', ours);
      // Around the moment the automatic save falls due: from 120 ms before it to 40 ms after.
      await new Promise((resolve) => setTimeout(resolve, AUTOSAVE_DELAY_MS - 120 + ((i * 37) % 160)));
      writeFileSync(file('race.md'), theirs);
      // The window either asks, or (our save having landed first) takes their text in.
      await waitFor(
        async () => {
          const state = await stateOf('race.md');
          return state === 'conflict' || (state === 'clean' && (await textOf('race.md')) === theirs);
        },
        `try ${i}: the window neither asked nor took the outside text in`,
        10_000,
      );
      expect(disk('race.md'), `try ${i}`).toBe(theirs);
      if ((await stateOf('race.md')) === 'conflict') {
        asked += 1;
        await app.browser.$('button=Reload from disk').click();
        await waitFor(async () => (await stateOf('race.md')) === 'clean', `try ${i}: the reload did not settle`);
      } else {
        takenIn += 1;
      }
      expect(await textOf('race.md')).toBe(theirs);
      expect(disk('race.md'), `try ${i}`).toBe(theirs);
    }
    console.log(`second writer racing the automatic save: ${tries} tries, ${asked} asked, ${takenIn} taken in after our save, 0 overwritten`);
    expect(asked + takenIn).toBe(tries);
  });
});
