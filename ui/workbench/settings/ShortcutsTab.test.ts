// @vitest-environment jsdom
import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createElement } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { DEFAULT_SHORTCUTS, loadShortcuts } from '../../commands/chords';
import { installKeyListener } from '../../commands/key-listener';
import { KeymapService } from '../../commands/keymap-service';
import { ShortcutsTab } from './ShortcutsTab';

let keymap: KeymapService;
let uninstall: () => void;

beforeEach(() => {
  localStorage.clear();
  keymap = new KeymapService();
  uninstall = installKeyListener(window, keymap);
});
afterEach(() => {
  uninstall();
  cleanup();
});

function setup() {
  const user = userEvent.setup();
  render(createElement(ShortcutsTab, { keymap }));
  const row = (label: string) => within(screen.getByRole('listitem', { name: label }));
  const chordButton = (label: string) => row(label).getAllByRole('button')[0];
  return { user, row, chordButton };
}

describe('the Shortcuts tab', () => {
  it('shows the section, one box per group in order, and every action with its chord', () => {
    const { row } = setup();
    expect(screen.getByRole('heading', { name: 'Keyboard shortcuts' })).toBeTruthy();
    expect(screen.getByText('Click a shortcut, then press the new keys. Esc cancels.')).toBeTruthy();
    const groups = screen.getAllByRole('group');
    expect(groups.map((g) => within(g).getByRole('heading').textContent)).toEqual(['Navigation', 'View', 'Files', 'AI']);
    expect(within(groups[2]).getAllByRole('listitem').map((li) => li.getAttribute('aria-label'))).toEqual([
      'Save file',
      'New file',
      'New folder',
      'Show in Files',
      'Copy file path',
      'Rename file',
    ]);
    expect(row('Rename file').getByRole('button', { name: 'F2' })).toBeTruthy();
    expect(row('Toggle links sidebar').getByRole('button', { name: 'Ctrl+Shift+B' })).toBeTruthy();
    expect(screen.queryByText(/^Also: /)).toBeNull();
  });

  it('records Shift+K after ignoring Shift alone, and shows it as Shift+K', async () => {
    const { user, chordButton } = setup();
    await user.click(chordButton('Jump to note'));
    expect(chordButton('Jump to note').textContent).toBe('Press keys…');
    await user.keyboard('{Shift}');
    expect(chordButton('Jump to note').textContent).toBe('Press keys…');
    await user.keyboard('{Shift>}K{/Shift}');
    expect(chordButton('Jump to note').textContent).toBe('Shift+K');
    expect(loadShortcuts().quickSwitcher).toEqual({ code: 'KeyK', meta: false, ctrl: false, alt: false, shift: true });
  });

  it.each([
    ['{Enter}', 'Enter'],
    ['{Control>}{Enter}{/Control}', 'Ctrl+Enter'],
    [' ', 'Space'],
    ['{Shift>} {/Shift}', 'Shift+Space'],
  ])('records %s pressed on the focused chord button without clicking it again', async (keys, shown) => {
    const { user, chordButton } = setup();
    await user.click(chordButton('Close tab'));
    await user.keyboard(keys);
    expect(chordButton('Close tab').textContent).toBe(shown);
    expect(keymap.get().recording).toBeNull();
  });

  it('cancels with Escape and with a second click, and records one action at a time', async () => {
    const { user, chordButton } = setup();
    await user.click(chordButton('Save file'));
    await user.keyboard('{Escape}');
    expect(chordButton('Save file').textContent).toBe('Ctrl+S');

    await user.click(chordButton('Save file'));
    await user.click(chordButton('Save file'));
    expect(chordButton('Save file').textContent).toBe('Ctrl+S');
    expect(keymap.get().recording).toBeNull();

    await user.click(chordButton('Save file'));
    await user.click(chordButton('New file'));
    expect(screen.getAllByText('Press keys…')).toHaveLength(1);
    expect(chordButton('Save file').textContent).toBe('Ctrl+S');
    await user.keyboard('{Control>}{Alt>}n{/Alt}{/Control}');
    expect(chordButton('New file').textContent).toBe('Ctrl+Alt+N');
  });

  it('stops recording when the tab goes away', async () => {
    const { user, chordButton } = setup();
    await user.click(chordButton('Save file'));
    cleanup();
    await user.keyboard('k');
    expect(keymap.get()).toEqual({ bindings: DEFAULT_SHORTCUTS, recording: null, setOrder: [] });
  });

  it('shows "Also: …" on both rows of a conflict, except on the row that records', async () => {
    const { user, row, chordButton } = setup();
    await user.click(chordButton('Jump to note'));
    await user.keyboard('{Meta>}p{/Meta}');
    expect(row('Jump to note').getByText('Also: Command palette')).toBeTruthy();
    expect(row('Command palette').getByText('Also: Jump to note')).toBeTruthy();
    expect(screen.getAllByText(/^Also: /)).toHaveLength(2);

    await user.click(chordButton('Command palette'));
    expect(row('Command palette').queryByText(/^Also: /)).toBeNull();
    expect(row('Jump to note').getByText('Also: Command palette')).toBeTruthy();
  });

  it('shows "Also: …" for chords that fire on the same press, not only equal ones', async () => {
    const { user, row, chordButton } = setup();
    await user.click(chordButton('New file'));
    await user.keyboard('{Control>}b{/Control}');  // Ctrl+B: the vault sidebar's Command+B fires on it too
    expect(row('New file').getByText('Also: Toggle vault sidebar')).toBeTruthy();
    expect(row('Toggle vault sidebar').getByText('Also: New file')).toBeTruthy();
  });

  it('resets one row, or all rows at once', async () => {
    const { user, row, chordButton } = setup();
    keymap.setBinding('save', { code: 'F2', meta: false, ctrl: false, alt: false, shift: false });
    keymap.setBinding('newFile', { code: 'F3', meta: false, ctrl: false, alt: false, shift: false });
    await user.click(row('Save file').getByRole('button', { name: 'Reset' }));
    expect(chordButton('Save file').textContent).toBe('Ctrl+S');
    expect(chordButton('New file').textContent).toBe('F3');
    await user.click(screen.getByRole('button', { name: 'Reset all' }));
    expect(chordButton('New file').textContent).toBe('Ctrl+N');
    expect(loadShortcuts()).toEqual(DEFAULT_SHORTCUTS);
  });
});
