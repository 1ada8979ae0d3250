// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { VAULT_PATH_STORAGE_KEY, WORKSPACES_STORAGE_KEY } from './local';
import { WorkspaceService } from './workspace-service';
import {
  activeWorkspace,
  createWorkspace,
  defaultWorkspaceName,
  parseWorkspaces,
  removeWorkspace,
  upsertWorkspace,
  type Workspace,
  type WorkspaceStore,
} from './workspaces';

const ws = (id: string, name: string, vaultPath = `/v/${id}`): Workspace => ({
  id,
  name,
  vaultPath,
  session: { tabs: [], activePath: null, previewPath: null },
  createdAt: 1,
  updatedAt: 1,
});

beforeEach(() => localStorage.clear());

describe('workspace records', () => {
  it.each([
    ['/Users/me/Notes/', 'Notes'],
    ['D:\\Vaults\\Work', 'Work'],
    ['', 'Workspace'],
    ['/', 'Workspace'],
  ])('names the folder %j as %j', (path, name) => {
    expect(defaultWorkspaceName(path)).toBe(name);
  });

  it('creates a record with a fresh empty session and the folder name for a blank name', () => {
    const a = createWorkspace('   ', '/a/b');
    const b = createWorkspace(' Mine ', '/a/b');
    expect(a.name).toBe('b');
    expect(b.name).toBe('Mine');
    expect(a.id).not.toBe(b.id);
    expect(a.session).toEqual({ tabs: [], activePath: null, previewPath: null });
    a.session.tabs.push('x.md');
    expect(b.session.tabs).toEqual([]);
    expect(a.createdAt).toBe(a.updatedAt);
  });

  it('loads only valid records and repairs the active id', () => {
    const text = JSON.stringify({
      activeId: 'gone',
      workspaces: [{ id: '', name: 'x', vaultPath: '/x' }, { id: 'b', name: 'B', vaultPath: '/b', extra: 7 }, { id: 'c' }],
    });
    const store = parseWorkspaces(text);
    expect(store.activeId).toBe('b');
    expect(store.workspaces).toEqual([
      { id: 'b', name: 'B', vaultPath: '/b', extra: 7, session: { tabs: [], activePath: null, previewPath: null } },
    ]);
    expect(parseWorkspaces('{not json')).toEqual({ activeId: null, workspaces: [] });
    expect(parseWorkspaces(null)).toEqual({ activeId: null, workspaces: [] });
  });

  it('sorts upserts by locale and keeps the upserted record first among equal names', () => {
    let store: WorkspaceStore = { activeId: 'b', workspaces: [ws('b', 'Banana'), ws('c', 'cherry')] };
    store = upsertWorkspace(store, ws('a', 'apple'));
    expect(store.workspaces.map((w) => w.name)).toEqual(['apple', 'Banana', 'cherry']);
    store = upsertWorkspace(store, ws('b2', 'Banana'));
    expect(store.workspaces.map((w) => w.id)).toEqual(['a', 'b2', 'b', 'c']);
    expect(store.activeId).toBe('b');
  });

  it('moves the active id to the first remaining record when the active one is removed', () => {
    const store = { activeId: 'b', workspaces: [ws('a', 'A'), ws('b', 'B'), ws('c', 'C')] };
    expect(removeWorkspace(store, 'b').activeId).toBe('a');
    expect(removeWorkspace(store, 'c').activeId).toBe('b');
    expect(activeWorkspace({ activeId: 'zz', workspaces: [ws('a', 'A')] })?.id).toBe('a');
    expect(activeWorkspace({ activeId: null, workspaces: [] })).toBeNull();
  });
});

describe('the workspace service', () => {
  it('starts in first run with nothing stored', () => {
    const service = new WorkspaceService();
    expect(service.get().ready).toBe(false);
    service.start();
    expect(service.get()).toMatchObject({ ready: true, needsSetup: true, workspace: null });
  });

  it('migrates the legacy vault path into one saved workspace', () => {
    localStorage.setItem(VAULT_PATH_STORAGE_KEY, '/x/Notes');
    const service = new WorkspaceService();
    service.start();
    const { workspace, needsSetup } = service.get();
    expect(needsSetup).toBe(false);
    expect(workspace).toMatchObject({ name: 'Notes', vaultPath: '/x/Notes', session: { tabs: [], activePath: null } });
    expect(JSON.parse(localStorage.getItem(WORKSPACES_STORAGE_KEY)!).activeId).toBe(workspace!.id);
  });

  it('saves every change at once and mirrors the active folder into the legacy key', () => {
    const service = new WorkspaceService();
    service.start();
    service.completeSetup(ws('a', 'A', '/vault/a'));
    expect(localStorage.getItem(VAULT_PATH_STORAGE_KEY)).toBe('/vault/a');
    service.addWorkspace(ws('b', 'B', '/vault/b'));
    expect(service.get().workspace?.id).toBe('a');
    service.setActiveWorkspace('b');
    expect(localStorage.getItem(VAULT_PATH_STORAGE_KEY)).toBe('/vault/b');
    service.updateWorkspace('b', { vaultPath: '/moved' });
    expect(localStorage.getItem(VAULT_PATH_STORAGE_KEY)).toBe('/vault/b');  // not on folder edits
    service.saveSession('a', { tabs: ['n.md'], activePath: 'n.md', previewPath: null });
    const saved = JSON.parse(localStorage.getItem(WORKSPACES_STORAGE_KEY)!);
    expect(saved.workspaces.find((w: Workspace) => w.id === 'a').session.tabs).toEqual(['n.md']);
    expect(saved.workspaces.find((w: Workspace) => w.id === 'a').updatedAt).toBeGreaterThan(1);
  });

  it('refuses to delete the last workspace and forgets everything on reset', () => {
    localStorage.setItem('quorvane.theme', 'paper');
    const service = new WorkspaceService();
    service.start();
    service.completeSetup(ws('a', 'A'));
    expect(service.deleteWorkspace('a')).toBe(false);
    expect(service.get().store.workspaces).toHaveLength(1);
    service.resetFirstRunSetup();
    expect(service.get()).toMatchObject({ needsSetup: true, workspace: null });
    expect(localStorage.getItem(WORKSPACES_STORAGE_KEY)).toBeNull();
    expect(localStorage.getItem(VAULT_PATH_STORAGE_KEY)).toBeNull();
    expect(localStorage.getItem('quorvane.theme')).toBe('paper');
    const next = new WorkspaceService();
    next.start();
    expect(next.get().needsSetup).toBe(true);
  });
});
