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
    renameChord: { code: 'F2', meta: false, ctrl: false, alt: false, shift: false },
    activePath: null,
    collapsed: false,
    settingsActive: false,
    pendingCreate: null,
    onToggleCollapsed: vi.fn(),
    onSelect: vi.fn(),
    onCreateFile: vi.fn(async () => true),
    onCreateFolder: vi.fn(async () => true),
    onDelete: vi.fn(),
    onShowDeleted: vi.fn(),
    onMove: vi.fn(),
    onRename: vi.fn(async () => ({ ok: true as const })),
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
  const sidebar = (shown: VaultSidebarProps) => (
    <ServicesContext.Provider value={services}>
      <VaultSidebar {...shown} />
    </ServicesContext.Provider>
  );
  const view = render(sidebar(props));
  redraw = (changes) => view.rerender(sidebar({ ...props, ...changes }));
  return props;
}

/** Draws the sidebar of the last `renderSidebar` again with changed props, keeping its state. */
let redraw: (changes: Partial<VaultSidebarProps>) => void;

afterEach(cleanup);

describe('inline create', () => {
  it.each([
    ['sub/new.md', 'sub/new.md'],
    ['  spaced.md ', 'spaced.md'],
  ])('typing %j in the root creates %j', async (typed, path) => {
    const props = renderSidebar();
    fireEvent.click(toolbarButton('New note'));
    await userEvent.type(screen.getByLabelText('New note name'), `${typed}{Enter}`);
    await waitFor(() => expect(props.onCreateFile).toHaveBeenCalledWith(path));
    await waitFor(() => expect(screen.queryByLabelText('New note name')).toBeNull());
  });

  it('turns red for unusable names, says why, and creates nothing', async () => {
    const props = renderSidebar();
    fireEvent.click(toolbarButton('New note'));
    const field = screen.getByLabelText('New note name');
    for (const [bad, reason] of [
      ['../x', /^A name cannot be “\.” or “\.\.”/],
      ['a//b', /^A name cannot contain “\/\/”/],
      ['.env', /^“\.env” would be hidden/],
    ] as const) {
      await userEvent.clear(field);
      await userEvent.type(field, `${bad}{Enter}`);
      await waitFor(() => expect(field.className).toContain('failed'));
      expect(screen.getByRole('alertdialog').textContent).toMatch(reason);
      fireEvent.click(screen.getByRole('button', { name: 'OK' }));
    }
    expect(props.onCreateFile).not.toHaveBeenCalled();
  });

  it('explains a file name without an extension while it is typed, and keeps the name as typed', async () => {
    const props = renderSidebar();
    fireEvent.click(toolbarButton('New note'));
    const field = screen.getByLabelText('New note name');
    expect(field.getAttribute('placeholder')).toMatch(/extension/);
    await userEvent.type(field, 'README');
    expect(screen.getByRole('status').textContent).toBe('“README” has no extension. The extension chooses the file\'s kind: add .md for a note.');
    await userEvent.type(field, '.md');
    expect(screen.queryByRole('status')).toBeNull();
    await userEvent.type(field, '{Backspace}{Backspace}{Backspace}{Enter}');
    await waitFor(() => expect(props.onCreateFile).toHaveBeenCalledWith('README'));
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
    await userEvent.type(screen.getByLabelText('New note name'), ' /x.md/ {Enter}');
    expect(await screen.findByText('Could not create “x.md”.')).toBeTruthy();
  });
});

describe('the context menu', () => {
  it('offers the entries of the item kind, and Escape closes only the menu', async () => {
    const props = renderSidebar();
    fireEvent.contextMenu(screen.getByText('ideas'));
    expect(screen.getAllByRole('menuitem').map((m) => m.textContent)).toEqual([
      'New note',
      'New folder',
      'Copy path',
      'RenameF2',
      'Recently deleted',
      'Delete folder',
    ]);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Recently deleted' }));
    expect(props.onShowDeleted).toHaveBeenCalledOnce();
    fireEvent.contextMenu(screen.getByText('ideas'));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.contextMenu(screen.getByText('a'));
    expect(screen.getAllByRole('menuitem').map((m) => m.textContent)).toEqual(['Show in Files', 'Copy path', 'RenameF2', 'Delete file']);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Copy path' }));
    expect(props.onCopyPath).toHaveBeenCalledWith('a.md');
    fireEvent.contextMenu(screen.getByText('a'));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Delete file' }));
    // The question is the vault operations' to ask: the menu hands the item over.
    expect(props.onDelete).toHaveBeenCalledExactlyOnceWith('a.md', 'file');
  });

  it("offers creating and Recently deleted on the tree's empty area, and not on a row", () => {
    const props = renderSidebar();
    fireEvent.contextMenu(screen.getByRole('tree'));
    expect(screen.getAllByRole('menuitem').map((m) => m.textContent)).toEqual(['New note', 'New folder', 'Recently deleted']);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Recently deleted' }));
    expect(props.onShowDeleted).toHaveBeenCalledOnce();
  });
});

describe('deleting from a row', () => {
  it.each([
    ['Delete folder', 'ideas', 'folder'],
    ['Delete a.md', 'a.md', 'file'],
  ])('%s hands the item to the delete (which asks first)', (button, path, kind) => {
    const props = renderSidebar();
    fireEvent.click(screen.getAllByRole('button', { name: button })[0]);
    expect(props.onDelete).toHaveBeenCalledExactlyOnceWith(path, kind);
    // A press on a row's button neither opens nor folds the row.
    expect(props.onSelect).not.toHaveBeenCalled();
    expect(screen.getByText('Plan')).toBeTruthy();
  });
});

