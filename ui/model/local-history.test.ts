// @vitest-environment jsdom
// The trash, the local history and Recently deleted on the page's services,
// over the in-memory vault that keeps history as the core does.
import { describe, expect, it } from 'vitest';
import type { DocumentEvent } from './documents';
import { startedSession } from './testing/started-session';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

async function setup(files: Record<string, string>) {
  localStorage.clear();
  const started = await startedSession(files);
  const { session, vault } = started;
  const asked = () => session.questions.get().current;
  /** Answers the question shown, after checking its words and buttons. */
  const answer = async (yes: boolean) => {
    session.questions.answer(yes);
    await settle();
    await settle();
  };
  const origins = (path: string) => vault.kept.filter((v) => v.path === path).map((v) => [v.origin, v.text]);
  return { ...started, asked, answer, origins, disk: (path: string) => vault.disk.get(path) };
}

describe('deleting with the trash', () => {
  it.each([
    ['note', 'a.md', 'file' as const, ['a.md']],
    ['folder', 'f', 'folder' as const, ['f/x.md', 'f/y.md']],
  ])('asks to move a %s to the trash and moves it there, nothing else', async (_what, path, kind, moved) => {
    const t = await setup({ 'a.md': 'A', 'f/x.md': 'X', 'f/y.md': 'Y', 'keep.md': 'K' });
    const deleting = t.session.operations.requestDelete(path, kind);
    expect(t.asked()).toMatchObject({ message: `Move “${path}” to the trash?`, confirmLabel: 'Move to Trash' });
    expect(t.asked()?.danger).toBeFalsy();
    t.session.questions.answer(true);
    expect(await deleting).toBe(true);
    expect([...t.vault.trash.keys()].sort()).toEqual(moved);
    for (const p of moved) expect(t.disk(p)).toBeUndefined();
    expect(t.disk('keep.md')).toBe('K');
  });

  it('changes nothing when the question is cancelled', async () => {
    const t = await setup({ 'a.md': 'A' });
    const deleting = t.session.operations.requestDelete('a.md', 'file');
    t.session.questions.answer(false);
    expect(await deleting).toBe(false);
    expect(t.disk('a.md')).toBe('A');
    expect(t.vault.trash.size).toBe(0);
  });

  it('asks again on a drive with no trash, and deletes for good only when told so', async () => {
    const t = await setup({ 'a.md': 'A' });
    t.vault.hasTrash = false;
    await t.session.editor.openFile('a.md', true);

    // Cancelled the second time: the note stays, open and on disk.
    let deleting = t.session.operations.requestDelete('a.md', 'file');
    t.session.questions.answer(true);
    await settle();
    expect(t.asked()).toMatchObject({
      message: '“a.md” cannot be moved to the trash: its drive has no trash. Delete it permanently?',
      confirmLabel: 'Delete Permanently',
      danger: true,
    });
    expect(t.disk('a.md')).toBe('A');
    t.session.questions.answer(false);
    expect(await deleting).toBe(false);
    expect(t.disk('a.md')).toBe('A');
    expect(t.session.editor.get().tabs).toEqual(['a.md']);

    deleting = t.session.operations.requestDelete('a.md', 'file');
    t.session.questions.answer(true);
    await settle();
    t.session.questions.answer(true);
    expect(await deleting).toBe(true);
    expect(t.disk('a.md')).toBeUndefined();
    expect(t.vault.trash.size).toBe(0);
    expect(t.session.editor.get().tabs).toEqual([]);
  });

  it('asks about deleting for good in a browser, which has no trash', async () => {
    const t = await setup({ 'a.md': 'A' });
    t.vault.isDesktop = () => false;
    const deleting = t.session.operations.requestDelete('a.md', 'file');
    expect(t.asked()).toMatchObject({ message: 'Delete note “a.md”? This cannot be undone.', confirmLabel: 'Delete' });
    t.session.questions.answer(true);
    expect(await deleting).toBe(true);
    expect(t.vault.trash.size).toBe(0);
  });

  it.each([
    ['file' as const, 'a.md', 'Delete note “a.md”? This cannot be undone.'],
    ['folder' as const, 'f', 'Delete folder “f” and everything inside it? Notes, folders, and files in it will be permanently removed.'],
  ])('with "Delete permanently" on, a %s is asked about as before and deleted for good', async (kind, path, question) => {
    const t = await setup({ 'a.md': 'A', 'f/x.md': 'X' });
    t.session.preferences.setDeletePermanently(true);
    expect(localStorage.getItem('quorvane.deletePermanently')).toBe('1');
    const deleting = t.session.operations.requestDelete(path, kind);
    expect(t.asked()).toMatchObject({ message: question, confirmLabel: 'Delete', danger: true });
    t.session.questions.answer(true);
    expect(await deleting).toBe(true);
    expect(await t.vault.listFiles()).toEqual(kind === 'file' ? ['f/x.md'] : ['a.md']);
    expect(t.vault.trash.size).toBe(0);
  });
});

