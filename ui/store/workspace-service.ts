// The page's one workspace store: the list of workspaces, which one is
// active, and whether first run is under way. Every change is saved at once.
import { VAULT_PATH_STORAGE_KEY, writeLocal } from './local';
import { Observable } from '../base/observable';
import {
  activeWorkspace,
  hasLegacyVaultPath,
  loadWorkspaces,
  migrateWorkspaces,
  removeWorkspace,
  resetWorkspaceData,
  saveWorkspaces,
  upsertWorkspace,
  type Session,
  type Workspace,
  type WorkspaceStore,
} from './workspaces';
import { readLocal } from './local';

export interface WorkspaceState {
  store: WorkspaceStore;
  workspace: Workspace | null;
  ready: boolean;
  needsSetup: boolean;
}

const initial: WorkspaceState = {
  store: { activeId: null, workspaces: [] },
  workspace: null,
  ready: false,
  needsSetup: false,
};

export class WorkspaceService extends Observable<WorkspaceState> {
  constructor() {
    super(initial);
  }

  /** Decides, once, between the stored workspaces, a migrated legacy vault and first run. */
  start(): void {
    let store = loadWorkspaces();
    let needsSetup = false;
    if (store.workspaces.length === 0) {
      if (hasLegacyVaultPath()) {
        store = migrateWorkspaces(store, readLocal(VAULT_PATH_STORAGE_KEY) ?? '');
        saveWorkspaces(store);
      } else {
        needsSetup = true;
      }
    }
    this.replace(store, { ready: true, needsSetup });
  }

  setStore(store: WorkspaceStore): void {
    this.commit(store);
    this.mirrorActiveFolder();
  }

  updateWorkspace(id: string, changes: Partial<Omit<Workspace, 'id'>>): void {
    const { store } = this.get();
    if (!store.workspaces.some((w) => w.id === id)) return;
    this.commit({
      ...store,
      workspaces: store.workspaces.map((w) => (w.id === id ? { ...w, ...changes, id, updatedAt: Date.now() } : w)),
    });
  }

  saveSession(id: string, session: Session): void {
    this.updateWorkspace(id, { session });
  }

  addWorkspace(record: Workspace): void {
    this.commit(upsertWorkspace(this.get().store, record));
  }

  deleteWorkspace(id: string): boolean {
    const { store } = this.get();
    if (store.workspaces.length <= 1) return false;
    this.commit(removeWorkspace(store, id));
    return true;
  }

  setActiveWorkspace(id: string): void {
    const { store } = this.get();
    if (!store.workspaces.some((w) => w.id === id)) return;
    this.commit({ ...store, activeId: id });
    this.mirrorActiveFolder();
  }

  completeSetup(record: Workspace): void {
    this.commit({ activeId: record.id, workspaces: [record] }, { needsSetup: false });
    this.mirrorActiveFolder();
  }

  resetFirstRunSetup(): void {
    resetWorkspaceData();
    this.replace({ activeId: null, workspaces: [] }, { needsSetup: true });
  }

  private commit(store: WorkspaceStore, flags: Partial<Pick<WorkspaceState, 'needsSetup'>> = {}): void {
    saveWorkspaces(store);
    this.replace(store, flags);
  }

  private replace(store: WorkspaceStore, flags: Partial<Pick<WorkspaceState, 'ready' | 'needsSetup'>>): void {
    const current = this.get();
    this.set({
      store,
      workspace: activeWorkspace(store),
      ready: flags.ready ?? current.ready,
      needsSetup: flags.needsSetup ?? current.needsSetup,
    });
  }

  /** The legacy single-vault key always names the active workspace's folder. */
  private mirrorActiveFolder(): void {
    const active = this.get().workspace;
    if (active) writeLocal(VAULT_PATH_STORAGE_KEY, active.vaultPath);
  }
}
