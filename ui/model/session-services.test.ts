// @vitest-environment jsdom
import { Failure, failureKind } from '../base/failure';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { WorkspaceService } from '../store/workspace-service';
import type { Workspace } from '../store/workspaces';
import { createSessionServices } from './session-services';
import { sessionSnapshot } from './testing/session-snapshot';
import { MemoryVault } from './testing/memory-vault';

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function workspace(id: string, vaultPath: string, session: Partial<Workspace['session']> = {}): Workspace {
  return {
    id,
    name: id,
    vaultPath,
    session: { tabs: [], activePath: null, previewPath: null, ...session },
    createdAt: 1,
    updatedAt: 1,
  };
}

function setup(files: Record<string, string>, session: Partial<Workspace['session']> = {}) {
  localStorage.clear();
  const vault = new MemoryVault(files);
  const workspaces = new WorkspaceService();
  workspaces.start();
  workspaces.completeSetup(workspace('one', '/vault', session));
  const alerts: string[] = [];
  const copied: string[] = [];
  const session_ = createSessionServices({
    client: vault,
    workspaces,
    alert: (m) => alerts.push(m),
    copyText: async (t) => void copied.push(t),
    sessionSaveDelayMs: 400,
  });
  const docs = session_.documents;
  return {
    vault,
    workspaces,
    session: session_,
    alerts,
    copied,
    state: () => sessionSnapshot(session_),
    text: (path: string) => docs.textOf(path),
    loaded: () => docs.paths().sort(),
    unsaved: () => docs.unsavedPaths().sort(),
  };
}

afterEach(() => vi.useRealTimers());

describe('opening files into tabs', () => {
  it('keeps one preview for single clicks and pins on double-click or typing', async () => {
    const { session, state, unsaved } = setup({ 'a.md': 'A', 'b.md': 'B', 'c.md': 'C' });
    for (const p of ['a.md', 'b.md', 'c.md']) await session.editor.openFile(p);
    expect(state()).toMatchObject({ tabs: [], previewPath: 'c.md', activePath: 'c.md' });
    await session.editor.openFile('b.md', true);
    expect(state()).toMatchObject({ tabs: ['b.md'], previewPath: null, activePath: 'b.md' });
    await session.editor.openFile('a.md');
    session.editor.liveEdit('a.md', 'A!');
    expect(state()).toMatchObject({ tabs: ['b.md', 'a.md'], previewPath: null });
    expect(unsaved()).toEqual(['a.md']);
    await session.editor.openFile('c.md');
    await session.editor.openFile('b.md');  // a pinned tab: the preview goes
    expect(state()).toMatchObject({ tabs: ['b.md', 'a.md'], previewPath: null, activePath: 'b.md' });
  });

  it('drops a read that lost the race to a later open', async () => {
    const { vault, session, state, loaded } = setup({ 'slow.md': 'slow', 'fast.md': 'fast' });
    const release = vault.hold('slow.md');
    const slow = session.editor.openFile('slow.md');
    await session.editor.openFile('fast.md');
    release();
    await slow;
    expect(state().activePath).toBe('fast.md');
    expect(loaded()).toEqual(['fast.md']);
  });

  it('reads neither images nor external files, and reports failed reads', async () => {
    const { vault, session, state, loaded } = setup({ 'p.png': 'x', 'doc.pdf': 'x' });
    await session.editor.openFile('p.png');
    await session.editor.openFile('doc.pdf');
    expect(vault.reads).toEqual([]);
    expect(loaded()).toEqual([]);
    await session.editor.openFile('gone.md');
    expect(state()).toMatchObject({
      openError: 'No such file or directory (os error 2)',
      notice: 'No such file or directory (os error 2)',
    });
  });
});

describe('closing tabs', () => {
  const five = { 'a.md': 'a', 'b.md': 'b', 'c.md': 'c', 'd.md': 'd', 'e.md': 'e' };
  it.each([
    // tabs open, active, closed, next active
    [['a.md', 'b.md', 'c.md', 'd.md', 'e.md'], 'c.md', 'c.md', 'd.md'],
    [['a.md', 'b.md', 'c.md', 'd.md', 'e.md'], 'e.md', 'e.md', 'd.md'],
    [['a.md', 'b.md'], 'a.md', 'b.md', 'a.md'],
    [['a.md'], 'a.md', 'a.md', null],
  ])('closing in %j (active %s) the tab %s activates %j', async (tabs, active, closed, next) => {
    const { session, state } = setup(five, { tabs, activePath: active });
    await session.workspace.start();
    session.editor.closeTab(closed);
    expect(state().activePath).toBe(next);
    expect(state().tabs).toEqual(tabs.filter((t) => t !== closed));
  });

  it('keeps an inactive preview when the only pinned tab closes, and loads a neighbour never read', async () => {
    const { session, state, loaded, text } = setup(five, { tabs: ['a.md', 'b.md'], activePath: 'a.md' });
    await session.workspace.start();
    expect(loaded()).toEqual(['a.md']);
    session.editor.closeTab('a.md');
    await flush();
    expect(text('b.md')).toBe('b');
    expect(loaded()).toEqual(['b.md']);
    await session.editor.openFile('c.md');
    await session.editor.openFile('b.md');
    await session.editor.openFile('d.md');
    session.editor.closeTab('b.md');
    expect(state()).toMatchObject({ tabs: [], previewPath: 'd.md', activePath: 'd.md' });
  });

  it('asks before closing a file with unsaved edits; nothing is written while it asks or after "Close without saving"', async () => {
    vi.useFakeTimers();
    const { vault, session, state, unsaved } = setup(five, { tabs: ['a.md'], activePath: 'a.md' });
    await session.workspace.start();
    session.editor.liveEdit('a.md', 'changed');
    session.editor.requestCloseTab('a.md');
    expect(state().closeRequest).toBe('a.md');
    await vi.advanceTimersByTimeAsync(3000);
    expect(vault.disk.get('a.md')).toBe('a');
    session.questions.answer(false);
    expect(state().tabs).toEqual(['a.md']);
    await vi.advanceTimersByTimeAsync(1500);  // saving resumes once the question is gone
    expect(vault.disk.get('a.md')).toBe('changed');
    session.editor.liveEdit('a.md', 'changed again');
    session.editor.requestCloseTab('a.md');
    await vi.advanceTimersByTimeAsync(2000);
    session.questions.answer(true);
    await vi.advanceTimersByTimeAsync(3000);
    expect(state()).toMatchObject({ tabs: [], activePath: null, closeRequest: null });
    expect(unsaved()).toEqual([]);
    expect(vault.disk.get('a.md')).toBe('changed');
  });
});

