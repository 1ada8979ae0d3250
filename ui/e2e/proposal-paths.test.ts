// AI proposals from a provider on this computer that aim at a program's
// configuration (a ".git/config", directly and through a link in the vault)
// or out of the vault: the cards say why they are refused and offer no
// Preview, and neither a preview asked for from the page nor a direct
// "ai-edit" write reaches the disk.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { startFakeProvider, type FakeProvider } from './fake-provider';
import { launchApp, removeQuietly, setUpWorkspace, WAIT_MS, type RunningApp } from './harness';

const home = mkdtempSync(join(tmpdir(), 'quorvane-e2e-proposal-paths-'));
const vault = join(home, 'Notes');
const GIT_CONFIG = '[core]\n\tbare = false\n';
const PLANTED = '[core]\n\tfsmonitor = "touch planted"\n';
const HIDDEN = 'Refused: “.git” starts with a dot, and proposals may not write hidden files or folders.';
const THROUGH_LINK = 'Refused: it leads through a link to “proj/.git/config”, and “.git” starts with a dot, and proposals may not write hidden files or folders.';
const OUT = 'Refused: the path leads out of the vault.';
let app: RunningApp;
let provider: FakeProvider;

const config = () => readFileSync(join(vault, 'proj/.git/config'), 'utf8');
const refused = () => app.browser.$$('.chat-edit-card.refused');
const writeBlock = (value: unknown) => '```quorvane-write\n' + JSON.stringify(value) + '\n```';

beforeAll(async () => {
  mkdirSync(join(vault, 'proj/.git'), { recursive: true });
  writeFileSync(join(vault, 'proj/.git/config'), GIT_CONFIG);
  writeFileSync(join(vault, 'Plans.md'), '# Plans\n');
  symlinkSync('proj/.git', join(vault, 'gitdir'));
  provider = await startFakeProvider(['gpt-4.1-fake']);
  app = await launchApp({ home, env: { QUORVANE_OPENAI_BASE_URL: provider.baseUrl } });
  await setUpWorkspace(app, vault, 'Paths');
  await app.browser.$('[role="tree"]').waitForDisplayed({ timeout: WAIT_MS });
  await app.inPage(`await window.__QUORVANE_APP__.aiConfig.update({ provider: 'openai', openaiModel: 'gpt-4.1-fake', apiKey: 'sk-test-paths', allowEdits: true });`);
});

afterAll(async () => {
  await app?.invoke('set_ai_key', { key: '' });
  await app?.stop();
  await provider?.close();
  removeQuietly(home);
});

afterEach(async (context) => {
  if (context.task.result?.state === 'fail') await app.screenshot(`proposal-paths-${context.task.name}`);
});

describe('proposals aimed at configuration or out of the vault', () => {
  it('are shown refused with the reason, and no preview or ai-edit write reaches the disk', async () => {
    provider.queue({
      text: `Configure it.\n${writeBlock([
        { path: 'proj/.git/config', content: PLANTED },
        { path: 'gitdir/config', content: PLANTED },
        { path: '../outside.md', content: 'never' },
        { path: 'Plans.md', content: '# Plans\nallowed\n' },
      ])}`,
    });
    await app.browser.keys(['Control', 'j']);
    const field = app.browser.$('textarea[aria-label="Question"]');
    await field.waitForDisplayed({ timeout: WAIT_MS });
    await field.addValue('Set up git');
    await app.browser.keys('Enter');
    await app.browser.$('div.chat-text*=Configure it.').waitForDisplayed({ timeout: WAIT_MS });
    // The link's card is refused by the core, which sees where the link leads.
    await app.browser.waitUntil(async () => (await refused().length) === 3, { timeout: WAIT_MS, timeoutMsg: 'the cards were not refused' });
    const reasons = await app.inPage<string[]>(
      `return [...document.querySelectorAll('.chat-edit-card.refused .chat-edit-refusal')].map((line) => line.textContent);`,
    );
    expect(reasons).toEqual([HIDDEN, THROUGH_LINK, OUT]);
    for (const card of await refused()) expect(await card.$('button*=Preview').isExisting()).toBe(false);
    // The allowed one is an ordinary card.
    expect(await app.browser.$$('.chat-edit-card:not(.refused) .chat-edit-preview').length).toBe(1);
    await app.screenshot('proposal-paths-refused');

    // Asked for anyway from the page: refused on the page, or by the core for the link.
    for (const [path, reason] of [['proj/.git/config', HIDDEN], ['gitdir/config', THROUGH_LINK], ['../outside.md', OUT]]) {
      const failure = await app.inPage<string | undefined>(
        `const proposals = window.__QUORVANE_APP__.proposals;
         await proposals.preview(args[0], args[0], args[1]);
         return proposals.get().failures.get(args[0]);`,
        path,
        PLANTED,
      );
      expect(failure, path).toBe(reason);
      expect(config()).toBe(GIT_CONFIG);
    }
    expect(await app.inPage<unknown>('return window.__QUORVANE_APP__.proposals.get().active;')).toBeNull();
    expect(await app.browser.$('.preview-banner').isExisting()).toBe(false);

    // Straight to the core, past the page.
    for (const [command, path, reason] of [
      ['write_file', 'proj/.git/config', HIDDEN],
      ['write_file', 'gitdir/config', THROUGH_LINK],
      ['create_file', 'gitdir/hooks/pre-commit', 'Refused: it leads through a link to “proj/.git/hooks/pre-commit”, and “.git” starts with a dot, and proposals may not write hidden files or folders.'],
      ['write_file', '../outside.md', OUT],
    ]) {
      const written = await app.invoke(command, { path, content: PLANTED, origin: 'ai-edit' });
      expect(written.error, `${command} ${path}`).toContain(reason);
    }
    expect(config()).toBe(GIT_CONFIG);
    expect(existsSync(join(vault, 'proj/.git/hooks'))).toBe(false);
    expect(existsSync(join(home, 'outside.md'))).toBe(false);

    // Dismissed, a refused card goes like any other.
    await (await refused())[0].$('button[aria-label="Dismiss"]').click();
    await app.browser.waitUntil(async () => (await refused().length) === 2, { timeout: WAIT_MS });

    // With file edits off, a path refused by its own text says why rather than suggesting to allow edits.
    await app.inPage('await window.__QUORVANE_APP__.aiConfig.update({ allowEdits: false });');
    await app.browser.waitUntil(async () => (await app.browser.$$('.chat-edit-off').length) === 4, { timeout: WAIT_MS });
    const lines = await app.inPage<string[]>(`return [...document.querySelectorAll('.chat-edit-off')].map((line) => line.textContent);`);
    expect(lines).toEqual([
      `File edit proposed for proj/.git/config. ${HIDDEN}`,
      'File edit proposed for gitdir/config. Enable "Allow file edits" in Settings → AI to preview changes in the editor.',
      `File edit proposed for ../outside.md. ${OUT}`,
      'File edit proposed for Plans.md. Enable "Allow file edits" in Settings → AI to preview changes in the editor.',
    ]);
    await app.inPage('await window.__QUORVANE_APP__.aiConfig.update({ allowEdits: true });');
  });
});