describe("a note's local history", () => {
  async function withVersions() {
    const t = await setup({ 'a.md': 'first' });
    await t.session.editor.openFile('a.md', true);
    for (const text of ['second', 'third']) {
      t.session.editor.liveEdit('a.md', text);
      await t.session.editor.saveActive();
    }
    return t;
  }

  it('lists versions newest first, compares one with the current text, and restores it as an undoable edit', async () => {
    const t = await withVersions();
    const { history } = t.session;
    await history.show('a.md');
    expect(history.get().versions?.map((v) => [v.origin, v.size])).toEqual([
      ['typed', 'second'.length],
      ['typed', 'first'.length],
    ]);
    const oldest = history.get().versions![1];
    await history.select(oldest.id);
    expect(history.get().comparison).toEqual({ id: oldest.id, before: 'first', current: 'third' });

    const heard: DocumentEvent[] = [];
    t.session.documents.subscribe('a.md', (event) => heard.push(event));
    expect(await history.restore()).toBe(true);
    expect(t.disk('a.md')).toBe('first');
    // The open editor hears a program edit (which it applies with an undo stop), not a reload.
    expect(heard).toContainEqual({ kind: 'text', origin: 'program', text: 'first' });
    expect(t.origins('a.md').at(-1)).toEqual(['restore', 'third']);
    expect(history.get().path).toBeNull();
    expect(t.session.notices.get().notice).toMatch(/^Restored “a\.md” to its version from /);
    expect(t.session.documents.stateOf('a.md')).toBe('clean');
  });

  it('says so when a note has no earlier versions, and shows a failure in words', async () => {
    const t = await setup({ 'new.md': 'x' });
    await t.session.history.show('new.md');
    expect(t.session.history.get()).toMatchObject({ path: 'new.md', versions: [], error: null });

    t.vault.historyVersions = async () => {
      throw new Error('The local history database is damaged');
    };
    await t.session.history.show('new.md');
    expect(t.session.history.get()).toMatchObject({ versions: [], error: 'The local history database is damaged' });
  });

  it('keeps the view open with the reason when the restore cannot be saved', async () => {
    const t = await withVersions();
    await t.session.history.show('a.md');
    await t.session.history.select(t.session.history.get().versions![0].id);
    t.vault.failWrites.add('a.md');
    expect(await t.session.history.restore()).toBe(false);
    expect(t.session.history.get()).toMatchObject({ path: 'a.md', restoring: false, error: 'Could not restore a.md: No space left on device (os error 28)' });
    expect(t.disk('a.md')).toBe('third');
  });
});

