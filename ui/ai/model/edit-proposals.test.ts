// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { EditProposals, type ProposalsClient } from './edit-proposals';
import type { MemoryVault } from '../../model/testing/memory-vault';
import { startedSession } from '../../model/testing/started-session';
import { sessionSnapshot } from '../../model/testing/session-snapshot';
import type { DocumentEvent } from '../../model/documents';

const NO_SPACE = 'No space left on device (os error 28)';

async function setup(files: Record<string, string>, client?: (vault: MemoryVault) => ProposalsClient) {
  localStorage.clear();
  const { vault, session } = await startedSession(files);
  const shown = { vault: '/vault' };
  const proposals = new EditProposals(session, client ? client(vault) : vault, () => shown.vault);
  return {
    shown,
    vault,
    session,
    proposals,
    disk: (path: string) => vault.disk.get(path),
    state: () => proposals.get(),
    text: (path: string) => session.documents.textOf(path),
  };
}

describe('previewing an edit of an existing file', () => {
  it('writes the proposal and shows it pinned, in read mode for this visit only', async () => {
    const t = await setup({ 'a.md': 'Alpha', 'other.md': 'Other' });
    t.session.editor.setFileViewMode('edit');
    await t.session.editor.openFile('other.md');
    t.session.editor.setMainView('settings');

    await t.proposals.preview('k1', 'a.md', 'Alpha proposed');
    expect(t.disk('a.md')).toBe('Alpha proposed');
    expect(t.proposals.stateOf('k1')).toBe('previewing');
    expect(t.state().active).toEqual({ key: 'k1', path: 'a.md', previous: 'Alpha', created: false, madeFolders: [], vault: '/vault' });
    expect(t.state()).toMatchObject({ opening: null, failures: new Map() });
    expect(sessionSnapshot(t.session)).toMatchObject({ activePath: 'a.md', previewPath: null, fileViewMode: 'read', mainView: 'editor' });
    expect(sessionSnapshot(t.session).tabs).toContain('a.md');
    expect(localStorage.getItem('quorvane.markdownView')).toBe('edit');
    expect(t.text('a.md')).toBe('Alpha proposed');

    // The note's view hears the revert as an edit from the program, so it keeps its cursor and undo.
    const heard: DocumentEvent[] = [];
    t.session.documents.subscribe('a.md', (event) => heard.push(event));
    await t.proposals.revert();
    expect(t.disk('a.md')).toBe('Alpha');
    expect(heard).toContainEqual({ kind: 'text', origin: 'program', text: 'Alpha' });
    expect(t.proposals.stateOf('k1')).toBe('declined');
    expect(t.state().active).toBeNull();
  });

  it('keeps unsaved words of the open file as the text Revert puts back', async () => {
    const t = await setup({ 'a.md': 'Alpha' });
    await t.session.editor.openFile('a.md', true);
    t.session.editor.liveEdit('a.md', 'Alpha with unsaved words');
    await t.proposals.preview('k1', 'a.md', 'Alpha proposed');
    expect(t.state().active?.previous).toBe('Alpha with unsaved words');
    expect(t.disk('a.md')).toBe('Alpha proposed');
    await t.proposals.revert();
    expect(t.disk('a.md')).toBe('Alpha with unsaved words');
    expect(t.text('a.md')).toBe('Alpha with unsaved words');
    expect(t.session.editor.isUnsaved('a.md')).toBe(false);
  });

  it.each([
    // what the user does while reviewing, what Approve leaves on disk
    ['edits the proposal', 'Alpha proposed, then reviewed', 'Alpha proposed, then reviewed'],
    ['changes nothing', null, 'Alpha proposed'],
  ])('approves after the user %s', async (_, edited, onDisk) => {
    const t = await setup({ 'a.md': 'Alpha' });
    await t.proposals.preview('k1', 'a.md', 'Alpha proposed');
    if (edited !== null) t.session.editor.liveEdit('a.md', edited);
    await t.proposals.approve();
    expect(t.disk('a.md')).toBe(onDisk);
    expect(t.proposals.stateOf('k1')).toBe('applied');
    expect(t.state()).toMatchObject({ active: null, banner: null });
    expect(t.session.editor.isUnsaved('a.md')).toBe(false);
  });

  it('reverts the preview of one card before previewing another', async () => {
    const t = await setup({ 'a.md': 'Alpha', 'b.md': 'Beta' });
    await t.proposals.preview('k1', 'a.md', 'Alpha proposed');
    await t.proposals.preview('k2', 'b.md', 'Beta proposed');
    expect(t.disk('a.md')).toBe('Alpha');
    expect(t.disk('b.md')).toBe('Beta proposed');
    expect(t.proposals.stateOf('k1')).toBe('declined');
    expect(t.proposals.stateOf('k2')).toBe('previewing');
    expect(t.state().active).toMatchObject({ key: 'k2', path: 'b.md', previous: 'Beta' });
    expect(sessionSnapshot(t.session).activePath).toBe('b.md');
  });
});

