// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { CoreClient } from '../../core-client';
import { ThemeContext } from '../../theme/context';
import { createServices, ServicesContext, type Services } from '../services';
import { rememberedSettingsTab, SettingsPage } from './SettingsPage';
import { MemoryVault } from '../../model/testing/memory-vault';
import { sessionSnapshot } from '../../model/testing/session-snapshot';

let services: Services;

function workspace(id: string, name: string) {
  return { id, name, vaultPath: `/v/${id}`, session: { tabs: [], activePath: null, previewPath: null }, createdAt: 1, updatedAt: 1 };
}

function renderPage() {
  render(
    <ServicesContext.Provider value={services}>
      <ThemeContext.Provider value={services.theme}>
        <SettingsPage />
      </ThemeContext.Provider>
    </ServicesContext.Provider>,
  );
}

beforeEach(() => {
  localStorage.clear();
  services = createServices(new MemoryVault() as unknown as CoreClient);
  services.workspaces.start();
  services.workspaces.completeSetup(workspace('a', 'Alpha'));
});
afterEach(cleanup);

it.each([
  ['colors', 'theme'],
  ['shortcuts', 'shortcuts'],
  ['workspaces', 'workspaces'],
  ['nope', 'general'],
  [null, 'general'],
] as const)('a stored tab %j opens %j', (stored, tab) => {
  expect(rememberedSettingsTab(stored)).toBe(tab);
});

describe('Settings → General', () => {
  it('turns permanent deletion on and off, stored with the other settings', () => {
    renderPage();
    const toggle = screen.getByRole('switch', { name: 'Delete permanently instead of using the trash' });
    expect(toggle.getAttribute('aria-checked')).toBe('false');
    fireEvent.click(toggle);
    expect(services.preferences.get().deletePermanently).toBe(true);
    expect(localStorage.getItem('quorvane.deletePermanently')).toBe('1');
    fireEvent.click(toggle);
    expect(services.preferences.get().deletePermanently).toBe(false);
  });

  it('tells the size of the local history, and clears it only once the question is confirmed', async () => {
    const vault = new MemoryVault({ 'a.md': 'one' });
    await vault.writeFile('a.md', 'two, longer');
    services = createServices(vault as unknown as CoreClient);
    renderPage();
    await screen.findByText('Local history uses 3 bytes on this computer.');
    fireEvent.click(screen.getByRole('button', { name: 'Clear Local History…' }));
    expect(services.questions.get().current?.confirmLabel).toBe('Clear History');
    services.questions.answer(true);
    await screen.findByText('Local history uses 0 bytes on this computer.');
    expect(vault.kept).toEqual([]);
  });
});

describe('the Settings page', () => {
  it('opens on the remembered tab and remembers the next choice', () => {
    localStorage.setItem('quorvane.settingsTab', 'colors');
    renderPage();
    expect(screen.getByRole('tab', { selected: true }).textContent).toBe('Theme');
    fireEvent.click(screen.getByRole('tab', { name: 'General' }));
    expect(localStorage.getItem('quorvane.settingsTab')).toBe('general');
    expect(screen.getByText('v0.2.0')).toBeTruthy();
    expect(screen.getByText('/v/a')).toBeTruthy();
  });

  it('offers Switch and Delete only on other workspaces, and keeps a name renamed to blanks', () => {
    localStorage.setItem('quorvane.settingsTab', 'workspaces');
    renderPage();
    const alpha = () => document.querySelector<HTMLElement>('[data-workspace-id="a"]')!;
    expect(within(alpha()).queryByRole('button', { name: /Delete/ })).toBeNull();
    fireEvent.click(within(alpha()).getByRole('button', { name: /Rename/ }));
    const field = screen.getByLabelText('Workspace name');
    fireEvent.change(field, { target: { value: '   ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(services.workspaces.get().workspace?.name).toBe('Alpha');

    cleanup();
    services.workspaces.addWorkspace(workspace('b', 'Beta'));
    renderPage();
    const beta = document.querySelector<HTMLElement>('[data-workspace-id="b"]')!;
    expect(within(alpha()).queryByRole('button', { name: 'Switch' })).toBeNull();
    expect(within(alpha()).queryByRole('button', { name: /Delete/ })).toBeNull();
    fireEvent.click(within(beta).getByRole('button', { name: /Delete/ }));
    expect(services.workspaces.get().store.workspaces.map((w) => w.id)).toEqual(['a']);
    expect(sessionSnapshot(services).notice).toBe('Workspace deleted');
  });

  it('resets first-run setup after confirming and keeps other preferences', () => {
    localStorage.setItem('quorvane.theme', 'paper');
    renderPage();
    fireEvent.click(screen.getByRole('button', { name: 'Reset first-run setup' }));
    expect(screen.getByText('Clear saved workspace preferences and show the welcome screen again. Your note files on disk are not deleted.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Reset' }));
    expect(services.workspaces.get().needsSetup).toBe(true);
    expect(localStorage.getItem('quorvane.theme')).toBe('paper');
  });
});
