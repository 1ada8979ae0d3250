// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CoreClient } from '../core-client';
import { MemoryVault } from '../model/testing/memory-vault';
import { ConflictBar } from './ConflictBar';
import { createServices, ServicesContext } from './services';

afterEach(cleanup);

/** Two open notes with unsaved words, both changed by another program. */
async function twoConflicts() {
  localStorage.clear();
  const vault = new MemoryVault({ 'one.md': 'one', 'two.md': 'two', 'calm.md': 'calm' });
  const services = createServices(vault as unknown as CoreClient);
  services.workspaces.start();
  services.workspaces.completeSetup({ id: 'w', name: 'w', vaultPath: '/vault', session: { tabs: [], activePath: null, previewPath: null }, createdAt: 1, updatedAt: 1 });
  await services.workspace.start();
  for (const path of ['calm.md', 'one.md', 'two.md']) await services.editor.openFile(path, true);
  services.editor.liveEdit('one.md', 'one mine');
  services.editor.liveEdit('two.md', 'two mine');
  vault.disk.set('one.md', 'one theirs');
  vault.disk.set('two.md', 'two theirs');
  await services.watch.refreshFromDisk();
  expect([...services.documents.conflicts()].sort()).toEqual(['one.md', 'two.md']);
  render(
    <ServicesContext.Provider value={services}>
      <ConflictBar />
    </ServicesContext.Provider>,
  );
  return { vault, services };
}

const bar = () => screen.queryByTestId('conflict-bar');

describe('the conflict bar', () => {
  it('stands with the note shown, and its answer acts on that note only', async () => {
    const { vault, services } = await twoConflicts();
    // two.md is shown: its question, not the one that arose first.
    expect(bar()?.getAttribute('data-path')).toBe('two.md');
    fireEvent.click(screen.getByRole('button', { name: 'Reload from disk' }));
    expect(services.documents.textOf('two.md')).toBe('two theirs');
    expect(services.documents.textOf('one.md')).toBe('one mine');
    // A note with no question shows no bar, even while another waits.
    await act(() => services.editor.openFile('calm.md'));
    expect(bar()).toBeNull();
    await act(() => services.editor.openFile('one.md'));
    expect(bar()?.getAttribute('data-path')).toBe('one.md');
    fireEvent.click(screen.getByRole('button', { name: 'Keep my version' }));
    await vi.waitFor(() => expect(vault.disk.get('one.md')).toBe('one mine'));
    expect(vault.disk.get('two.md')).toBe('two theirs');
    expect(bar()).toBeNull();
  });
});