describe('previewing a new file', () => {
  it.each([
    ['Revert removes it', 'revert', undefined, 'declined'],
    ['Approve keeps it', 'approve', 'Fresh note', 'applied'],
  ] as const)('creates it with the proposal; %s', async (_, action, onDisk, state) => {
    const t = await setup({ 'a.md': 'Alpha', 'notes/old.md': 'Old' });
    await t.proposals.preview('k1', 'notes/2026/May/new.md', 'Fresh note');
    expect(t.disk('notes/2026/May/new.md')).toBe('Fresh note');
    expect(t.state().active).toEqual({
      key: 'k1', path: 'notes/2026/May/new.md', previous: '', created: true, madeFolders: ['notes/2026', 'notes/2026/May'], vault: '/vault',
    });
    expect(t.proposals.stateOf('k1')).toBe('previewing');
    expect(sessionSnapshot(t.session)).toMatchObject({ activePath: 'notes/2026/May/new.md' });
    expect(sessionSnapshot(t.session).allFiles).toContain('notes/2026/May/new.md');

    await t.proposals[action]();
    expect(t.disk('notes/2026/May/new.md')).toBe(onDisk);
    expect(t.proposals.stateOf('k1')).toBe(state);
    expect(t.state().active).toBeNull();
    expect(sessionSnapshot(t.session).tabs.includes('notes/2026/May/new.md')).toBe(onDisk !== undefined);
    // Only a revert takes back the folders made for the file; the folder that was there is never asked about.
    expect(t.vault.removedFolders).toEqual(action === 'revert' ? ['notes/2026', 'notes/2026/May'] : []);
  });

  it('leaves the created file in place when another program changed it since', async () => {
    const t = await setup({ 'a.md': 'Alpha' });
    await t.proposals.preview('k1', 'new.md', 'Fresh note');
    t.vault.disk.set('new.md', 'Written by another program');
    await t.proposals.revert();
    expect(t.disk('new.md')).toBe('Written by another program');
    expect(t.state().active).toMatchObject({ key: 'k1', created: true });
    expect(t.proposals.stateOf('k1')).toBe('previewing');
    expect(t.state().failures.get('k1')).toMatch(/^new\.md was left in place/);
    expect(t.state().banner).toBeNull();
  });

  it('removes a created file the user edited and saved while reviewing', async () => {
    const t = await setup({ 'a.md': 'Alpha' });
    await t.proposals.preview('k1', 'new.md', 'Fresh note');
    t.session.editor.liveEdit('new.md', 'Fresh note, reviewed');
    await t.session.editor.save('new.md');
    await t.proposals.revert();
    expect(t.vault.disk.has('new.md')).toBe(false);
    expect(t.proposals.stateOf('k1')).toBe('declined');
  });

  it('previews a file that appeared at the path as an edit of it, and puts its text back', async () => {
    // Another program writes the file between the read that found nothing and the create.
    const t = await setup({ 'a.md': 'Alpha' }, (vault) => ({
      ...vault,
      createFile: vault.createFile,
      removeEmptyFolders: vault.removeEmptyFolders,
      readFile: async (path) => {
        try {
          return await vault.readFile(path);
        } catch (error) {
          vault.disk.set(path, 'Theirs');
          throw error;
        }
      },
    }));
    await t.proposals.preview('k1', 'new.md', 'Fresh note');
    expect(t.disk('new.md')).toBe('Fresh note');
    expect(t.state().active).toEqual({ key: 'k1', path: 'new.md', previous: 'Theirs', created: false, madeFolders: [], vault: '/vault' });
    await t.proposals.revert();
    expect(t.disk('new.md')).toBe('Theirs');
    expect(t.proposals.stateOf('k1')).toBe('declined');
  });
});