describe('Recently deleted', () => {
  async function afterDeletes() {
    const t = await setup({ 'gone.md': 'gone text', 'old/a.md': 'A', 'old/sub/b.md': 'B', 'stay.md': 'S' });
    let clock = 1000;
    t.vault.clock = () => clock;
    await t.session.operations.deleteItem('old');
    clock = 2000;
    await t.session.operations.deleteItem('gone.md');
    await t.session.deleted.show();
    return t;
  }

  it('lists a folder delete as one entry and a file on its own, newest first', async () => {
    const t = await afterDeletes();
    expect(t.session.deleted.get().entries?.map((e) => [e.kind, e.path, e.time])).toEqual([
      ['file', 'gone.md', 2000],
      ['folder', 'old', 1000],
    ]);
  });

  it('puts a file back at its path, opens it and leaves the list', async () => {
    const t = await afterDeletes();
    const [file] = t.session.deleted.get().entries!;
    await t.session.deleted.restore(file);
    expect(t.disk('gone.md')).toBe('gone text');
    expect(t.session.editor.get()).toMatchObject({ activePath: 'gone.md', tabs: ['gone.md'] });
    expect(t.session.tree.get().allFiles).toContain('gone.md');
    expect(t.session.deleted.get().open).toBe(false);
    expect((await t.vault.historyDeleted()).map((d) => d.path).sort()).toEqual(['old/a.md', 'old/sub/b.md']);
  });

  it('asks for another name when the place is taken, never writing over it', async () => {
    const t = await afterDeletes();
    await t.vault.createFile('gone.md', 'a new note');
    const [file] = t.session.deleted.get().entries!;
    await t.session.deleted.restore(file);
    expect(t.disk('gone.md')).toBe('a new note');
    expect(t.session.deleted.get().naming).toMatchObject({ suggested: 'gone (restored).md', error: null });

    await t.session.deleted.restoreAs('bad|name.md');
    expect(t.session.deleted.get().naming?.error).toBe('A name cannot contain “]” or “|”: wiki links to it would break.');
    await t.session.deleted.restoreAs('gone.md');
    expect(t.session.deleted.get().naming?.error).toBe('“gone.md” is taken too: choose another name.');
    await t.session.deleted.restoreAs('gone (restored).md');
    expect(t.disk('gone (restored).md')).toBe('gone text');
    expect(t.disk('gone.md')).toBe('a new note');
    expect(t.session.editor.get().activePath).toBe('gone (restored).md');
  });

  it('restores every file of a folder, giving a taken place\'s file the "(restored)" name, and tells how many', async () => {
    const t = await afterDeletes();
    await t.vault.createFile('old/a.md', 'newer A');
    const folder = t.session.deleted.get().entries![1];
    await t.session.deleted.restore(folder);
    expect(t.disk('old/a.md')).toBe('newer A');
    expect(t.disk('old/a (restored).md')).toBe('A');
    expect(t.disk('old/sub/b.md')).toBe('B');
    expect(t.session.notices.get().notice).toBe('Restored 2 files to “old”.');
    expect(t.session.tree.get().allFiles).toEqual(expect.arrayContaining(['old/a (restored).md', 'old/sub/b.md']));
    expect(t.session.deleted.get().open).toBe(false);
  });

  it('tells in words what could not be restored', async () => {
    const t = await afterDeletes();
    t.vault.failWrites.add('gone.md');
    await t.session.deleted.restore(t.session.deleted.get().entries![0]);
    expect(t.session.deleted.get()).toMatchObject({ open: true, busy: false, error: 'Could not restore “gone.md”: No space left on device (os error 28)' });
  });
});

describe('the size of the history and clearing it', () => {
  it('measures, asks before clearing, and measures again', async () => {
    const t = await setup({ 'a.md': 'one' });
    await t.vault.writeFile('a.md', 'two');
    const storage = t.session.historyStorage;
    await storage.measure();
    expect(storage.get().bytes).toBe(3);

    let clearing = storage.clear();
    expect(t.asked()).toMatchObject({
      message: 'Clear the local history of this vault? Earlier versions and deleted notes kept here can no longer be restored.',
      confirmLabel: 'Clear History',
      danger: true,
    });
    t.session.questions.answer(false);
    expect(await clearing).toBe(false);
    expect(t.vault.kept).toHaveLength(1);

    clearing = storage.clear();
    t.session.questions.answer(true);
    expect(await clearing).toBe(true);
    expect(t.vault.kept).toHaveLength(0);
    expect(storage.get()).toMatchObject({ bytes: 0, error: null, clearing: false });
    expect(t.disk('a.md')).toBe('two');
  });
});
