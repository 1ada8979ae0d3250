// The trash, the local history and Recently deleted in the real window: a
// delete lands in the freedesktop trash of the private home and comes back
// byte for byte; saves, a restore and an AI edit leave versions with their
// words; Restore is an edit Ctrl+Z takes back; Settings measures and clears.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { launchApp, removeQuietly, setUpWorkspace, waitFor, WAIT_MS, type RunningApp } from './harness';

const home = mkdtempSync(join(tmpdir(), 'quorvane-e2e-history-'));
const vault = join(home, 'Notes');
const trash = join(home, '.local/share/Trash');
// Not plain ASCII, and no final newline: the bytes must come back exactly.
const DOOMED = Buffer.from('# Doomed\r\n\nCafé ☕ — “quoted”\ttab', 'utf8');
const TRIP = '# Trip\n\npack the tent\n';
let app: RunningApp;

const file = (rel: string) => join(vault, rel);
const disk = (rel: string) => readFileSync(file(rel), 'utf8');
const session = <T>(body: string, ...args: unknown[]) => app.inPage<T>(`const session = window.__QUORVANE_APP__; ${body}`, ...args);
const row = (name: string) => app.browser.$(`[role="treeitem"]*=${name}`);
const dialog = () => app.browser.$('.modal-panel');
const versions = async (path: string) => (await app.invoke('history_versions', { path })).value as { id: number; origin: string }[];

async function answerQuestion(message: string, button: string) {
  const shown = app.browser.$('#dialog-message');
  await shown.waitForDisplayed({ timeout: WAIT_MS });
  expect(await shown.getText()).toBe(message);
  await app.browser.$('.dialog').$(`button=${button}`).click();
  await shown.waitForExist({ reverse: true, timeout: WAIT_MS });
}

async function runFromPalette(label: string) {
  await app.browser.keys(['Control', 'p']);
  const input = app.browser.$('[aria-label="Command palette"] input');
  await input.waitForDisplayed({ timeout: WAIT_MS });
  await input.setValue(label);
  await app.browser.$(`[role="option"]*=${label}`).waitForDisplayed({ timeout: WAIT_MS });
  await app.browser.keys('Enter');
}

async function openInEditor(path: string) {
  await session('session.editor.setFileViewMode("edit"); await session.editor.openFile(args[0], true);', path);
  await app.browser.$('[data-testid="editor"] .view-lines').waitForDisplayed({ timeout: WAIT_MS });
  await waitFor(async () => (await app.browser.$('[data-testid="editor"] .view-lines').getText()).length > 0, { what: `${path} in the editor` });
}

/** Types at the end of the note and saves with Ctrl+S; answers the text saved (what the editor holds then). */
async function typeAndSave(text: string, path: string): Promise<string> {
  const before = disk(path);
  await app.browser.$('[data-testid="editor"] .view-lines').click();
  await app.browser.keys(['Control', 'End']);
  await app.browser.keys(text.split(''));
  const typed = await waitFor(() => session<string>('return session.documents.textOf(args[0]);', path).then((t) => t !== before && t), { what: 'the typing' });
  await app.browser.keys(['Control', 's']);
  await waitFor(() => session<string>('return session.documents.stateOf(args[0]);', path).then((s) => s === 'clean'), { what: 'the note saved' });
  const saved = disk(path);
  expect(saved.startsWith(before.trimEnd())).toBe(true);
  expect(saved).toBe(await session<string>('return session.documents.textOf(args[0]);', path));
  return typed;
}

beforeAll(async () => {
  mkdirSync(file('box/inner'), { recursive: true });
  writeFileSync(file('Doomed.md'), DOOMED);
  writeFileSync(file('Trip.md'), TRIP);
  writeFileSync(file('Taken.md'), 'the first Taken');
  writeFileSync(file('box/one.md'), 'one');
  writeFileSync(file('box/inner/two.md'), 'two');
  app = await launchApp({ home });
  await setUpWorkspace(app, vault, 'History');
  await app.browser.$('[role="tree"]').waitForDisplayed({ timeout: WAIT_MS });
});

afterAll(async () => {
  await app?.stop();
  removeQuietly(home);
});

afterEach(async (context) => {
  if (context.task.result?.state !== 'fail') return;
  await app.screenshot(`history-${context.task.name}`);
  // A failed step may leave a panel open over the window: the next test starts without it.
  await session('session.history.close(); session.deleted.close(); session.questions.cancelAll();');
});