describe('failed writes', () => {
  it.each([
    ['a file not open', false],
    ['an open file with unsaved words', true],
  ])('tell a failed preview of %s on the card and change nothing', async (_, open) => {
    const t = await setup({ 'a.md': 'Alpha' });
    if (open) {
      await t.session.editor.openFile('a.md', true);
      t.session.editor.liveEdit('a.md', 'Alpha, unsaved');
    }
    t.vault.failWrites.add('a.md');
    const heard: DocumentEvent[] = [];
    t.session.documents.subscribe('a.md', (event) => heard.push(event));
    await t.proposals.preview('k1', 'a.md', 'Alpha proposed');
    expect(t.state().failures.get('k1')).toBe(NO_SPACE);
    expect(t.proposals.stateOf('k1')).toBe('pending');
    expect(t.state()).toMatchObject({ active: null, opening: null });
    expect(t.disk('a.md')).toBe('Alpha');
    // The open file still holds the user's words, still to be saved, and its view is given them back as an edit.
    expect(t.text('a.md')).toBe(open ? 'Alpha, unsaved' : undefined);
    expect(t.session.editor.isUnsaved('a.md')).toBe(open);
    expect(heard.at(-1)).toEqual(open ? { kind: 'text', origin: 'program', text: 'Alpha, unsaved' } : undefined);
  });

  it('tells a failed create on the card', async () => {
    const t = await setup({});
    t.vault.failWrites.add('new.md');
    await t.proposals.preview('k1', 'new.md', 'Fresh note');
    expect(t.state().failures.get('k1')).toBe(NO_SPACE);
    expect(t.proposals.stateOf('k1')).toBe('pending');
    expect(t.vault.disk.has('new.md')).toBe(false);
  });

  it('keeps the preview when Revert cannot write, and reverts once it can', async () => {
    const t = await setup({ 'a.md': 'Alpha' });
    await t.proposals.preview('k1', 'a.md', 'Alpha proposed');
    t.vault.failWrites.add('a.md');
    await t.proposals.revert();
    expect(t.disk('a.md')).toBe('Alpha proposed');
    expect(t.state()).toMatchObject({ active: { key: 'k1', previous: 'Alpha' }, banner: null });
    expect(t.proposals.stateOf('k1')).toBe('previewing');
    expect(t.state().failures.get('k1')).toBe(NO_SPACE);
    expect(sessionSnapshot(t.session).notice).toBe(NO_SPACE);

    t.vault.failWrites.delete('a.md');
    await t.proposals.revert();
    expect(t.disk('a.md')).toBe('Alpha');
    expect(t.proposals.stateOf('k1')).toBe('declined');
  });

  it('after a Revert that could not write, Approve puts on disk what the editor shows', async () => {
    const t = await setup({ 'a.md': 'Alpha' });
    await t.proposals.preview('k1', 'a.md', 'Alpha proposed');
    t.vault.failWrites.add('a.md');
    await t.proposals.revert();
    t.vault.failWrites.delete('a.md');
    await t.proposals.approve();
    expect(t.proposals.stateOf('k1')).toBe('applied');
    expect(t.disk('a.md')).toBe(t.text('a.md'));
    expect(t.session.documents.isUnsaved('a.md')).toBe(false);
  });
});