describe('outside changes', () => {
  it('replaces clean texts in place, asks about dirty ones, and ignores changes elsewhere', async () => {
    const { vault, session, text } = setup(
      { 'clean.md': 'old', 'dirty.md': 'old', 'other.md': 'o' },
      { tabs: ['clean.md', 'dirty.md'], activePath: 'clean.md' },
    );
    await session.workspace.start();
    await session.editor.openFile('dirty.md');
    session.editor.liveEdit('dirty.md', 'mine');
    await session.editor.openFile('clean.md');
    const heard: unknown[] = [];
    session.documents.subscribe('clean.md', (event) => heard.push(event));
    vault.disk.set('other.md', 'changed');
    await session.watch.refreshFromDisk();
    expect(session.documents.conflicts()).toEqual([]);  // another file changed: no question
    vault.disk.set('clean.md', 'new outside');
    vault.disk.set('dirty.md', 'theirs');
    await session.watch.refreshFromDisk();
    expect(text('clean.md')).toBe('new outside');
    // The open editor takes it as an edit from outside, in place.
    expect(heard).toContainEqual({ kind: 'text', origin: 'disk', text: 'new outside' });
    expect(session.documents.conflicts()).toEqual(['dirty.md']);
    session.editor.resolveConflict('dirty.md', false);
    await flush();
    expect(vault.disk.get('dirty.md')).toBe('mine');
    vault.disk.set('dirty.md', 'theirs again');
    session.editor.liveEdit('dirty.md', 'mine again');
    await session.watch.refreshFromDisk();
    session.editor.resolveConflict('dirty.md', true);
    expect(text('dirty.md')).toBe('theirs again');
    expect(session.editor.isUnsaved('dirty.md')).toBe(false);
  });

  it('reads again only the open files whose disk stamp moved, and reads all when there are no stamps', async () => {
    const { vault, session, text } = setup({ 'a.md': 'A', 'b.md': 'B' }, { tabs: ['a.md', 'b.md'], activePath: 'a.md' });
    await session.workspace.start();
    await session.editor.openFile('b.md');
    await session.watch.refreshFromDisk();  // the first pass learns the stamps
    vault.reads = [];
    vault.disk.set('b.md', 'B changed');
    await session.watch.refreshFromDisk();
    expect(vault.reads).toEqual(['b.md']);
    expect(text('b.md')).toBe('B changed');
    expect(vault.stats.at(-1)).toEqual(['a.md', 'b.md']);
    vault.statFiles = async () => {
      throw new Error('unknown command');
    };
    vault.reads = [];
    await session.watch.refreshFromDisk();
    expect(vault.reads.sort()).toEqual(['a.md', 'b.md']);
  });

  it.each([
    // The number the core hit, beside the system's setting it shares with every other program.
    [{ limit: 7301, setting: 8192 }, ' (it could watch 7,301 of them)', ' (now 8,192, shared by all your programs)', 524288],
    [{ limit: 600000, setting: 1048576 }, ' (it could watch 600,000 of them)', ' (now 1,048,576, shared by all your programs)', 2097152],
    [{ limit: 40, setting: null }, ' (it could watch 40 of them)', '', 524288],
  ])('says once on the notice line when the vault has more folders than can be watched: %j', (limit, watched, now, raised) => {
    const { vault, session, state } = setup({});
    const stop = session.watch.watch();
    for (const listener of vault.limitListeners) listener(limit);
    expect(state().notice).toBe(
      `This vault has more folders than the system lets Quorvane watch${watched}; changes in the others are picked up every few seconds. ` +
        `To watch them all, raise the limit${now}: sudo sysctl fs.inotify.max_user_watches=${raised}`,
    );
    stop();
    expect(vault.limitListeners.size).toBe(0);
  });

  it('keeps the tree as it is when the listing did not change, and takes a changed one', async () => {
    const { vault, session, state } = setup({ 'a.md': 'A' });
    await session.workspace.start();
    const tree = state().tree;
    await session.watch.refreshFromDisk();
    expect(state().tree).toBe(tree);
    vault.disk.set('b.md', 'B');
    await session.watch.refreshFromDisk();
    expect(state().allFiles).toEqual(['a.md', 'b.md']);
    expect(state().tree[0]).toBe(tree[0]);  // the unchanged item is the same object
    // A listing in parts reads as a whole.
    vault.partLines = 2;
    for (const name of ['c.md', 'd/e.md', 'd/f.md']) vault.disk.set(name, '');
    await session.watch.refreshFromDisk();
    expect(state().allFiles).toEqual(['a.md', 'b.md', 'c.md', 'd/e.md', 'd/f.md']);
  });

  it('runs one refresh at a time, and one more for changes during it', async () => {
    const { vault, session } = setup({ 'a.md': 'A' }, { tabs: ['a.md'], activePath: 'a.md' });
    await session.workspace.start();
    const before = vault.stats.length;
    const first = session.watch.refreshFromDisk();
    const second = session.watch.refreshFromDisk();
    const third = session.watch.refreshFromDisk();
    await Promise.all([first, second, third]);
    expect(vault.stats.length - before).toBe(2);
  });

  it('keeps the tab and text of a file deleted outside, and makes it again only when asked to save it', async () => {
    const { vault, session, state } = setup({ 'n.md': 'text' }, { tabs: ['n.md'], activePath: 'n.md' });
    await session.workspace.start();
    vault.disk.delete('n.md');
    await session.watch.refreshFromDisk();
    expect(state().tabs).toEqual(['n.md']);
    expect(session.documents.stateOf('n.md')).toBe('gone');
    session.editor.liveEdit('n.md', 'text, more');
    // The save action asks first; cancelling writes nothing.
    let saved = session.editor.save('n.md');
    expect(session.questions.get().current).toMatchObject({
      message: '\u201cn.md\u201d is no longer on disk. Save it again as \u201cn.md\u201d?',
      confirmLabel: 'Save',
    });
    session.questions.answer(false);
    await saved;
    expect(vault.disk.has('n.md')).toBe(false);
    expect(session.documents.stateOf('n.md')).toBe('gone');
    saved = session.editor.save('n.md');
    session.questions.answer(true);
    await saved;
    expect(vault.disk.get('n.md')).toBe('text, more');
    expect(session.documents.stateOf('n.md')).toBe('clean');
  });
});