describe('inline rename', () => {
  const field = () => screen.getByRole<HTMLInputElement>('textbox', { name: /^New name for / });

  it('opens from the context menu with the stem selected, and renames in place on Enter', async () => {
    const props = renderSidebar();
    fireEvent.contextMenu(screen.getByText('Plan'));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Rename' }));
    expect(field().value).toBe('Plan.md');
    expect([field().selectionStart, field().selectionEnd]).toEqual([0, 4]);
    expect(document.activeElement).toBe(field());
    await userEvent.keyboard('Goal{Enter}');
    await waitFor(() => expect(props.onRename).toHaveBeenCalledWith('ideas/Plan.md', 'Goal.md'));
    await waitFor(() => expect(screen.queryByRole('textbox')).toBeNull());
  });

  it('renames a folder from the rename key on its focused row, the whole name selected', async () => {
    const props = renderSidebar();
    const row = screen.getByText('ideas').closest<HTMLElement>('[role="treeitem"]')!;
    row.focus();
    fireEvent.keyDown(row, { code: 'F2', key: 'F2' });
    expect([field().selectionStart, field().selectionEnd]).toEqual([0, 5]);
    await userEvent.keyboard('plans{Enter}');
    await waitFor(() => expect(props.onRename).toHaveBeenCalledWith('ideas', 'plans'));
  });

  it.each([
    ['Escape', '{Escape}'],
    ['Enter on the same name', '{Enter}'],
    ['Enter on a blank name', '{Control>}a{/Control}{Backspace}{Enter}'],
  ])('gives up on %s without renaming', async (_name, keys) => {
    const props = renderSidebar();
    fireEvent.contextMenu(screen.getByText('a'));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Rename' }));
    await userEvent.type(field(), keys);
    await waitFor(() => expect(screen.queryByRole('textbox')).toBeNull());
    expect(props.onRename).not.toHaveBeenCalled();
  });

  it('gives up when the field loses the focus unchanged, and renames when it was changed', async () => {
    const props = renderSidebar();
    fireEvent.contextMenu(screen.getByText('a'));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Rename' }));
    field().blur();
    await waitFor(() => expect(screen.queryByRole('textbox')).toBeNull());
    fireEvent.contextMenu(screen.getByText('a'));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Rename' }));
    await userEvent.keyboard('b');
    field().blur();
    await waitFor(() => expect(props.onRename).toHaveBeenCalledWith('a.md', 'b.md'));
  });

  it.each([
    ['an existing name, in any case', 'IDEAS', 'There is already a folder with name: ideas'],
    ['a slash', 'x/a.md', 'A name cannot contain “/” or “\\”: renaming keeps the item in its folder; drag it to move it.'],
    ['a hidden name', '.a.md', '“.a.md” would be hidden: the vault does not list names that begin with a dot.'],
  ])('refuses %s with its reason, and the field stays for another try', async (_name, typed, message) => {
    const props = renderSidebar();
    fireEvent.contextMenu(screen.getByText('a'));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Rename' }));
    await userEvent.clear(field());
    await userEvent.keyboard(`${typed}{Enter}`);
    expect((await screen.findByRole('alertdialog')).textContent).toContain(message);
    expect(field().className).toContain('failed');
    fireEvent.click(screen.getByRole('button', { name: 'OK' }));
    await waitFor(() => expect(document.activeElement).toBe(field()));
    expect(props.onRename).not.toHaveBeenCalled();
  });

  it('shows the reason a rename failed and keeps the field', async () => {
    renderSidebar({ onRename: vi.fn(async () => ({ ok: false as const, message: 'Permission denied (os error 13)' })) });
    fireEvent.contextMenu(screen.getByText('a'));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Rename' }));
    await userEvent.keyboard('z{Enter}');
    expect((await screen.findByRole('alertdialog')).textContent).toContain('Permission denied (os error 13)');
    expect(field().value).toBe('z.md');
  });

  it('starts on request for a row inside a closed folder, opening the folder', async () => {
    renderSidebar();
    fireEvent.click(screen.getByText('ideas'));
    expect(screen.queryByText('Plan')).toBeNull();
    redraw({ pendingRename: { path: 'ideas/Plan.md', nonce: 1 } });
    expect(field().value).toBe('Plan.md');
    expect(document.activeElement).toBe(field());
    await userEvent.keyboard('{Escape}');
    // The same request drawn again is not a new one.
    redraw({ pendingRename: { path: 'ideas/Plan.md', nonce: 1 } });
    expect(screen.queryByRole('textbox')).toBeNull();
    expect(screen.getByText('Plan')).toBeTruthy();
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

  it('folds to the rail and back with its folders open or closed as they were', () => {
    renderSidebar();
    fireEvent.click(screen.getByText('ideas'));
    redraw({ collapsed: true });
    expect(screen.queryByRole('tree')).toBeNull();
    expect(screen.getByRole('button', { name: 'Show vault' })).toBeTruthy();
    redraw({ collapsed: false });
    expect(screen.getByText('ideas')).toBeTruthy();
    expect(screen.queryByText('Plan')).toBeNull();
  });
});
