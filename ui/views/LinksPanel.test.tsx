// @vitest-environment jsdom
import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import type { LinksRecord } from '../model/links-record';
import { LinksPanel } from './LinksPanel';

afterEach(cleanup);

function show(record: LinksRecord | null) {
  const opened: string[] = [];
  render(<LinksPanel record={record} onNavigate={(path) => opened.push(path)} />);
  const section = (name: string) => within(screen.getByRole('region', { name }));
  return { opened, section };
}

describe('the links panel', () => {
  it('asks for a note without a record, and says what is missing in each empty section', () => {
    show(null);
    expect(screen.getByText('Select a note to see links.')).toBeTruthy();
    cleanup();
    const { section } = show({ tags: [], outgoing: [], backlinks: [] });
    expect(section('Tags').getByText('No tags')).toBeTruthy();
    expect(section('Links out').getByText('No outgoing links')).toBeTruthy();
    expect(section('Linked mentions').getByText('Nothing links here yet')).toBeTruthy();
  });

  it('lists tags, every link occurrence and the mentions; resolved links and mentions open, unresolved ones do nothing', async () => {
    const user = userEvent.setup();
    const { opened, section } = show({
      tags: ['Idea', 'idea'],
      outgoing: [
        { label: 'Plan', path: 'notes/plan.md' },
        { label: 'Nowhere', path: null },
        { label: 'Plan', path: 'notes/plan.md' },
      ],
      backlinks: ['a/very/deep/folder/with/a/long/name/Linking note.md'],
    });
    expect(section('Tags').getAllByText(/^#/).map((chip) => chip.textContent)).toEqual(['#Idea', '#idea']);
    const out = section('Links out');
    expect(out.getAllByRole('button', { name: 'Plan' })).toHaveLength(2);
    const unresolved = out.getByText('Nowhere');
    expect(unresolved.getAttribute('title')).toBe('Unresolved link');
    expect(out.queryByRole('button', { name: 'Nowhere' })).toBeNull();
    await user.click(unresolved);
    await user.click(out.getAllByRole('button', { name: 'Plan' })[1]);
    await user.click(section('Linked mentions').getByRole('button', { name: 'a/very/deep/folder/with/a/long/name/Linking note.md' }));
    expect(opened).toEqual(['notes/plan.md', 'a/very/deep/folder/with/a/long/name/Linking note.md']);
  });
});