describe('notes another program moved', () => {
  beforeEach(() => vi.useFakeTimers());

  it('an open note moved into a folder keeps its tab, place and words, and is saved at its new path only', async () => {
    const { vault, session, state, workspaces } = setup(
      { 'a.md': 'A', 'b.md': 'B', 'c.md': 'C' },
      { tabs: ['b.md', 'a.md', 'c.md'], activePath: 'a.md' },
    );
    await session.workspace.start();
    session.watch.watch();
    session.editor.liveEdit('a.md', 'A typed');
    const id = session.documents.idOf('a.md');
    vault.moveOutside('a.md', 'sub/a.md');
    await vi.advanceTimersByTimeAsync(0);
    await session.watch.refreshFromDisk();
    expect(state()).toMatchObject({ tabs: ['b.md', 'sub/a.md', 'c.md'], activePath: 'sub/a.md' });
    expect(session.documents.idOf('sub/a.md')).toBe(id);
    expect(session.documents.textOf('sub/a.md')).toBe('A typed');
    await vi.advanceTimersByTimeAsync(1500);
    expect(vault.disk.get('sub/a.md')).toBe('A typed');
    expect(vault.disk.has('a.md')).toBe(false);
    expect(workspaces.get().workspace?.session).toEqual({ tabs: ['b.md', 'sub/a.md', 'c.md'], activePath: 'sub/a.md', previewPath: null });
  });

  it('a renamed folder takes its open notes along, loaded or not', async () => {
    const { vault, session, state } = setup(
      { 'f/a.md': 'A', 'f/g/b.md': 'B', 'fa.md': 'other' },
      { tabs: ['f/a.md', 'f/g/b.md', 'fa.md'], activePath: 'f/a.md' },
    );
    await session.workspace.start();
    session.watch.watch();
    session.editor.liveEdit('f/a.md', 'A typed');
    vault.moveOutside('f', 'h');
    await session.watch.refreshFromDisk();
    expect(state()).toMatchObject({ tabs: ['h/a.md', 'h/g/b.md', 'fa.md'], activePath: 'h/a.md' });
    await vi.advanceTimersByTimeAsync(1500);
    expect([...vault.disk].sort()).toEqual([['fa.md', 'other'], ['h/a.md', 'A typed'], ['h/g/b.md', 'B']]);
  });

  it('a rename the disk does not bear out is not followed: a note moved aside and written anew stays where it is', async () => {
    const { vault, session, state } = setup({ 'a.md': 'A' }, { tabs: ['a.md'], activePath: 'a.md' });
    await session.workspace.start();
    session.watch.watch();
    vault.moveOutside('a.md', 'a.md~', false);
    vault.disk.set('a.md', 'A, saved by another editor');
    vault.disk.delete('a.md~');
    vault.emitChange([{ from: 'a.md', to: 'a.md~' }]);
    await session.watch.refreshFromDisk();
    expect(state()).toMatchObject({ tabs: ['a.md'], activePath: 'a.md' });
    expect(session.documents.textOf('a.md')).toBe('A, saved by another editor');
    expect(session.documents.stateOf('a.md')).toBe('clean');
  });

  it('a note moved while unreported is found gone by its save, never made again, and follows once reported', async () => {
    const { vault, session, state } = setup({ 'a.md': 'A' }, { tabs: ['a.md'], activePath: 'a.md' });
    await session.workspace.start();
    session.watch.watch();
    session.editor.liveEdit('a.md', 'A typed');
    vault.moveOutside('a.md', 'b.md', false);
    await vi.advanceTimersByTimeAsync(1500);
    expect(vault.disk.has('a.md')).toBe(false);
    expect(session.documents.stateOf('a.md')).toBe('gone');
    expect(state().notice).toBe('\u201ca.md\u201d is no longer on disk: another program moved or deleted it.');
    vault.emitChange([{ from: 'a.md', to: 'b.md' }]);
    await session.watch.refreshFromDisk();
    expect(state().tabs).toEqual(['b.md']);
    await vi.advanceTimersByTimeAsync(1500);
    expect(session.documents.stateOf('b.md')).toBe('clean');
    expect([...vault.disk]).toEqual([['b.md', 'A typed']]);
  });
});

describe('outside changes kept in the history', () => {
  it('keeps the text an outside change replaced in a clean note, and the words "Reload from disk" drops', async () => {
    const { vault, session } = setup({ 'a.md': 'A', 'b.md': 'B' }, { tabs: ['a.md', 'b.md'], activePath: 'a.md' });
    await session.workspace.start();
    await session.editor.openFile('b.md');
    vault.disk.set('a.md', 'A, theirs');
    await session.watch.refreshFromDisk();
    expect(session.documents.textOf('a.md')).toBe('A, theirs');
    session.editor.liveEdit('b.md', 'B mine');
    vault.disk.set('b.md', 'B, theirs');
    await session.watch.refreshFromDisk();
    expect(session.documents.stateOf('b.md')).toBe('conflict');
    session.editor.resolveConflict('b.md', true);
    expect(vault.history).toEqual([
      { path: 'a.md', content: 'A', origin: 'outside' },
      { path: 'b.md', content: 'B mine', origin: 'outside' },
    ]);
  });

  it('a history that cannot be kept is told once and never stops the reload', async () => {
    const { vault, session, state } = setup({ 'a.md': 'A' }, { tabs: ['a.md'], activePath: 'a.md' });
    await session.workspace.start();
    vault.historyFailure = 'No space left on device (os error 28)';
    session.editor.liveEdit('a.md', 'A mine');
    vault.disk.set('a.md', 'A, theirs');
    await session.watch.refreshFromDisk();
    session.editor.resolveConflict('a.md', true);
    expect(session.documents.textOf('a.md')).toBe('A, theirs');
    await flush();
    expect(state().notice).toBe('The local history could not be kept: No space left on device (os error 28)');
    session.notices.dismiss();
    vault.disk.set('a.md', 'A, theirs again');
    await session.watch.refreshFromDisk();
    await flush();
    expect(session.documents.textOf('a.md')).toBe('A, theirs again');
    expect(state().notice).toBeNull();
  });
});

