// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { searchNotes } from '../model/note-search';
import { QuickSwitcher } from './QuickSwitcher';

afterEach(cleanup);

const vault: Record<string, string> = {
  'Welcome.md': '# Welcome\nStart here.',
  'notes/plan.md': 'The plan mentions zebra crossings once.',
  'notes/zoo.md': 'animals',
  'pic.png': '',
};

function setup(options: { allFiles?: string[]; search?: (q: string) => Promise<never> } = {}) {
  const log: string[] = [];
  const search = options.search ?? ((q: string) => searchNotes(q, Object.keys(vault), async (p) => vault[p]));
  render(
    <QuickSwitcher
      allFiles={options.allFiles ?? Object.keys(vault)}
      search={search}
      delayMs={0}
      onSelect={(path) => log.push(`open ${path}`)}
      onClose={() => log.push('close')}
    />,
  );
  const input = screen.getByPlaceholderText('Search notes by name, content, or #tag…') as HTMLInputElement;
  const rows = () => screen.queryAllByRole('option').map((row) => row.querySelector('.switcher-path')!.textContent);
  const selected = () => screen.getByRole('option', { selected: true }).querySelector('.switcher-path')!.textContent;
  return { user: userEvent.setup(), log, input, rows, selected };
}

describe('the quick switcher', () => {
  it('opens focused on the vault\'s first files, images included, without snippets', () => {
    const { input, rows } = setup();
    expect(document.activeElement).toBe(input);
    expect(rows()).toEqual(Object.keys(vault));
    expect(document.querySelector('.switcher-snippet')).toBeNull();
  });

  it('finds a note by its content, shows the excerpt with the match marked, and opens it with Enter', async () => {
    const { user, input, log } = setup();
    await user.type(input, 'zebra');
    const row = await screen.findByRole('option');
    expect(row.querySelector('.switcher-path')!.textContent).toBe('notes/plan.md');
    expect(row.querySelector('.switcher-snippet')!.textContent).toBe('The plan mentions zebra crossings once.');
    expect([...row.querySelectorAll('mark')].map((m) => m.textContent)).toEqual(['zebra']);
    await user.keyboard('{Enter}');
    expect(log).toEqual(['open notes/plan.md']);
  });

  it.each([
    ['{ArrowDown}', 'notes/plan.md'],
    ['{ArrowDown>9/}', 'pic.png'],
    ['{ArrowUp}', 'Welcome.md'],
    ['{ArrowDown}{ArrowDown}{ArrowUp}', 'notes/plan.md'],
  ])('moves the selection with %s to %s, stopping at the ends', async (keys, path) => {
    const { user, selected } = setup();
    await user.keyboard(keys);
    expect(selected()).toBe(path);
  });

  it.each(['ArrowUp', 'ArrowDown'])('keeps the caret where it is on %s', (key) => {
    const { input } = setup();
    expect(fireEvent.keyDown(input, { key, code: key })).toBe(false);
  });

  it('says "No matches", and Enter then opens nothing; Escape closes', async () => {
    const { user, input, log } = setup();
    await user.type(input, 'nothing like it');
    expect(await screen.findByText('No matches')).toBeTruthy();
    await user.keyboard('{Enter}{Escape}');
    expect(log).toEqual(['close']);
  });

  it('says "Searching…" while an answer is awaited with no rows to show', async () => {
    const { user, input } = setup({ allFiles: [], search: () => new Promise<never>(() => {}) });
    expect(screen.getByText('No matches')).toBeTruthy();
    await user.type(input, 'x');
    expect(screen.getByText('Searching…')).toBeTruthy();
  });

  it('selects the row under the pointer, opens the one clicked, and closes on the backdrop only', async () => {
    const { user, log, selected } = setup();
    const zoo = screen.getAllByRole('option')[2];
    await user.hover(zoo);
    expect(selected()).toBe('notes/zoo.md');
    await user.click(zoo);
    await user.click(screen.getByRole('dialog'));
    expect(log).toEqual(['open notes/zoo.md']);
    await act(async () => {
      fireEvent.mouseDown(document.querySelector('.switcher-backdrop')!);
    });
    expect(log).toEqual(['open notes/zoo.md', 'close']);
  });
});