describe('deleting to the trash and Recently deleted', () => {
  it('moves a deleted note to the desktop trash, lists it in Recently deleted and restores its exact bytes', async () => {
    await row('Doomed').moveTo();
    await row('Doomed').$('button[title="Delete"]').click();
    await answerQuestion('Move “Doomed.md” to the trash?', 'Move to Trash');
    await waitFor(() => !existsSync(file('Doomed.md')), { what: 'the note to leave the vault' });
    expect(readFileSync(join(trash, 'files/Doomed.md')).equals(DOOMED)).toBe(true);
    expect(readFileSync(join(trash, 'info/Doomed.md.trashinfo'), 'utf8')).toContain('[Trash Info]');

    await runFromPalette('Recently deleted');
    const entry = dialog().$('.deleted-row[data-path="Doomed.md"]');
    await entry.waitForDisplayed({ timeout: WAIT_MS });
    expect(await entry.$('.deleted-name').getProperty('textContent')).toBe('Doomed.md');
    await app.screenshot('history-recently-deleted');
    await entry.$('button*=Restore').click();
    await waitFor(() => existsSync(file('Doomed.md')), { what: 'the note back in the vault' });
    expect(readFileSync(file('Doomed.md')).equals(DOOMED)).toBe(true);
    await dialog().waitForExist({ reverse: true, timeout: WAIT_MS });
    await row('Doomed').waitForDisplayed({ timeout: WAIT_MS });
    await waitFor(() => session<string>('return session.editor.get().activePath;').then((p) => p === 'Doomed.md'), { what: 'the restored note open' });
  });

  it('asks for another name when something took the place, and leaves that file alone', async () => {
    await row('Taken').moveTo();
    await row('Taken').$('button[title="Delete"]').click();
    await answerQuestion('Move “Taken.md” to the trash?', 'Move to Trash');
    await waitFor(() => !existsSync(file('Taken.md')), { what: 'the note to leave the vault' });

    await runFromPalette('Recently deleted');
    const entry = dialog().$('.deleted-row[data-path="Taken.md"]');
    await entry.waitForDisplayed({ timeout: WAIT_MS });
    // Meanwhile another program puts a new file at the same path.
    writeFileSync(file('Taken.md'), 'the second Taken');
    await entry.$('button*=Restore').click();
    const name = dialog().$('#restore-name');
    await name.waitForDisplayed({ timeout: WAIT_MS });
    expect(await name.getValue()).toBe('Taken (restored).md');
    await app.browser.keys('Enter');
    await waitFor(() => existsSync(file('Taken (restored).md')), { what: 'the restored copy' });
    expect(disk('Taken (restored).md')).toBe('the first Taken');
    expect(disk('Taken.md')).toBe('the second Taken');
  });

  it('restores a deleted folder as one entry, every file at its place, and tells how many', async () => {
    await row('box').moveTo();
    await row('box').$('button[aria-label="Delete folder"]').click();
    await answerQuestion('Move “box” to the trash?', 'Move to Trash');
    await waitFor(() => !existsSync(file('box')), { what: 'the folder to leave the vault' });
    expect(readFileSync(join(trash, 'files/box/inner/two.md'), 'utf8')).toBe('two');

    // Right-click on the tree's empty area offers Recently deleted too.
    await app.browser.$('[role="tree"]').click({ button: 'right', x: 0, y: 200 });
    await app.browser.$('[role="menuitem"]=Recently deleted').click();
    const entry = dialog().$('.deleted-row[data-path="box"]');
    await entry.waitForDisplayed({ timeout: WAIT_MS });
    expect(await entry.$('.deleted-meta').getText()).toContain('2 files');
    mkdirSync(file('box'));
    writeFileSync(file('box/one.md'), 'a newer one');
    await entry.$('button*=Restore').click();
    await waitFor(() => session<string | null>('return session.notices.get().notice;').then((n) => n === 'Restored 2 files to “box”.'), {
      what: 'the notice',
    });
    expect(disk('box/inner/two.md')).toBe('two');
    expect(disk('box/one (restored).md')).toBe('one');
    expect(disk('box/one.md')).toBe('a newer one');
  });
});