describe('vault operations', () => {
  it('creates without ever replacing: a hidden existing file is opened as it is', async () => {
    const { vault, session, state } = setup({ '.secret.md': 'keep me' });
    await session.workspace.start();
    expect(await session.operations.createFile('.secret.md')).toEqual({ ok: true });
    expect(vault.disk.get('.secret.md')).toBe('keep me');
    expect(state()).toMatchObject({ activePath: '.secret.md', tabs: ['.secret.md'] });
    expect(await session.operations.createFile('new/n.md')).toEqual({ ok: true });
    expect(vault.disk.get('new/n.md')).toBe('');
    expect(await session.operations.createFolder('dir')).toEqual({ ok: true });
    expect(vault.disk.get('dir/.gitkeep')).toBe('');
    vault.failWrites.add('bad.md');
    expect(await session.operations.createFile('bad.md')).toEqual({ ok: false, message: 'No space left on device (os error 28)' });
  });

  it('forgets everything below a deleted folder', async () => {
    const { session, state, unsaved, loaded } = setup(
      { 'f/a.md': 'a', 'f/b.md': 'b', 'keep.md': 'k' },
      { tabs: ['keep.md', 'f/a.md', 'f/b.md'], activePath: 'f/b.md' },
    );
    await session.workspace.start();
    session.editor.liveEdit('f/b.md', 'unsaved');
    await session.operations.deleteItem('f');
    expect(state()).toMatchObject({ tabs: ['keep.md'], activePath: 'keep.md' });
    expect(unsaved()).toEqual([]);
    await flush();
    expect(loaded()).toEqual(['keep.md']);
  });

  it('moves a folder with the active file and its edits, rewriting links on disk', async () => {
    const { vault, session, state, unsaved, text } = setup(
      { 'notes/Idea.md': 'idea', 'index.md': 'see [[notes/Idea]]', 'notes/links.md': 'back to [[index]]' },
      { tabs: ['index.md', 'notes/Idea.md'], activePath: 'notes/Idea.md' },
    );
    await session.workspace.start();
    await session.editor.openFile('index.md');
    await session.editor.openFile('notes/Idea.md');
    session.editor.liveEdit('notes/Idea.md', 'idea, edited');
    expect(await session.operations.moveItem('notes', 'archive/notes')).toBe(true);
    expect(vault.disk.get('index.md')).toBe('see [[Idea]]');
    expect(state()).toMatchObject({ tabs: ['index.md', 'archive/notes/Idea.md'], activePath: 'archive/notes/Idea.md' });
    expect(unsaved()).toEqual(['archive/notes/Idea.md']);
    expect(text('archive/notes/Idea.md')).toBe('idea, edited');
    // The open, clean index shows its rewritten link at once.
    expect(text('index.md')).toBe('see [[Idea]]');
    expect(session.documents.stateOf('index.md')).toBe('clean');
  });

  it('changes nothing when a move cannot happen or fails after rewriting', async () => {
    const files = { 'a.md': 'A', 'b.md': 'B', '.hidden.md': 'h', 'index.md': '[[a]] [[a.md|x]]' };
    const { vault, session, alerts } = setup(files);
    await session.workspace.start();
    const cases: [string, string, string][] = [
      ['a.md', 'b.md', 'A file or folder already exists at the destination'],
      ['a.md', '.hidden.md', 'A file or folder already exists at the destination'],
      ['missing.md', 'x.md', 'Source not found'],
    ];
    for (const [from, to, message] of cases) {
      expect(await session.operations.moveItem(from, to)).toBe(false);
      expect(alerts.pop()).toBe(message);
    }
    vault.failMove = 'Permission denied (os error 13)';
    expect(await session.operations.moveItem('a.md', 'renamed.md')).toBe(false);
    expect(alerts.pop()).toBe('Permission denied (os error 13)');
    expect(Object.fromEntries(vault.disk)).toEqual(files);
  });

  it('renames in place: tabs, edits and the linking notes follow', async () => {
    const { vault, session, state, unsaved, text } = setup(
      {
        'notes/Idea.md': 'idea',
        'notes/sub/deep.md': 'deep',
        'index.md': 'see [[Idea]], [[notes/Idea|the idea]] and [[notes/sub/deep]]',
      },
      { tabs: ['index.md', 'notes/Idea.md'], activePath: 'notes/Idea.md' },
    );
    await session.workspace.start();
    await session.editor.openFile('index.md', true);
    await session.editor.openFile('notes/Idea.md');
    session.editor.liveEdit('notes/Idea.md', 'idea, edited');
    expect(await session.operations.renameItem('notes/Idea.md', 'Thought.md')).toEqual({ ok: true });
    expect(vault.disk.get('index.md')).toBe('see [[Thought]], [[Thought|the idea]] and [[notes/sub/deep]]');
    expect(vault.disk.has('notes/Idea.md')).toBe(false);
    expect(vault.disk.get('notes/Thought.md')).toBe('idea');
    expect(state()).toMatchObject({ tabs: ['index.md', 'notes/Thought.md'], activePath: 'notes/Thought.md' });
    expect(unsaved()).toEqual(['notes/Thought.md']);
    expect(text('notes/Thought.md')).toBe('idea, edited');
    expect(text('index.md')).toBe(vault.disk.get('index.md'));
    expect(state().allFiles).toContain('notes/Thought.md');

    // A folder: everything below it follows.
    expect(await session.operations.renameItem('notes', 'journal')).toEqual({ ok: true });
    expect(vault.disk.get('index.md')).toBe('see [[Thought]], [[Thought|the idea]] and [[deep]]');
    expect(state()).toMatchObject({ tabs: ['index.md', 'journal/Thought.md'], activePath: 'journal/Thought.md' });
    expect(unsaved()).toEqual(['journal/Thought.md']);
  });

  it('renames only the letter case, and does nothing for the same name', async () => {
    const { vault, session, state } = setup({ 'todo.md': 't', 'index.md': '[[todo]]' }, { tabs: ['todo.md'], activePath: 'todo.md' });
    await session.workspace.start();
    expect(await session.operations.renameItem('todo.md', 'todo.md')).toEqual({ ok: true });
    expect(vault.reads).not.toContain('index.md');
    expect(await session.operations.renameItem('todo.md', 'Todo.md')).toEqual({ ok: true });
    expect(Object.fromEntries(vault.disk)).toEqual({ 'Todo.md': 't', 'index.md': '[[Todo]]' });
    expect(state()).toMatchObject({ tabs: ['Todo.md'], activePath: 'Todo.md' });
  });

  it('answers why a rename cannot happen, and changes nothing on disk or in the tabs', async () => {
    const files = { 'notes/a.md': 'A', 'notes/b.md': 'B', 'index.md': '[[a]] [[notes/a|x]]' };
    const { vault, session, state, alerts } = setup(files, { tabs: ['notes/a.md'], activePath: 'notes/a.md' });
    await session.workspace.start();
    const cases: [string, string][] = [
      ['b.md', 'A file or folder already exists at the destination'],
      ['../a.md', 'A name cannot contain “/” or “\\”: renaming keeps the item in its folder; drag it to move it.'],
      ['.a.md', '“.a.md” would be hidden: the vault does not list names that begin with a dot.'],
      ['   ', 'A name is required.'],
    ];
    for (const [name, message] of cases) expect(await session.operations.renameItem('notes/a.md', name)).toEqual({ ok: false, message });
    // The move fails after the links were rewritten: they are put back.
    vault.failMove = 'Permission denied (os error 13)';
    expect(await session.operations.renameItem('notes/a.md', 'c.md')).toEqual({ ok: false, message: 'Permission denied (os error 13)' });
    expect(Object.fromEntries(vault.disk)).toEqual(files);
    expect(state()).toMatchObject({ tabs: ['notes/a.md'], activePath: 'notes/a.md' });
    expect(alerts).toEqual([]);
  });

  it('copies the absolute path, or the vault path when that fails, and does nothing without a file', async () => {
    const { vault, session, state, copied } = setup({ 'a.md': '' });
    await session.operations.copyActivePath();
    expect(copied).toEqual([]);
    await session.editor.openFile('a.md');
    await session.operations.copyActivePath();
    expect(copied).toEqual(['/vault/a.md']);
    expect(state().notice).toBe('Copied path to clipboard');
    vault.absPath = async () => {
      throw new Error('Path escapes vault directory');
    };
    await session.operations.copyActivePath();
    expect(copied.at(-1)).toBe('a.md');
    expect(state().notice).toBe('Copied vault path to clipboard');
  });
});

