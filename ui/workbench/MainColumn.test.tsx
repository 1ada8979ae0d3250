// @vitest-environment jsdom
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { CoreClient } from '../core-client';
import { ThemeContext } from '../theme/context';
import { MainColumn } from './MainColumn';
import { createServices, ServicesContext, type Services } from './services';
import { MemoryVault } from '../model/testing/memory-vault';
import { sessionSnapshot } from '../model/testing/session-snapshot';

let services: Services;
let vault: MemoryVault;

function renderColumn() {
  render(
    <ServicesContext.Provider value={services}>
      <ThemeContext.Provider value={services.theme}>
        <MainColumn />
      </ThemeContext.Provider>
    </ServicesContext.Provider>,
  );
}

beforeEach(() => {
  localStorage.clear();
  vault = new MemoryVault({ 'doc.pdf': '', 'note.md': 'text' });
  services = createServices(vault as unknown as CoreClient);
  services.workspaces.start();
});
afterEach(cleanup);

describe('the main column', () => {
  it('shows the empty state with the current chords when nothing is open', () => {
    renderColumn();
    expect(screen.getByText('No note open.')).toBeTruthy();
    expect(document.querySelector('.key-hints')!.textContent).toBe('Ctrl+K search · Ctrl+P commands · Ctrl+J AI · Ctrl+B vault · Ctrl+, settings');
    // A rebinding shows at once.
    act(() => services.keymap.setBinding('quickSwitcher', { code: 'F4', meta: false, ctrl: false, alt: false, shift: false }));
    expect(document.querySelector('.key-hints')!.textContent).toContain('F4 search');
  });

  it('points external files to another app and reads nothing', async () => {
    renderColumn();
    await act(() => services.editor.openFile('doc.pdf'));
    expect(screen.getByText('This file type opens best in an external app.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Show in Files' })).toBeTruthy();
    expect(vault.reads).toEqual([]);
  });

  it('says "Opening…" while reading, then the failure with Retry, which opens the file once it is there', async () => {
    renderColumn();
    const release = vault.hold('later.md');
    let opening!: Promise<void>;
    act(() => {
      opening = services.editor.openFile('later.md');
    });
    expect(screen.getByText('Opening…')).toBeTruthy();
    await act(async () => {
      release();
      await opening;
    });
    expect(screen.getByText('No such file or directory (os error 2)')).toBeTruthy();
    vault.disk.set('later.md', 'now here');
    await act(async () => screen.getByRole('button', { name: 'Retry' }).click());
    expect(sessionSnapshot(services)).toMatchObject({ activePath: 'later.md', tabs: ['later.md'], openError: null });
    expect(screen.queryByText('Opening…')).toBeNull();
  });

  it('shows Settings in place of the file', async () => {
    renderColumn();
    await act(() => services.editor.openFile('note.md'));
    act(() => services.editor.setMainView('settings'));
    expect(screen.getByRole('heading', { name: 'Settings' })).toBeTruthy();
  });
});
