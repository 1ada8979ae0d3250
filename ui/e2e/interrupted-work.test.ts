// Work killed midway and the next start of the window: a rename whose link
// rewrite was killed (SIGKILL of the command-line program, which keeps the
// same record as the window) is undone when the window opens the vault, the
// notice says what was found and done, and every note is as it was. An AI
// preview open when the window is killed comes back at the next start with
// its banner, and Revert puts the original bytes back.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, describe, expect, it } from 'vitest';
import { readlinkSync } from 'node:fs';
import { launchApp, removeQuietly, repoRoot, setUpWorkspace, waitFor, WAIT_MS, type RunningApp, vaultTexts } from './harness';

const cliBinary = process.env.QUORVANE_CLI ?? join(repoRoot, 'build', 'quorvane-cli');
const home = mkdtempSync(join(tmpdir(), 'quorvane-e2e-interrupted-'));
const vault = join(home, 'Quorvane');
const records = join(home, '.local/share/quorvane/history');
let app: RunningApp | undefined;

afterAll(async () => {
  await app?.stop();
  removeQuietly(home);
});

afterEach(async (context) => {
  if (context.task.result?.state === 'fail') await app?.screenshot(`interrupted-${context.task.name}`);
});

const snapshot = () => vaultTexts(vault);

const moveRecords = () => (existsSync(records) ? readdirSync(records).filter((name) => name.endsWith('.move')) : []);

describe('a rename killed during its link rewrite', () => {
  it('is undone when the window opens the vault, says so, and leaves every note as before', async () => {
    mkdirSync(join(vault, 'notes'), { recursive: true });
    writeFileSync(join(vault, 'Target.md'), 'the target');
    for (let i = 0; i < 800; i++) writeFileSync(join(vault, 'notes', `n${i}.md`), `note ${i}: see [[Target]] and [[Target|it]]\n`);
    const before = snapshot();

    // Killed once its record is kept and some notes already point at the new name.
    const cli = spawn(cliBinary, ['--vault', vault, 'move_with_links', JSON.stringify({ from: 'Target.md', to: 'Renamed.md' })], {
      env: { ...process.env, HOME: home, XDG_DATA_HOME: join(home, '.local/share') },
      stdio: 'ignore',
    });
    const exited = new Promise<NodeJS.Signals | null>((done) => cli.on('exit', (_code, signal) => done(signal)));
    const rewritten = () => Object.values(snapshot()).filter((text) => text.includes('[[Renamed')).length;
    await waitFor(() => moveRecords().length === 1 && rewritten() > 0, { what: 'the record and a first rewritten note', timeout: WAIT_MS });
    cli.kill('SIGKILL');
    expect(await exited).toBe('SIGKILL');
    expect(rewritten()).toBeGreaterThan(0);
    expect(rewritten()).toBeLessThan(800);
    expect(existsSync(join(vault, 'Target.md'))).toBe(true);

    app = await launchApp({ home });
    await setUpWorkspace(app, vault, 'Interrupted');
    const notice = await waitFor(
      () => app!.inPage<string | null>('return window.__QUORVANE_APP__.notices.get().notice;'),
      { what: 'the notice of the recovered rename' },
    );
    expect(notice).toBe('A rename of Target.md to Renamed.md was interrupted: its links were put back.');
    await app.browser.$('.notice').waitForDisplayed({ timeout: WAIT_MS });
    expect(snapshot()).toEqual(before);
    expect(moveRecords()).toEqual([]);
  });
});

/** The window's own process: the app binary started with this test's private home. */
function appProcess(): number {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (!readlinkSync(`/proc/${entry}/exe`).endsWith('/quorvane')) continue;
      const environment = readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0');
      if (environment.includes(`HOME=${home}`)) return Number(entry);
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  throw new Error('the window\'s process was not found');
}

describe('a window killed while an AI preview is open', () => {
  it('shows the preview again with its banner at the next start, and Revert restores the original bytes', async () => {
    const original = 'Original line\r\nwith bytes: caf\u00e9 \u2014 kept\n';
    writeFileSync(join(vault, 'Plan.md'), original);
    await app?.stop();
    app = await launchApp({ home });
    await app.browser.$('[role="tree"]').waitForDisplayed({ timeout: WAIT_MS });
    await app.inPage("await window.__QUORVANE_APP__.proposals.preview('card-1', 'Plan.md', 'The AI text\\n');");
    expect(readFileSync(join(vault, 'Plan.md'), 'utf8')).toBe('The AI text\n');
    await app.browser.$('[aria-label="AI suggested changes"]').waitForDisplayed({ timeout: WAIT_MS });

    process.kill(appProcess(), 'SIGKILL');
    await app.stop();
    // The crash left the proposal on disk; the record outside the vault holds the original.
    expect(readFileSync(join(vault, 'Plan.md'), 'utf8')).toBe('The AI text\n');

    app = await launchApp({ home });
    const banner = app.browser.$('[aria-label="AI suggested changes"]');
    await banner.waitForDisplayed({ timeout: WAIT_MS });
    expect(await banner.getText()).toContain('Plan.md');
    expect(await app.inPage<string | null>('return window.__QUORVANE_APP__.notices.get().notice;')).toBe(
      'The AI preview of Plan.md was still open when Quorvane last stopped: approve or revert it.',
    );
    await banner.$('button=Revert').click();
    await waitFor(() => readFileSync(join(vault, 'Plan.md'), 'utf8') === original, { what: 'the original bytes back' });
    expect(readFileSync(join(vault, 'Plan.md'))).toEqual(Buffer.from(original, 'utf8'));
    await banner.waitForDisplayed({ reverse: true, timeout: WAIT_MS });
    expect(readdirSync(records).filter((name) => name.endsWith('.preview'))).toEqual([]);
  });
});