describe('starting', () => {
  it('lists the vault before the first render, and lists again when it changed meanwhile', async () => {
    const names = (tree: { name: string }[]) => tree.map((n) => n.name);
    // Nothing changed: the early listing is the one the tree is made from.
    let t = setup({ 'a.md': 'A' });
    t.vault.vaultPath = '/elsewhere';
    t.session.workspace.warmUp();
    t.vault.disk.set('b.md', 'B');  // after the early listing was asked for, before any event
    await t.session.workspace.start();
    expect(t.vault.vaultPath).toBe('/vault');
    expect(t.vault.listings).toBe(1);
    // A change reported between the early listing and its use: listed again, the later state shown.
    t = setup({ 'a.md': 'A' });
    t.session.workspace.warmUp();
    await flush();
    t.vault.disk.set('c.md', 'C');
    t.vault.emitChange();
    await t.session.workspace.start();
    await flush();
    expect(t.vault.listings).toBeGreaterThanOrEqual(2);
    expect(names(t.state().tree)).toEqual(['a.md', 'c.md']);
  });

  it('tells on the notice line what unfinished work of the last start was found and done, before a move tells its own', async () => {
    const t = setup({ 'Target.md': 'T', 'a.md': '[[Target]]' });
    const found = 'A rename of Target.md to Renamed.md was interrupted: its links were put back.';
    t.vault.unfinished = [found];
    await t.session.workspace.start();
    expect(t.session.notices.get().notice).toBe(found);
    expect(t.vault.unfinished).toEqual([]);
    // Found by a move instead (another window's kill): told the same way, and the move goes on.
    t.session.notices.dismiss();
    t.vault.unfinished = [found];
    expect(await t.session.operations.moveItem('Target.md', 'Renamed.md')).toBe(true);
    expect(t.session.notices.get().notice).toBe(found);
    expect(Object.fromEntries(t.vault.disk)).toEqual({ 'Renamed.md': 'T', 'a.md': '[[Renamed]]' });
  });
});