describe("a note's local history", () => {
  it('lists two saves, compares the older with the note, restores it, and Ctrl+Z takes the restore back', async () => {
    await openInEditor('Trip.md');
    await typeAndSave('tarp', 'Trip.md');
    await typeAndSave('pegs', 'Trip.md');
    const beforeRestore = disk('Trip.md');

    await app.browser.$('.note-header button[aria-label="Local history"]').click();
    await dialog().waitForDisplayed({ timeout: WAIT_MS });
    const items = () => dialog().$$('[role="option"] .history-origin');
    await waitFor(async () => (await items().length) === 2, { what: 'two versions listed' });
    expect(await items().map((item) => item.getText())).toEqual(['Before a save', 'Before a save']);
    await dialog().$$('[role="option"]')[1].click();
    await dialog().$('[data-testid="diff-view"] .monaco-diff-editor').waitForDisplayed({ timeout: WAIT_MS });
    await waitFor(async () => (await dialog().$('[data-testid="diff-view"]').getText()).includes('pack the tent'), { what: 'the comparison drawn' });
    await app.screenshot('history-local-history');

    await dialog().$('button*=Restore').click();
    await dialog().waitForExist({ reverse: true, timeout: WAIT_MS });
    await waitFor(() => disk('Trip.md') === TRIP, { what: 'the old text on disk' });
    const [newest] = await versions('Trip.md');
    expect(newest.origin).toBe('restore');
    expect((await app.invoke('history_text', { id: newest.id })).value).toBe(beforeRestore);

    // The editor has the keyboard back, and the restore is one undoable edit.
    await waitFor(() => app.inPage<boolean>('return Boolean(document.activeElement?.closest("[data-testid=editor]"));'), { what: 'the editor focused' });
    await app.browser.keys(['Control', 'z']);
    await waitFor(() => session<string>('return session.documents.textOf("Trip.md");').then((t) => t === beforeRestore), { what: 'the undo' });
  });

  it('opens from the tab\'s menu, says when there is nothing yet, and Escape closes it giving the focus back', async () => {
    writeFileSync(file('Fresh.md'), 'new');
    await row('Fresh').waitForDisplayed({ timeout: WAIT_MS });
    await openInEditor('Fresh.md');
    await waitFor(() => app.inPage<boolean>('return Boolean(document.activeElement?.closest("[data-testid=editor]"));'), { what: 'the editor focused' });
    await app.browser.$('[role="tab"]*=Fresh.md').click({ button: 'right' });
    await app.browser.$('[role="menuitem"]=Local history').click();
    await dialog().$('p=No earlier versions of this note yet.').waitForDisplayed({ timeout: WAIT_MS });
    await app.browser.keys('Escape');
    await dialog().waitForExist({ reverse: true, timeout: WAIT_MS });
    await waitFor(() => app.inPage<boolean>('return Boolean(document.activeElement?.closest("[data-testid=editor]"));'), { what: 'the editor focused again' });
  });

  it('keeps the text an approved AI edit replaced as "Before an AI edit"', async () => {
    const before = disk('Trip.md');
    await session('await session.proposals.preview("k1", "Trip.md", "# Trip\\n\\nthe AI plan\\n");');
    await app.browser.$('.preview-banner').waitForDisplayed({ timeout: WAIT_MS });
    await app.browser.$('.preview-banner').$('button*=Approve').click();
    await app.browser.$('.preview-banner').waitForExist({ reverse: true, timeout: WAIT_MS });
    expect(disk('Trip.md')).toBe('# Trip\n\nthe AI plan\n');
    const [newest] = await versions('Trip.md');
    expect(newest.origin).toBe('ai-edit');
    expect((await app.invoke('history_text', { id: newest.id })).value).toBe(before);

    await runFromPalette('Local history');
    await waitFor(async () => (await dialog().$$('[role="option"] .history-origin')[0].getText()) === 'Before an AI edit', { what: 'the AI version listed' });
    await app.browser.keys('Escape');
    await dialog().waitForExist({ reverse: true, timeout: WAIT_MS });
  });
});

describe('Settings → General', () => {
  it('deletes for good when asked to, shows the history size and clears it', async () => {
    await session('session.editor.setMainView("settings");');
    await app.browser.$('button.settings-nav-item=General').click();
    const size = app.browser.$('[data-testid="history-size"]');
    await waitFor(async () => /^Local history uses [\d.]+ (bytes|kB|MB) on this computer\.$/.test(await size.getText()), { what: 'the size' });

    await app.browser.$('[role="switch"][aria-label="Delete permanently instead of using the trash"]').click();
    expect(await session<string>('return localStorage.getItem("quorvane.deletePermanently");')).toBe('1');
    await row('Fresh').moveTo();
    await row('Fresh').$('button[title="Delete"]').click();
    await answerQuestion('Delete note “Fresh.md”? This cannot be undone.', 'Delete');
    await waitFor(() => !existsSync(file('Fresh.md')), { what: 'the note deleted' });
    expect(existsSync(join(trash, 'files/Fresh.md'))).toBe(false);

    await app.browser.$('button=Clear Local History…').click();
    await answerQuestion('Clear the local history of this vault? Earlier versions and deleted notes kept here can no longer be restored.', 'Clear History');
    await waitFor(async () => (await versions('Trip.md')).length === 0, { what: 'the history cleared' });
    expect((await app.invoke('history_deleted')).value).toEqual([]);
    await waitFor(async () => /^Local history uses [\d.]+ (bytes|kB|MB) on this computer\.$/.test(await size.getText()), { what: 'the new size' });
    expect(disk('Trip.md')).toBe('# Trip\n\nthe AI plan\n');
  });
});
