// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { testWindow } from '../commands/testing/window';
import { actionContext } from '../commands/actions';
import { buildPaletteCommands, filterCommands, groupRuns } from './palette';

const files = { 'a.md': 'A', 'notes/b.md': 'B', 'pic.png': 'PNG', 'doc.pdf': 'PDF' };

function palette(workspaceNames = ['One']) {
  const w = testWindow(files, {}, workspaceNames);
  const commands = () =>
    buildPaletteCommands({
      bindings: w.keymap.get().bindings,
      workspaces: w.workspaces.get().store.workspaces,
      activeWorkspaceId: w.workspaces.get().workspace?.id ?? null,
      context: actionContext({ ...w.session, layout: w.layout }),
    });
  const run = (id: string) => commands().find((c) => c.id === id)!.run();
  return { ...w, commands, run };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('the command list', () => {
  it('lists the commands in order with the live shortcut hints', () => {
    const p = palette();
    expect(p.commands().map((c) => [c.id, c.label, c.group, c.shortcut ?? null])).toEqual([
      ['quickSwitcher', 'Jump to note', 'Navigation', 'Ctrl+K'],
      ['toggleAiChat', 'Toggle AI chat', 'Navigation', 'Ctrl+J'],
      ['settings', 'Open settings', 'Navigation', 'Ctrl+,'],
      ['newFile', 'New file', 'Files', 'Ctrl+N'],
      ['newFolder', 'New folder', 'Files', 'Ctrl+Shift+N'],
      ['save', 'Save file', 'Files', 'Ctrl+S'],
      ['revealInFinder', 'Show in Files', 'Files', 'Ctrl+Shift+R'],
      ['copyPath', 'Copy file path', 'Files', 'Ctrl+Alt+C'],
      ['renameFile', 'Rename file', 'Files', 'F2'],
      ['history.show', 'Local history', 'Files', null],
      ['toggleVault', 'Toggle vault sidebar', 'View', 'Ctrl+B'],
      ['toggleLinks', 'Toggle links sidebar', 'View', 'Ctrl+Shift+B'],
      ['togglePreview', 'Toggle read/edit mode', 'View', 'Ctrl+Shift+E'],
      ['manageWorkspaces', 'Manage workspaces', 'Vault', null],
      ['history.deleted', 'Recently deleted', 'Vault', null],
    ]);
    p.keymap.setBinding('save', { code: 'F2', meta: false, ctrl: true, alt: false, shift: false });
    expect(p.commands().find((c) => c.id === 'save')!.shortcut).toBe('Ctrl+F2');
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
    ['files', [['Files', ['newFile', 'newFolder', 'save', 'revealInFinder', 'copyPath', 'renameFile', 'history.show']]]],
    ['toggle', [['Navigation', ['toggleAiChat']], ['View', ['toggleVault', 'toggleLinks', 'togglePreview']]]],
    ['  SAVE ', [['Files', ['save']]]],
    ['settings', [['Navigation', ['settings']]]],
    ['vault', [['View', ['toggleVault']], ['Vault', ['manageWorkspaces', 'history.deleted', expect.stringMatching(/^workspace-/)]]]],
    ['history', [['Files', ['history.show']]]],
    ['deleted', [['Vault', ['history.deleted']]]],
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
    if (active) await p.session.editor.openFile(active);
    p.run('save');
    await settle();
    for (const [path, text] of Object.entries(disk)) expect(p.vault.disk.get(path)).toBe(text);
  });

  it('Save file writes the active note with its loaded text', async () => {
    const p = palette();
    await p.session.editor.openFile('notes/b.md');
    p.session.editor.liveEdit('notes/b.md', 'B edited');
    p.run('save');
    await settle();
    expect(p.vault.disk.get('notes/b.md')).toBe('B edited');
    expect(p.session.documents.unsavedPaths()).toEqual([]);
  });

  it('keeps a failed save unsaved without throwing', async () => {
    const p = palette();
    await p.session.editor.openFile('a.md');
    p.session.editor.liveEdit('a.md', 'A!');
    p.vault.failWrites.add('a.md');
    p.run('save');
    await settle();
    expect(p.session.documents.unsavedPaths()).toEqual(['a.md']);
    expect(p.state().notice).toBe('No space left on device (os error 28)');
  });

  it('runs each action as its key does: Settings both ways, Manage workspaces on its tab', () => {
    const p = palette();
    p.run('settings');
    expect(p.state().mainView).toBe('settings');
    p.run('settings');
    expect(p.state().mainView).toBe('editor');
    p.run('manageWorkspaces');
    expect(p.state().mainView).toBe('settings');
    expect(localStorage.getItem('quorvane.settingsTab')).toBe('workspaces');
  });

  it('opens the local history of the active text note only, and Recently deleted', async () => {
    const p = palette();
    p.run('history.show');
    expect(p.session.history.get().path).toBeNull();
    await p.session.editor.openFile('pic.png');
    p.run('history.show');
    expect(p.session.history.get().path).toBeNull();
    await p.session.editor.openFile('a.md');
    p.run('history.show');
    expect(p.session.history.get().path).toBe('a.md');
    p.run('history.deleted');
    expect(p.session.deleted.get().open).toBe(true);
  });

  it('asks for a new file or folder and shows a collapsed sidebar, where the name is typed', async () => {
    const p = palette();
    p.layout.toggleVault();
    await p.session.editor.openFile('notes/b.md');
    p.run('newFolder');
    expect(p.state().pendingCreate).toMatchObject({ kind: 'folder', parent: 'notes' });
    expect(p.layout.get().vaultCollapsed).toBe(false);
  });

  it('asks for a rename of the active file, showing a collapsed sidebar; nothing without one', async () => {
    const p = palette();
    p.layout.toggleVault();
    p.run('renameFile');
    expect(p.state().pendingRename).toBeNull();
    expect(p.layout.get().vaultCollapsed).toBe(true);
    await p.session.editor.openFile('notes/b.md');
    p.run('renameFile');
    expect(p.state().pendingRename).toMatchObject({ path: 'notes/b.md' });
    expect(p.layout.get().vaultCollapsed).toBe(false);
    // Each request is new to the sidebar, even for the same file.
    const first = p.state().pendingRename!.nonce;
    p.run('renameFile');
    expect(p.state().pendingRename!.nonce).toBeGreaterThan(first);
  });

  it('toggles the chat and the read/edit mode of a markdown note', async () => {
    const p = palette();
    await p.session.editor.openFile('a.md');
    p.run('toggleAiChat');
    p.run('togglePreview');
    expect(p.state()).toMatchObject({ chatOpen: true, fileViewMode: 'edit' });
    p.run('toggleAiChat');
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
