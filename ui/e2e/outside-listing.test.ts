// Another program creates, deletes and renames files and folders while the
// window is open: after each step the tree and the file list equal the disk,
// and each change reached the page as a difference from the listing it held,
// never as the whole listing again.
import { mkdirSync, mkdtempSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, expect, it } from 'vitest';
import { filesOnDisk, launchApp, removeQuietly, setUpWorkspace, waitFor, type RunningApp } from './harness';

const home = mkdtempSync(join(tmpdir(), 'quorvane-e2e-listing-'));
const vault = join(home, 'Quorvane');
const elsewhere = mkdtempSync(join(tmpdir(), 'quorvane-e2e-elsewhere-'));
let app: RunningApp;

const file = (rel: string) => join(vault, rel);
const write = (rel: string, text = 'by another program') => {
  mkdirSync(join(file(rel), '..'), { recursive: true });
  writeFileSync(file(rel), text);
};


/** The page's tree and file list beside the core's fresh listing of the disk and the files node sees there. */
async function agreesWithDisk(): Promise<boolean> {
  const page = await app.inPage<{ tree: string; files: string[] }>(`
    const shape = (nodes) => nodes.map((n) => [n.type, n.path, n.children ? shape(n.children) : null]);
    const { tree, allFiles } = window.__QUORVANE_APP__.tree.get();
    return { tree: JSON.stringify(shape(tree)), files: [...allFiles].sort() };
  `);
  const listed = await app.inPage<string>(`
    const shape = (nodes) => nodes.map((n) => [n.type, n.path, n.children ? shape(n.children) : null]);
    return JSON.stringify(shape(await client.listTree()));
  `);
  return page.tree === listed && JSON.stringify(page.files) === JSON.stringify(filesOnDisk(vault));
}

beforeAll(async () => {
  for (const rel of ['a.md', 'notes/one.md', 'notes/two.md', 'notes/deep/three.md', 'doomed/x.md', 'doomed/y/z.md', 'same name']) write(rel);
  mkdirSync(join(elsewhere, 'brought/inner'), { recursive: true });
  writeFileSync(join(elsewhere, 'brought/b.md'), 'b');
  writeFileSync(join(elsewhere, 'brought/inner/c.md'), 'c');
  app = await launchApp({ home });
  await setUpWorkspace(app, vault, 'Listing');
  await app.browser.$('[role="tree"]').waitForDisplayed();
  await waitFor(agreesWithDisk, { what: 'the first listing' });
  // Every listing answer from here on: whole, or a difference.
  await app.inPage(`
    const client = window.__QUORVANE_APP__.client;
    const list = client.listTreeIfChanged.bind(client);
    window.__listings = [];
    client.listTreeIfChanged = async (since, difference) => {
      const answer = await list(since, difference);
      window.__listings.push(answer.difference ? 'difference' : answer.entries === null ? 'same' : 'whole');
      return answer;
    };
  `);
});

afterAll(async () => {
  await app?.stop();
  removeQuietly(home);
  removeQuietly(elsewhere);
});

afterEach(async (context) => {
  if (context.task.result?.state === 'fail') await app.screenshot(`outside-listing-${context.task.name}`);
});

it('follows every outside create, delete and rename of files and folders through differences', async () => {
  const steps: [string, () => void][] = [
    ['a new note at the top', () => write('new note.md')],
    ['a new folder with notes in it', () => (write('projects/2026/plan.md'), write('projects/readme.md'))],
    ['a note renamed', () => renameSync(file('a.md'), file('renamed.md'))],
    ['a folder renamed', () => renameSync(file('projects'), file('archive'))],
    ['a folder moved into another', () => renameSync(file('archive'), file('notes/archive'))],
    ['a note deleted', () => rmSync(file('notes/two.md'))],
    ['a folder deleted with all in it', () => rmSync(file('doomed'), { recursive: true })],
    ['a folder moved in from outside the vault', () => renameSync(join(elsewhere, 'brought'), file('notes/brought'))],
    ['a name of accents and signs', () => write('notes/Café & co (1).md')],
    [
      'a file replaced by a folder of its name',
      () => {
        rmSync(file('same name'));
        write('same name/inside.md');
      },
    ],
    ['a folder moved out of the vault', () => renameSync(file('notes/deep'), join(elsewhere, 'deep'))],
  ];
  for (const [what, step] of steps) {
    step();
    await waitFor(agreesWithDisk, { what: `the window to equal the disk after ${what}` });
  }
  // The rows show what came: the renamed note and the folder that replaced a file.
  const rows = await app.inPage<string[]>('return [...document.querySelectorAll(\'[role="treeitem"]\')].map((r) => r.textContent.trim());');
  expect(rows).toEqual(expect.arrayContaining(['renamed.md', 'same name', 'new note.md']));
  expect(rows).not.toContain('a.md');
  const listings = await app.inPage<string[]>('return window.__listings;');
  expect(listings).toContain('difference');
  expect(listings).not.toContain('whole');
});
