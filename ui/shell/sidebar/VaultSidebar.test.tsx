// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { TreeNode } from '../../core-client/types';
import { WorkspaceService } from '../../store/workspace-service';
import { ServicesContext, type Services } from '../services';
import { VaultSidebar, type VaultSidebarProps } from './VaultSidebar';

const tree: TreeNode[] = [
  { name: 'ideas', path: 'ideas', type: 'folder', children: [{ name: 'Plan.md', path: 'ideas/Plan.md', type: 'file' }] },
  { name: 'a.md', path: 'a.md', type: 'file' },
];

const toolbarButton = (name: string) =>
  within(document.querySelector<HTMLElement>('.sidebar-toolbar')!).getByRole('button', { name });

function renderSidebar(overrides: Partial<VaultSidebarProps> = {}) {
  const props: VaultSidebarProps = {
    tree,
    activePath: null,
    collapsed: false,
    settingsActive: false,
    pendingCreate: null,
    onToggleCollapsed: vi.fn(),
    onSelect: vi.fn(),
    onCreateFile: vi.fn(async () => true),
    onCreateFolder: vi.fn(async () => true),
    onDelete: vi.fn(),
    onMove: vi.fn(),
    onOpenSettings: vi.fn(),
    onSearch: vi.fn(),
    onRevealPath: vi.fn(),
    onCopyPath: vi.fn(),
    onSwitchWorkspace: vi.fn(),
    onManageWorkspaces: vi.fn(),
    onNotice: vi.fn(),
    ...overrides,
  };
  const workspaces = new WorkspaceService();
  const services = { client: { isDesktop: () => false }, workspaces } as unknown as Services;
  render(
    <ServicesContext.Provider value={services}>
      <VaultSidebar {...props} />
    </ServicesContext.Provider>,
  );
  return props;
}

afterEach(cleanup);

describe('inline create', () => {
  it.each([
    ['sub/new.md', 'sub/new.md'],
    ['  spaced.md ', 'spaced.md'],
  ])('typing %j in the root creates %j', async (typed, path) => {
    const props = renderSidebar();
    fireEvent.click(toolbarButton('New note'));
    await userEvent.type(screen.getByPlaceholderText('filename.ext'), `${typed}{Enter}`);
    await waitFor(() => expect(props.onCreateFile).toHaveBeenCalledWith(path));
    await waitFor(() => expect(screen.queryByPlaceholderText('filename.ext')).toBeNull());
  });

  it('turns red without a message for unusable names and creates nothing', async () => {
    const props = renderSidebar();
    fireEvent.click(toolbarButton('New note'));
    const field = screen.getByPlaceholderText('filename.ext');
    for (const bad of ['../x', 'a//b']) {
      await userEvent.clear(field);
      await userEvent.type(field, `${bad}{Enter}`);
      await waitFor(() => expect(field.className).toContain('failed'));
    }
    expect(props.onCreateFile).not.toHaveBeenCalled();
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('names an existing item in any case, inside a folder too, and writes nothing', async () => {
    const props = renderSidebar();
    fireEvent.click(toolbarButton('New folder'));
    await userEvent.type(screen.getByPlaceholderText('folder name'), 'IDEAS{Enter}');
    expect(await screen.findByText('There is already a folder with name: ideas')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'OK' }));
    await userEvent.clear(screen.getByPlaceholderText('folder name'));
    await userEvent.type(screen.getByPlaceholderText('folder name'), 'ideas/plan.md{Enter}');
    expect(await screen.findByText('There is already a note with name: Plan.md')).toBeTruthy();
    expect(props.onCreateFolder).not.toHaveBeenCalled();
  });

  it('reports a refused creation with the normalised name', async () => {
    renderSidebar({ onCreateFile: vi.fn(async () => false) });
    fireEvent.click(toolbarButton('New note'));
    await userEvent.type(screen.getByPlaceholderText('filename.ext'), ' /x.md/ {Enter}');
    expect(await screen.findByText('Could not create “x.md”.')).toBeTruthy();
  });
});

describe('the context menu', () => {
  it('offers the entries of the item kind, and Escape closes only the menu', async () => {
    const props = renderSidebar();
    fireEvent.contextMenu(screen.getByText('ideas'));
    expect(screen.getAllByRole('menuitem').map((m) => m.textContent)).toEqual(['New note', 'New folder', 'Copy path', 'Delete folder']);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.contextMenu(screen.getByText('a'));
    expect(screen.getAllByRole('menuitem').map((m) => m.textContent)).toEqual(['Show in Files', 'Copy path', 'Delete file']);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Copy path' }));
    expect(props.onCopyPath).toHaveBeenCalledWith('a.md');
    fireEvent.contextMenu(screen.getByText('a'));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Delete file' }));
    expect(screen.getByText('Delete note “a.md”? This cannot be undone.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    expect(props.onDelete).toHaveBeenCalledWith('a.md', 'file');
  });
});

describe('rows', () => {
  it('previews on click, pins on double-click and folds folders', () => {
    const props = renderSidebar({ activePath: 'a.md' });
    fireEvent.click(screen.getByText('a'));
    expect(props.onSelect).toHaveBeenLastCalledWith('a.md');
    fireEvent.doubleClick(screen.getByText('a'));
    expect(props.onSelect).toHaveBeenLastCalledWith('a.md', true);
    expect(screen.getByText('Plan')).toBeTruthy();
    fireEvent.click(screen.getByText('ideas'));
    expect(screen.queryByText('Plan')).toBeNull();
  });
});
