// Work killed midway and the next start of the window: a rename whose link
// rewrite was killed (SIGKILL of the command-line program, which keeps the
// same record as the window) is undone when the window opens the vault, the
// notice says what was found and done, and every note is as it was.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { afterAll, afterEach, describe, expect, it } from 'vitest';
import { launchApp, removeQuietly, repoRoot, setUpWorkspace, waitFor, WAIT_MS, type RunningApp } from './harness';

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

function snapshot(folder = vault): Record<string, string> {
  const files: Record<string, string> = {};
  for (const name of readdirSync(folder)) {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) Object.assign(files, snapshot(path));
    else files[relative(vault, path)] = readFileSync(path, 'utf8');
  }
  return files;
}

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
