// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { actionContext, bindActions } from './actions';
import { installKeyListener } from './key-listener';
import { pressKey, testWindow } from './testing/window';

const files = {
  'a.md': 'A',
  'b.md': 'B',
  'c.md': 'C',
  'p.md': 'P',
  'notes/deep/idea.md': 'idea',
  'page.html': '<p>',
  'query.sql': 'select 1',
};

let cleanup: (() => void)[] = [];
afterEach(() => {
  cleanup.forEach((off) => off());
  cleanup = [];
});

async function mainWindow(session: Parameters<typeof testWindow>[1] = {}) {
  const w = testWindow(files, session);
  await w.session.workspace.start();
  cleanup.push(installKeyListener(window, w.keymap), bindActions(w.keymap, actionContext({ ...w.session, layout: w.layout })));
  return w;
}

describe('tab cycling', () => {
  it.each([
    ['Next tab', 'BracketRight', 'a.md'],
    ['Previous tab', 'BracketLeft', 'c.md'],
  ])('%s from the preview opens %s and discards the preview', async (_name, code, target) => {
    const w = await mainWindow({ tabs: ['a.md', 'b.md', 'c.md'] });
    await w.session.editor.openFile('p.md');
    pressKey(code, { ctrl: true, shift: true });
    expect(w.state()).toMatchObject({ activePath: target, previewPath: null, tabs: ['a.md', 'b.md', 'c.md'] });
  });

  it('wraps around the pinned tabs', async () => {
    const w = await mainWindow({ tabs: ['a.md', 'b.md', 'c.md'], activePath: 'c.md' });
    pressKey('BracketRight', { meta: true, shift: true });
    expect(w.state().activePath).toBe('a.md');
    pressKey('BracketLeft', { meta: true, shift: true });
    expect(w.state().activePath).toBe('c.md');
  });

  it('does nothing without a pinned tab', async () => {
    const lone = await mainWindow();
    await lone.session.editor.openFile('p.md');
    pressKey('BracketRight', { meta: true, shift: true });
    expect(lone.state()).toMatchObject({ activePath: 'p.md', previewPath: 'p.md', tabs: [] });
  });
});

describe('closing, settings and the read/edit mode', () => {
  it('closes the active tab, asks first when it is unsaved, and leaves Settings instead when shown', async () => {
    const w = await mainWindow({ tabs: ['a.md', 'b.md'], activePath: 'a.md' });
    pressKey('KeyW', { ctrl: true });
    expect(w.state()).toMatchObject({ tabs: ['b.md'], activePath: 'b.md' });

    await vi.waitFor(() => expect(w.session.documents.has('b.md')).toBe(true));
    w.session.editor.liveEdit('b.md', 'B!');
    pressKey('KeyW', { ctrl: true });
    expect(w.state()).toMatchObject({ tabs: ['b.md'], closeRequest: 'b.md' });
    w.session.questions.answer(false);

    w.session.editor.setMainView('settings');
    pressKey('KeyW', { ctrl: true });
    expect(w.state()).toMatchObject({ mainView: 'editor', tabs: ['b.md'], closeRequest: null });
  });

  it('toggles Settings both ways', async () => {
    const w = await mainWindow();
    pressKey('Comma', { ctrl: true });
    expect(w.state().mainView).toBe('settings');
    pressKey('Comma', { ctrl: true });
    expect(w.state().mainView).toBe('editor');
  });

  it.each([
    ['a markdown note', 'a.md', 'edit'],
    ['an HTML note', 'page.html', 'edit'],
    ['a SQL file', 'query.sql', 'read'],
  ])('switches and stores the mode for %s only when previewable', async (_name, path, mode) => {
    const w = await mainWindow();
    await w.session.editor.openFile(path);
    pressKey('KeyE', { ctrl: true, shift: true });
    expect(w.state().fileViewMode).toBe(mode);
    expect(localStorage.getItem('quorvane.markdownView')).toBe(mode === 'read' ? null : mode);
  });
});

describe('new file and new folder', () => {
  it.each([
    ['a file beside a nested note', 'KeyN', false, 'notes/deep/idea.md', { kind: 'file', parent: 'notes/deep' }],
    ['a folder at the root for a top-level note', 'KeyN', true, 'a.md', { kind: 'folder', parent: '' }],
    ['a file at the root with nothing open', 'KeyN', false, null, { kind: 'file', parent: '' }],
  ] as const)('asks the sidebar for %s', async (_name, code, shift, active, expected) => {
    const w = await mainWindow();
    if (active) await w.session.editor.openFile(active);
    pressKey(code, { meta: true, shift });
    expect(w.state().pendingCreate).toMatchObject(expected);
  });

  it('shows a collapsed vault sidebar first, and leaves a shown one shown', async () => {
    const w = await mainWindow();
    w.layout.toggleVault();
    expect(w.layout.get().vaultCollapsed).toBe(true);
    pressKey('KeyN', { ctrl: true });
    expect(w.layout.get().vaultCollapsed).toBe(false);
    pressKey('KeyN', { ctrl: true, shift: true });
    expect(w.layout.get().vaultCollapsed).toBe(false);
    expect(w.state().pendingCreate?.kind).toBe('folder');
  });
});

describe('overlays, sidebars and unbound save', () => {
  it('opens the quick switcher and the palette, and toggles the chat and both sidebars', async () => {
    const w = await mainWindow();
    pressKey('KeyK', { ctrl: true });
    pressKey('KeyP', { ctrl: true });
    pressKey('KeyJ', { ctrl: true });
    pressKey('KeyB', { ctrl: true });
    pressKey('KeyB', { ctrl: true, shift: true });
    expect(w.state()).toMatchObject({ quickSwitcherOpen: true, paletteOpen: true, chatOpen: true });
    expect(w.layout.get()).toMatchObject({ vaultCollapsed: true, linksCollapsed: true });
    pressKey('KeyJ', { ctrl: true });
    pressKey('KeyB', { ctrl: true });
    expect(w.state().chatOpen).toBe(false);
    expect(w.layout.get().vaultCollapsed).toBe(false);
  });

  it('saves only a loaded text file: with none active, or an image, the press passes through', async () => {
    const w = await mainWindow();
    expect(pressKey('KeyS', { ctrl: true }).defaultPrevented).toBe(false);
    await w.session.editor.openFile('a.md');
    w.session.editor.liveEdit('a.md', 'A!');
    expect(pressKey('KeyS', { ctrl: true }).defaultPrevented).toBe(true);
    await vi.waitFor(() => expect(w.vault.disk.get('a.md')).toBe('A!'));
    w.vault.disk.set('pic.png', 'PNG');
    await w.session.editor.openFile('pic.png');
    expect(pressKey('KeyS', { ctrl: true }).defaultPrevented).toBe(false);
  });

  it('unregisters every handler it registered', async () => {
    const w = testWindow(files);
    const unbind = bindActions(w.keymap, actionContext({ ...w.session, layout: w.layout }));
    expect(w.keymap.handlerFor('quickSwitcher')).toBeDefined();
    unbind();
    for (const id of ['quickSwitcher', 'newFile', 'toggleAiChat', 'closeTab'] as const) expect(w.keymap.handlerFor(id)).toBeUndefined();
  });
});