describe('a preview of another workspace', () => {
  it('is neither approved, reverted nor replaced while another vault is shown, and reverts once it is back', async () => {
    const t = await setup({ 'a.md': 'Alpha', 'b.md': 'Beta' });
    await t.proposals.preview('k1', 'a.md', 'Alpha proposed');
    t.shown.vault = '/elsewhere';
    expect(t.proposals.previewHere()).toBe(false);
    await t.proposals.revert();
    await t.proposals.approve();
    await t.proposals.preview('k2', 'b.md', 'Beta proposed');
    expect(sessionSnapshot(t.session).notice).toContain('belongs to the workspace of /vault');
    expect(t.state().failures.get('k2')).toContain('switch back to it');
    expect([t.disk('a.md'), t.disk('b.md')]).toEqual(['Alpha proposed', 'Beta']);
    expect(t.proposals.stateOf('k1')).toBe('previewing');

    t.shown.vault = '/vault';
    await t.proposals.revert();
    expect(t.disk('a.md')).toBe('Alpha');
    expect(t.proposals.stateOf('k1')).toBe('declined');
  });
});

describe('a revert after another program changed the previewed file', () => {
  it('asks before replacing the other text, keeps it on "no", and puts the earlier text back on "yes"', async () => {
    const t = await setup({ 'a.md': 'Alpha' });
    await t.proposals.preview('k1', 'a.md', 'Alpha proposed');
    t.vault.disk.set('a.md', 'Alpha from a sync tool');
    const reverting = t.proposals.revert();
    await vi.waitFor(() => expect(t.session.questions.get().current).not.toBeNull());
    expect(t.session.questions.get().current?.message).toBe(
      'a.md was changed by another program since the preview: replace it with the text from before the preview?',
    );
    t.session.questions.answer(false);
    await reverting;
    expect(t.disk('a.md')).toBe('Alpha from a sync tool');
    expect(t.proposals.stateOf('k1')).toBe('previewing');
    // Another proposal asks the same, and waits too rather than writing over the other program's text.
    const previewing = t.proposals.preview('k2', 'a.md', 'Alpha second');
    await vi.waitFor(() => expect(t.session.questions.get().current?.subject).toBe('a.md'));
    t.session.questions.answer(false);
    await previewing;
    expect(t.disk('a.md')).toBe('Alpha from a sync tool');
    expect(t.proposals.stateOf('k2')).toBe('pending');

    const again = t.proposals.revert();
    await vi.waitFor(() => expect(t.session.questions.get().current).not.toBeNull());
    t.session.questions.answer(true);
    await again;
    expect(t.disk('a.md')).toBe('Alpha');
    expect(t.proposals.stateOf('k1')).toBe('declined');
  });

  it('asks nothing while the disk holds what the preview wrote, or the user saved while reviewing', async () => {
    const t = await setup({ 'a.md': 'Alpha' });
    await t.proposals.preview('k1', 'a.md', 'Alpha proposed');
    await t.session.editor.saveFile('a.md', 'Alpha proposed, touched up');
    await t.proposals.revert();
    expect(t.session.questions.get().current).toBeNull();
    expect(t.disk('a.md')).toBe('Alpha');
  });
});

