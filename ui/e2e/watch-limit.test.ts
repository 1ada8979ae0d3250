// A vault with more folders than the watcher may watch (the limit lowered on
// purpose): the window says so once, with the number the watcher could watch
// and the system's own setting beside it, and still sees a note written into
// a folder past the limit.
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { launchApp, removeQuietly, setUpWorkspace, WAIT_MS, type RunningApp } from './harness';

const home = mkdtempSync(join(tmpdir(), 'quorvane-e2e-watch-limit-'));
const vault = join(home, 'Notes');
let app: RunningApp;

beforeAll(async () => {
  for (const folder of ['a/inner', 'b/inner', 'c/inner']) {
    mkdirSync(join(vault, folder), { recursive: true });
    writeFileSync(join(vault, folder, 'n.md'), 'note');
  }
  app = await launchApp({ home, env: { QUORVANE_MAX_WATCHES: '3' } });
  await setUpWorkspace(app, vault, 'Many folders');
  await app.browser.$('[role="tree"]').waitForDisplayed({ timeout: WAIT_MS });
});

afterAll(async () => {
  await app?.stop();
  removeQuietly(home);
});

afterEach(async (context) => {
  if (context.task.result?.state === 'fail') await app.screenshot(`watch-limit-${context.task.name}`);
});

describe('a vault past the watch limit', () => {
  it('is told with the number in force, and a folder past it is still looked at', async () => {
    const setting = Number(readFileSync('/proc/sys/fs/inotify/max_user_watches', 'utf8').trim());
    const raised = setting >= 524288 ? setting * 2 : 524288;
    await app.browser.$('.notice').waitForDisplayed({ timeout: WAIT_MS });
    expect(await app.browser.$('.notice-text').getProperty('textContent')).toBe(
      'This vault has more folders than the system lets Quorvane watch (it could watch 3 of them); changes in the others are picked up every few seconds. ' +
        `To watch them all, raise the limit (now ${setting.toLocaleString('en-US')}, shared by all your programs): sudo sysctl fs.inotify.max_user_watches=${raised}`,
    );
    writeFileSync(join(vault, 'c/inner/late.md'), 'written past the limit');
    await app.browser.$('[role="treeitem"]*=late.md').waitForExist({ timeout: WAIT_MS });
  });
});
