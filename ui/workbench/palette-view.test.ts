// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createElement } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { CommandPalette } from './CommandPalette';
import type { PaletteCommand } from './palette';

afterEach(cleanup);

function setup() {
  const log: string[] = [];
  const command = (id: string, label: string, group: string, shortcut?: string): PaletteCommand => ({
    id,
    label,
    group,
    shortcut,
    run: () => log.push(`run ${id}`),
  });
  const commands = [
    command('jump', 'Jump to note', 'Navigation', '⌘K'),
    command('ai', 'Toggle AI chat', 'Navigation', '⌘J'),
    command('save', 'Save file', 'Files', '⌘S'),
    command('vault', 'Toggle vault sidebar', 'View', '⌘B'),
    command('workspaces', 'Manage workspaces', 'Vault'),
  ];
  const user = userEvent.setup();
  render(createElement(CommandPalette, { commands, onClose: () => log.push('close') }));
  const input = screen.getByPlaceholderText('Type a command…');
  const selected = () => screen.getByRole('option', { selected: true }).firstChild!.textContent;
  return { user, log, input, selected };
}

describe('the command palette', () => {
  it('opens focused, with every command under its group heading and its shortcut hint', () => {
    const { input } = setup();
    expect(document.activeElement).toBe(input);
    const groups = screen.getAllByRole('group');
    expect(groups.map((g) => g.getAttribute('aria-label'))).toEqual(['Navigation', 'Files', 'View', 'Vault']);
    expect(within(groups[0]).getAllByRole('option').map((o) => o.textContent)).toEqual(['Jump to note⌘K', 'Toggle AI chat⌘J']);
    expect(within(groups[3]).getByRole('option').textContent).toBe('Manage workspaces');
  });

  it.each([
    ['{ArrowDown}', 'Toggle AI chat'],
    ['{ArrowDown}{ArrowDown}{ArrowDown}', 'Toggle vault sidebar'],
    ['{ArrowDown>9/}', 'Manage workspaces'],
    ['{ArrowUp}', 'Jump to note'],
    ['{ArrowDown}{ArrowDown}{ArrowUp}', 'Toggle AI chat'],
  ])('moves the selection with %s to %s, stopping at the ends', async (keys, label) => {
    const { user, selected } = setup();
    expect(selected()).toBe('Jump to note');
    await user.keyboard(keys);
    expect(selected()).toBe(label);
  });

  it.each(['ArrowUp', 'ArrowDown'])('suppresses the field\'s own handling of %s', (key) => {
    const { input } = setup();
    // dispatchEvent answers false when a handler prevented the default.
    expect(fireEvent.keyDown(input, { key, code: key })).toBe(false);
  });

  it('filters as the query changes and returns the selection to the first entry', async () => {
    const { user, input, selected } = setup();
    await user.keyboard('{ArrowDown}{ArrowDown}');
    await user.type(input, 'TOGGLE');
    expect(screen.getAllByRole('option').map((o) => o.firstChild!.textContent)).toEqual(['Toggle AI chat', 'Toggle vault sidebar']);
    expect(screen.getAllByRole('group').map((g) => g.getAttribute('aria-label'))).toEqual(['Navigation', 'View']);
    expect(selected()).toBe('Toggle AI chat');
  });

  it('runs the selected entry on Enter, closing first', async () => {
    const { user, log } = setup();
    await user.keyboard('{ArrowDown}{ArrowDown}{Enter}');
    expect(log).toEqual(['close', 'run save']);
  });

  it('shows "No commands" for a query that matches nothing, and Enter then does nothing', async () => {
    const { user, input, log } = setup();
    await user.type(input, 'xyzzy');
    expect(screen.getByText('No commands')).toBeTruthy();
    expect(screen.queryAllByRole('option')).toHaveLength(0);
    await user.keyboard('{ArrowDown}{Enter}');
    expect(log).toEqual([]);
  });

  it('selects under the pointer and runs on click', async () => {
    const { user, log, selected } = setup();
    await user.hover(screen.getByText('Manage workspaces'));
    expect(selected()).toBe('Manage workspaces');
    await user.click(screen.getByText('Toggle vault sidebar'));
    expect(log).toEqual(['close', 'run vault']);
  });

  it.each([
    ['Escape', (user: ReturnType<typeof userEvent.setup>) => user.keyboard('{Escape}')],
    ['a click on the backdrop', (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole('dialog').parentElement!)],
  ])('closes on %s without running anything', async (_name, act) => {
    const { user, log } = setup();
    await act(user);
    expect(log).toEqual(['close']);
  });

  it('does not close on a click inside the panel', async () => {
    const { user, log, input } = setup();
    await user.click(input);
    await user.click(screen.getByRole('listbox'));
    expect(log).toEqual([]);
  });
});
