// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { testWindow } from '../keymap/testing/window';
import { buildPaletteCommands, filterCommands, groupRuns } from './palette';

const files = { 'a.md': 'A', 'notes/b.md': 'B', 'pic.png': 'PNG', 'doc.pdf': 'PDF' };

function palette(workspaceNames = ['One']) {
  const w = testWindow(files, {}, workspaceNames);
  const commands = () =>
    buildPaletteCommands({
      bindings: w.keymap.get().bindings,
      workspaces: w.workspaces.get().store.workspaces,
      activeWorkspaceId: w.workspaces.get().workspace?.id ?? null,
      session: w.session,
      layout: w.layout,
    });
  const run = (id: string) => commands().find((c) => c.id === id)!.run();
  return { ...w, commands, run };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('the command list', () => {
  it('lists the commands in order with the live shortcut hints', () => {
    const p = palette();
    expect(p.commands().map((c) => [c.id, c.group, c.shortcut ?? null])).toEqual([
      ['jump', 'Navigation', '⌘K'],
      ['ai', 'Navigation', '⌘J'],
      ['settings', 'Navigation', '⌘,'],
      ['new-file', 'Files', '⌘N'],
      ['new-folder', 'Files', '⇧⌘N'],
      ['save', 'Files', '⌘S'],
      ['reveal', 'Files', '⇧⌘R'],
      ['copy', 'Files', '⌥⌘C'],
      ['vault', 'View', '⌘B'],
      ['links', 'View', '⇧⌘B'],
      ['preview', 'View', '⇧⌘E'],
      ['workspaces', 'Vault', null],
    ]);
    p.keymap.setBinding('save', { code: 'F2', meta: false, ctrl: true, alt: false, shift: false });
    expect(p.commands().find((c) => c.id === 'save')!.shortcut).toBe('CtrlF2');
  });

  it('offers a switch to every workspace but the active one, in store order', () => {
    const p = palette(['Beta', 'Alpha', 'Gamma']);
    const switches = p.commands().filter((c) => c.id.startsWith('workspace-'));
    expect(switches.map((c) => c.label)).toEqual(['Switch to Alpha', 'Switch to Gamma']);
    const alpha = p.workspaces.get().store.workspaces.find((w) => w.name === 'Alpha')!;
    expect(switches[0]).toMatchObject({ id: `workspace-${alpha.id}`, group: 'Vault' });
    expect(switches[0].shortcut).toBeUndefined();
  });
});

describe('filtering and headings', () => {
  const runsFor = (query: string) =>
    groupRuns(filterCommands(palette(['One', 'Two']).commands(), query)).map((run) => [run.group, run.commands.map((c) => c.id)]);

  it.each([
    ['files', [['Files', ['new-file', 'new-folder', 'save', 'reveal', 'copy']]]],
    ['toggle', [['Navigation', ['ai']], ['View', ['vault', 'links', 'preview']]]],
    ['  SAVE ', [['Files', ['save']]]],
    ['settings', [['Navigation', ['settings']]]],
    ['vault', [['View', ['vault']], ['Vault', ['workspaces', expect.stringMatching(/^workspace-/)]]]],
    ['switch to two', [['Vault', [expect.stringMatching(/^workspace-/)]]]],
    ['nothing like this', []],
  ])('the query %j lists %j', (query, expected) => {
    expect(runsFor(query)).toEqual(expected);
  });

  it('lists everything, in table order, for a blank query', () => {
    const all = palette().commands();
    expect(filterCommands(all, '   ')).toEqual(all);
    expect(groupRuns(all).map((run) => run.group)).toEqual(['Navigation', 'Files', 'View', 'Vault']);
  });
});

describe('running commands', () => {
  it.each([
    ['with no active file', null, { 'a.md': 'A' }],
    ['with an image active', 'pic.png', { 'pic.png': 'PNG' }],
    ['with an external file active', 'doc.pdf', { 'doc.pdf': 'PDF' }],
  ])('Save file does nothing %s', async (_name, active, disk) => {
    const p = palette();
    if (active) await p.session.openFile(active);
    p.run('save');
    await settle();
    for (const [path, text] of Object.entries(disk)) expect(p.vault.disk.get(path)).toBe(text);
  });

  it('Save file writes the active note with its loaded text', async () => {
    const p = palette();
    await p.session.openFile('notes/b.md');
    p.session.liveEdit('notes/b.md', 'B edited');
    p.run('save');
    await settle();
    expect(p.vault.disk.get('notes/b.md')).toBe('B edited');
    expect(p.session.documents.unsavedPaths()).toEqual([]);
  });

  it('keeps a failed save unsaved without throwing', async () => {
    const p = palette();
    await p.session.openFile('a.md');
    p.session.liveEdit('a.md', 'A!');
    p.vault.failWrites.add('a.md');
    p.run('save');
    await settle();
    expect(p.session.documents.unsavedPaths()).toEqual(['a.md']);
    expect(p.state().notice).toBe('No space left on device (os error 28)');
  });

  it('opens Settings without toggling, and Manage workspaces opens it on the Workspaces tab', () => {
    const p = palette();
    p.run('settings');
    p.run('settings');
    expect(p.state().mainView).toBe('settings');
    p.session.setMainView('editor');
    p.run('workspaces');
    expect(p.state().mainView).toBe('settings');
    expect(localStorage.getItem('quorvane.settingsTab')).toBe('workspaces');
  });

  it('asks for a new file or folder without showing a collapsed sidebar', async () => {
    const p = palette();
    p.layout.toggleVault();
    await p.session.openFile('notes/b.md');
    p.run('new-folder');
    expect(p.state().pendingCreate).toMatchObject({ kind: 'folder', parent: 'notes' });
    expect(p.layout.get().vaultCollapsed).toBe(true);
  });

  it('toggles the chat and the read/edit mode of a markdown note', async () => {
    const p = palette();
    await p.session.openFile('a.md');
    p.run('ai');
    p.run('preview');
    expect(p.state()).toMatchObject({ chatOpen: true, fileViewMode: 'edit' });
    p.run('ai');
    expect(p.state().chatOpen).toBe(false);
  });

  it('switches to another workspace', async () => {
    const p = palette(['One', 'Two']);
    const two = p.workspaces.get().store.workspaces.find((w) => w.name === 'Two')!;
    p.run(`workspace-${two.id}`);
    await settle();
    expect(p.workspaces.get().workspace?.id).toBe(two.id);
  });
});