describe('what a save tells the history', () => {
  it('labels AI preview, approve and revert writes "ai-edit", and typed saves "typed"', async () => {
    const t = await setup({ 'a.md': 'one', 'b.md': 'B' });
    const { proposals } = t;
    const origins = (path: string) => t.vault.kept.filter((v) => v.path === path).map((v) => [v.origin, v.text]);
    await t.session.editor.openFile('b.md', true);
    t.session.editor.liveEdit('b.md', 'B typed');
    await t.session.editor.saveActive();
    expect(origins('b.md')).toEqual([['typed', 'B']]);

    await proposals.preview('k1', 'a.md', 'two');
    t.session.editor.liveEdit('a.md', 'two, reviewed');
    await proposals.approve();
    await proposals.preview('k2', 'a.md', 'three');
    await proposals.revert();
    expect(t.disk('a.md')).toBe('two, reviewed');
    expect(origins('a.md')).toEqual([
      ['ai-edit', 'one'],
      ['ai-edit', 'two'],
      ['ai-edit', 'two, reviewed'],
      ['ai-edit', 'three'],
    ]);
  });
});

describe('a preview left open by a crash', () => {
  it('keeps its record before the proposal reaches the disk, and drops it once approved or reverted', async () => {
    const t = await setup({ 'a.md': 'Alpha' });
    const order: string[] = [];
    const begin = t.vault.previewBegin;
    t.vault.previewBegin = async (...args) => {
      order.push(`record while the disk holds ${t.disk(args[0]) ?? 'nothing'}`);
      return begin(...args);
    };
    await t.proposals.preview('k1', 'a.md', 'Alpha proposed');
    expect(order).toEqual(['record while the disk holds Alpha']);
    expect(t.vault.previewRecord).toEqual({ path: 'a.md', original: 'Alpha', proposal: 'Alpha proposed' });
    await t.proposals.approve();
    expect(t.vault.previewRecord).toBeNull();
    await t.proposals.preview('k2', 'new.md', 'Fresh');
    expect(t.vault.previewRecord).toEqual({ path: 'new.md', original: null, proposal: 'Fresh' });
    await t.proposals.revert();
    expect(t.vault.previewRecord).toBeNull();
    expect(t.vault.disk.has('new.md')).toBe(false);
  });

  it('a preview whose write fails leaves no record', async () => {
    const t = await setup({ 'a.md': 'Alpha' });
    t.vault.failWrites.add('a.md');
    await t.proposals.preview('k1', 'a.md', 'Alpha proposed');
    expect(t.state().active).toBeNull();
    expect(t.vault.previewRecord).toBeNull();
    expect(t.disk('a.md')).toBe('Alpha');
  });

  it('comes back with its banner and the original, and Revert puts the original back', async () => {
    const first = await setup({ 'a.md': 'Alpha\r\nbytes' });
    await first.proposals.preview('k1', 'a.md', 'Alpha proposed');
    const record = first.vault.previewRecord!;
    // The next start: a new window over the same disk, which finds the record.
    const t = await setup(Object.fromEntries(first.vault.disk));
    await t.proposals.restore(record);
    expect(t.state().active).toMatchObject({ path: 'a.md', previous: 'Alpha\r\nbytes', created: false, vault: '/vault' });
    expect(t.proposals.previewHere()).toBe(true);
    expect(sessionSnapshot(t.session)).toMatchObject({ activePath: 'a.md', mainView: 'editor' });
    expect(t.session.notices.get().notice).toBe('The AI preview of a.md was still open when Quorvane last stopped: approve or revert it.');
    t.vault.previewRecord = record;
    await t.proposals.revert();
    expect(t.disk('a.md')).toBe('Alpha\r\nbytes');
    expect(t.state().active).toBeNull();
    expect(t.vault.previewRecord).toBeNull();
  });
});

describe('a refused path', () => {
  it.each(['proj/.git/config', '../outside.md', 'node_modules/x/index.js'])('is never written, even when its preview is asked for: %s', async (path) => {
    const t = await setup({ 'a.md': 'Alpha', 'proj/.git/config': '[core]' });
    const before = new Map(t.vault.disk);
    await t.proposals.preview('k1', path, '[core]\n\tfsmonitor = planted');
    expect(t.state().failures.get('k1')).toMatch(/^Refused: /);
    expect(t.state().active).toBeNull();
    expect(t.proposals.stateOf('k1')).toBe('pending');
    expect(t.vault.disk).toEqual(before);
  });
});