describe('workspaces and the saved session', () => {
  beforeEach(() => vi.useFakeTimers());

  it('saves the tabs 400 ms after the last change, restarting the wait', async () => {
    const { session, workspaces } = setup({ 'a.md': '', 'b.md': '' });
    await session.editor.openFile('a.md', true);
    await vi.advanceTimersByTimeAsync(300);
    await session.editor.openFile('b.md', true);
    await vi.advanceTimersByTimeAsync(300);
    expect(workspaces.get().workspace?.session.tabs).toEqual([]);
    await vi.advanceTimersByTimeAsync(150);
    expect(workspaces.get().workspace?.session).toEqual({ tabs: ['a.md', 'b.md'], activePath: 'b.md', previewPath: null });
  });

  it('asks before switching away from unsaved files and saves the old session at once', async () => {
    const { session, workspaces, vault, state, text, unsaved } = setup({ 'a.md': 'A' });
    workspaces.addWorkspace(workspace('two', '/other', { tabs: ['t.md'], activePath: 't.md' }));
    await session.workspace.start();
    await session.editor.openFile('a.md', true);
    session.editor.liveEdit('a.md', 'A!');
    session.workspace.requestSwitchWorkspace('two');
    expect(state().switchRequest).toBe('two');
    session.questions.answer(false);
    expect(workspaces.get().workspace?.id).toBe('one');
    session.workspace.requestSwitchWorkspace('two');
    vault.disk.set('t.md', 'T');
    session.questions.answer(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(workspaces.get().store.workspaces.find((w) => w.id === 'one')?.session.tabs).toEqual(['a.md']);
    expect(workspaces.get().workspace?.id).toBe('two');
    expect(vault.vaultPath).toBe('/other');
    expect(state()).toMatchObject({ tabs: ['t.md'], activePath: 't.md' });
    expect(text('t.md')).toBe('T');
    expect(unsaved()).toEqual([]);
    // The discarded edit of the old vault is never written anywhere.
    await vi.advanceTimersByTimeAsync(3000);
    expect(vault.disk.get('a.md')).toBe('A');
  });

  it('writes nothing into the new vault while the core changes folders, and saves on when it refuses', async () => {
    const { session, workspaces, vault } = setup({ 'a.md': 'A' });
    workspaces.addWorkspace(workspace('two', '/other'));
    await session.editor.openFile('a.md', true);
    let answer!: () => void;
    const setVaultPath = vault.setVaultPath;
    vault.setVaultPath = (path: string) => new Promise<void>((resolve) => (answer = resolve)).then(() => setVaultPath(path));
    const switching = session.workspace.switchWorkspace('two');
    session.editor.liveEdit('a.md', 'typed during the switch');
    await vi.advanceTimersByTimeAsync(3000);
    expect(vault.disk.get('a.md')).toBe('A');
    answer();
    await switching;
    await vi.advanceTimersByTimeAsync(3000);
    expect(vault.disk.get('a.md')).toBe('A');
  });

  it('stays put when the core refuses the new folder', async () => {
    const { session, workspaces, state } = setup({});
    workspaces.addWorkspace(workspace('bad', '/missing/folder'));
    await session.workspace.switchWorkspace('bad');
    expect(workspaces.get().workspace?.id).toBe('one');
    expect(state().notice).toBe('That folder does not exist');
  });
});

describe('paths opened from outside', () => {
  it('opens a file of the shown vault pinned, and one of another workspace after the switch', async () => {
    const { session, workspaces, vault, state } = setup({ 'a.md': 'A' });
    workspaces.addWorkspace(workspace('two', '/other'));
    await session.workspace.openFromOutside({ path: '/vault/a.md', kind: 'file' });
    expect(state()).toMatchObject({ tabs: ['a.md'], activePath: 'a.md', previewPath: null });

    vault.disk.set('deep/t.md', 'T');
    await session.workspace.openFromOutside({ path: '/other/deep/t.md', kind: 'file' });
    await vi.waitFor(() => expect(state().activePath).toBe('deep/t.md'));
    expect(workspaces.get().workspace?.id).toBe('two');
    expect(vault.vaultPath).toBe('/other');
    expect(state().tabs).toEqual(['deep/t.md']);
  });

  it('makes a new workspace of an unknown folder, asking about unsaved edits first; a cancelled switch takes it away', async () => {
    const { session, workspaces, state } = setup({ 'a.md': 'A' });
    await session.editor.openFile('a.md', true);
    session.editor.liveEdit('a.md', 'A!');
    await session.workspace.openFromOutside({ path: '/home/ann/Garden/', kind: 'folder' });
    const added = workspaces.get().store.workspaces.find((w) => w.vaultPath === '/home/ann/Garden');
    expect(added?.name).toBe('Garden');
    expect(state().switchRequest).toBe(added!.id);
    session.questions.answer(false);
    expect(workspaces.get().store.workspaces.map((w) => w.id)).toEqual(['one']);
    expect(workspaces.get().workspace?.id).toBe('one');

  });

  it('shows a file in no workspace where it is, over the shown workspace, and makes its folder one only when asked', async () => {
    const { session, workspaces, vault, state } = setup({ 'a.md': 'A' }, { tabs: ['a.md'], activePath: 'a.md' });
    vault.outsideFiles.set('/home/ann/todo.txt', 'milk\n');
    // Handed over before the window has shown its workspace: shown after it, not hidden under it.
    const listing = vault.hold('a.md');
    const outside = session.workspace.openFromOutside({ path: '/home/ann/todo.txt', kind: 'file' });
    const start = session.workspace.start();
    listing();
    await Promise.all([outside, start]);
    await vi.waitFor(() => expect(session.outside.get()).toEqual({ path: '/home/ann/todo.txt', text: 'milk\n', error: null }));
    expect(session.editor.get().mainView).toBe('outside');
    expect(workspaces.get().store.workspaces.map((w) => w.vaultPath)).toEqual(['/vault']);
    expect(state()).toMatchObject({ tabs: ['a.md'], activePath: 'a.md' });

    // Close: the workspace's note again, nothing else changed.
    session.workspace.closeOutside();
    expect([session.editor.get().mainView, session.outside.get().path]).toEqual(['editor', null]);

    // Asked: with unsaved words the switch asks first; a cancel keeps the file shown and makes no workspace.
    await session.workspace.openFromOutside({ path: '/home/ann/todo.txt', kind: 'file' });
    await vi.waitFor(() => expect(session.outside.get().text).toBe('milk\n'));
    session.editor.liveEdit('a.md', 'A!');
    await session.workspace.openOutsideFolder();
    session.questions.answer(false);
    expect(workspaces.get().store.workspaces.map((w) => w.vaultPath)).toEqual(['/vault']);
    expect(session.editor.get().mainView).toBe('outside');
    await session.workspace.openOutsideFolder();
    session.questions.answer(true);
    await vi.waitFor(() => expect(workspaces.get().workspace?.vaultPath).toBe('/home/ann'));
    expect(workspaces.get().workspace?.name).toBe('ann');
    await vi.waitFor(() => expect(state()).toMatchObject({ tabs: ['todo.txt'], activePath: 'todo.txt' }));
    expect([session.editor.get().mainView, session.outside.get().path]).toEqual(['editor', null]);
  });

  it('at first run a file from outside makes no workspace: it is shown once set-up has made one', async () => {
    localStorage.clear();
    const vault = new MemoryVault({ 'Welcome.md': 'hi' });
    vault.outsideFiles.set('/home/ann/todo.txt', 'milk');
    const workspaces = new WorkspaceService();
    workspaces.start();
    const session = createSessionServices({ client: vault, workspaces, alert: () => {}, copyText: async () => {} });
    await session.workspace.openFromOutside({ path: '/home/ann/todo.txt', kind: 'file' });
    await flush();
    expect(workspaces.get().store.workspaces).toEqual([]);
    expect(session.outside.get().path).toBeNull();
    workspaces.completeSetup(workspace('first', '/vault'));
    await session.workspace.start();
    await vi.waitFor(() => expect(session.outside.get()).toMatchObject({ path: '/home/ann/todo.txt', text: 'milk' }));
    expect(session.editor.get().mainView).toBe('outside');
    expect(workspaces.get().store.workspaces.map((w) => w.vaultPath)).toEqual(['/vault']);
  });

  it('says why a file from outside cannot be shown, in the view', async () => {
    const { session } = setup({ 'a.md': 'A' });
    await session.workspace.start();
    await session.workspace.openFromOutside({ path: '/elsewhere/secret.md', kind: 'file' });
    await vi.waitFor(() => expect(session.outside.get().error).toBe('Only a file given to Quorvane from outside can be read outside the vault'));
    // A kind that is not text is shown by name only, never read.
    await session.workspace.openFromOutside({ path: '/elsewhere/scan.pdf', kind: 'file' });
    await vi.waitFor(() => expect(session.outside.get()).toEqual({ path: '/elsewhere/scan.pdf', text: null, error: null }));
  });

  it('a folder opened while the window starts gets its own tabs only, and the shown workspace keeps its saved tabs', async () => {
    for (const order of ['outside first', 'start first'] as const) {
      const { session, workspaces, vault } = setup({ 'a.md': 'A', 'b.md': 'B' }, { tabs: ['a.md', 'b.md'], activePath: 'a.md' });
      const listing = vault.hold('a.md');
      const opened = { path: '/home/ann/Garden', kind: 'folder' as const };
      const both = order === 'start first'
        ? [session.workspace.start(), session.workspace.openFromOutside(opened)]
        : [session.workspace.openFromOutside(opened), session.workspace.start()];
      listing();
      await Promise.all(both);
      await vi.waitFor(() => expect(workspaces.get().workspace?.vaultPath).toBe('/home/ann/Garden'));
      await flush();
      await new Promise((resolve) => setTimeout(resolve, 450));  // past the session save's delay
      const saved = workspaces.get().store.workspaces;
      expect(saved.find((w) => w.id === 'one')?.session, order).toMatchObject({ tabs: ['a.md', 'b.md'], activePath: 'a.md' });
      expect(saved.find((w) => w.vaultPath === '/home/ann/Garden')?.session, order).toMatchObject({ tabs: [], activePath: null });
      expect(sessionSnapshot(session).tabs, order).toEqual([]);
    }
  });

  it('tells what cannot be opened and changes nothing', async () => {
    const { session, workspaces, state } = setup({ 'a.md': 'A' });
    await session.workspace.openFromOutside({ path: '/gone/x.md', kind: 'missing' });
    expect(state().notice).toBe('Cannot open /gone/x.md: there is no file or folder there.');
    expect(workspaces.get().store.workspaces).toHaveLength(1);
  });
});

describe('closing the window', () => {
  it('a question answered while another is open leaves the other one holding its file', async () => {
    vi.useFakeTimers();
    const { vault, session, state } = setup({ 'a.md': 'A' });
    await session.editor.openFile('a.md', true);
    session.editor.liveEdit('a.md', 'A!');
    session.editor.requestCloseTab('a.md');
    session.workspace.requestWindowClose();
    session.questions.answer(false);
    await vi.advanceTimersByTimeAsync(3000);
    expect(state().closeRequest).toBe('a.md');
    expect(vault.disk.get('a.md')).toBe('A');
    session.questions.answer(false);
    await vi.advanceTimersByTimeAsync(1500);
    expect(vault.disk.get('a.md')).toBe('A!');
  });


  it('closes at once when everything is saved, and asks first otherwise, holding the saves meanwhile', async () => {
    vi.useFakeTimers();
    const { vault, session, state } = setup({ 'a.md': 'A' });
    expect(session.workspace.requestWindowClose()).toBe(true);
    await session.editor.openFile('a.md', true);
    session.editor.liveEdit('a.md', 'A!');
    expect(session.workspace.requestWindowClose()).toBe(false);
    expect(state().windowCloseRequest).toBe(true);
    await vi.advanceTimersByTimeAsync(3000);
    expect(vault.disk.get('a.md')).toBe('A');
    session.questions.answer(false);
    expect(vault.closed).toBe(false);
    session.editor.liveEdit('a.md', 'A!!');
    session.workspace.requestWindowClose();
    session.questions.answer(true);
    await vi.advanceTimersByTimeAsync(3000);
    expect(vault.closed).toBe(true);
    expect(vault.disk.get('a.md')).toBe('A');
  });
});

describe('the links record of the active file', () => {
  /** Holds every links record asked for until the test answers it. */
  function holdLinks(vault: MemoryVault) {
    const pending: { path: string; answer: () => Promise<void> }[] = [];
    const compute = vault.linksRecord;
    vault.linksRecord = (path: string) =>
      new Promise((resolve, reject) => {
        const answer = async () => {
          await compute(path).then(resolve, reject);
          await flush();
        };
        pending.push({ path, answer });
      });
    return pending;
  }
  const notes = { 'a.md': '#idea [[b]]', 'b.md': '[[a]] and [[A]]', 'c.md': 'about [[a.md]]' };
  const backlinks = (state: { linksData: { backlinks: string[] } | null }) => state.linksData?.backlinks;

  it('follows the active file and drops an answer that arrives after another file was shown', async () => {
    const { vault, session, state } = setup(notes);
    const pending = holdLinks(vault);
    await session.editor.openFile('a.md');
    await session.editor.openFile('b.md');
    expect(pending.map((p) => p.path)).toEqual(['a.md', 'b.md']);
    await pending[1].answer();
    await pending[0].answer();
    expect(state().linksData).toEqual({ tags: [], outgoing: [{ label: 'a', path: 'a.md' }, { label: 'A', path: 'a.md' }], backlinks: ['a.md'] });
  });

  it('changes with other notes only once the active note is saved or shown again, never while Settings shows', async () => {
    const { vault, session, state } = setup(notes);
    await session.editor.openFile('a.md');
    await flush();
    expect(state().linksData).toEqual({ tags: ['idea'], outgoing: [{ label: 'b', path: 'b.md' }], backlinks: ['b.md', 'c.md'] });
    vault.disk.set('d.md', '[[a]]');
    await session.watch.refreshFromDisk();
    expect(backlinks(state())).toEqual(['b.md', 'c.md']);
    await session.editor.save('a.md');
    await flush();
    expect(backlinks(state())).toEqual(['b.md', 'c.md', 'd.md']);

    session.editor.setMainView('settings');
    vault.disk.set('e.md', '[[a]]');
    await session.editor.save('a.md');
    await flush();
    expect(backlinks(state())).toEqual(['b.md', 'c.md', 'd.md']);
    session.editor.setMainView('editor');
    await flush();
    expect(backlinks(state())).toEqual(['b.md', 'c.md', 'd.md', 'e.md']);
  });

  it('empties at once when no file is active any more, and follows the file that becomes active', async () => {
    const { session, state } = setup(notes);
    await session.editor.openFile('a.md', true);
    await flush();
    session.editor.closeTab('a.md');
    expect(state().linksData).toBeNull();

    await session.editor.openFile('a.md', true);
    await session.editor.openFile('b.md', true);
    await flush();
    await session.operations.deleteItem('b.md');
    await flush();
    expect(state().activePath).toBe('a.md');
    expect(backlinks(state())).toEqual(['c.md']);
    await session.operations.deleteItem('a.md');
    expect(state().linksData).toBeNull();
  });

  it('empties when the workspace switches and takes no answer asked for in the old one', async () => {
    const { vault, session, state, workspaces } = setup(notes);
    workspaces.addWorkspace(workspace('two', '/other', { tabs: ['a.md'], activePath: 'a.md' }));
    const pending = holdLinks(vault);
    await session.editor.openFile('a.md', true);
    await pending[0].answer();
    expect(state().linksData).not.toBeNull();
    await session.editor.save('a.md');  // asks again, still in the old vault
    await session.workspace.switchWorkspace('two');
    expect(state().linksData).toBeNull();
    expect(pending.map((p) => p.path)).toEqual(['a.md', 'a.md', 'a.md']);
    await pending[1].answer();
    expect(state().linksData).toBeNull();
    await pending[2].answer();
    expect(backlinks(state())).toEqual(['b.md', 'c.md']);
  });
});

describe('decisions read the kind of a failure, never its words', () => {
  /** Every failure of the vault keeps its kind but says something else. */
  function reword(vault: MemoryVault): void {
    const calls = vault as unknown as Record<string, (...args: unknown[]) => Promise<unknown>>;
    for (const name of ['readFile', 'createFile', 'writeFile', 'movePath', 'deletePath']) {
      const call = calls[name];
      calls[name] = async (...args) => {
        try {
          return await call(...args);
        } catch (error) {
          throw new Failure(`Reworded (${failureKind(error)})`, failureKind(error));
        }
      };
    }
  }

  it('creates, moves and follows an outside delete as before when every message is reworded', async () => {
    const { vault, session, state } = setup({ 'a.md': 'A', 'b.md': 'B', 'notes/c.md': 'C' });
    reword(vault);
    await session.workspace.start();
    // Something is there already: it opens as it is rather than failing.
    expect(await session.operations.createFile('a.md')).toEqual({ ok: true });
    expect(state().activePath).toBe('a.md');
    expect(vault.disk.get('a.md')).toBe('A');
    // A taken destination and a missing source refuse the move before anything changes.
    expect(await session.operations.renameItem('a.md', 'b.md')).toEqual({ ok: false, message: 'A file or folder already exists at the destination' });
    expect(await session.operations.renameItem('gone.md', 'x.md')).toEqual({ ok: false, message: 'Source not found' });
    expect([...vault.disk.keys()].sort()).toEqual(['a.md', 'b.md', 'notes/c.md']);
    // An open file deleted by another program is marked deleted, not reported as a failure.
    await session.editor.openFile('notes/c.md', true);
    vault.disk.delete('notes/c.md');
    await session.watch.refreshFromDisk();
    expect(session.documents.stateOf('notes/c.md')).toBe('gone');
    expect(state().notice).toBeNull();
  });
});

describe('a history that cannot be kept', () => {
  it('is told once on the notice line, however many saves say so', async () => {
    const { vault, session, state } = setup({ 'a.md': 'A' });
    await session.workspace.start();
    vault.failHistory('The local history could not be kept: No space left on device (os error 28)');
    expect(state().notice).toBe('The local history could not be kept: No space left on device (os error 28)');
    session.notices.dismiss();
    vault.failHistory('The local history could not be kept: No space left on device (os error 28)');
    expect(state().notice).toBeNull();
  });
});
