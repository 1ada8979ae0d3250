// The workspace store: named vault folders, each with the tabs to restore.
// Plain functions over store values; the service in workspace-service.ts
// owns the one live store and writes it.
import { readLocal, removeLocal, VAULT_PATH_STORAGE_KEY, WORKSPACES_STORAGE_KEY, writeLocal } from './local';

export interface Session {
  tabs: string[];
  activePath: string | null;
  previewPath: string | null;
}

export interface Workspace {
  id: string;
  name: string;
  vaultPath: string;
  session: Session;
  createdAt: number;
  updatedAt: number;
  [extra: string]: unknown;
}

export interface WorkspaceStore {
  activeId: string | null;
  workspaces: Workspace[];
}

export const EMPTY_SESSION: Readonly<Session> = Object.freeze({ tabs: [], activePath: null, previewPath: null });

export const emptySession = (): Session => ({ tabs: [], activePath: null, previewPath: null });

export const EMPTY_STORE: Readonly<WorkspaceStore> = Object.freeze({ activeId: null, workspaces: [] });

export function defaultWorkspaceName(path: string): string {
  const pieces = path.replace(/\\/g, '/').split('/').filter(Boolean);
  return pieces.length ? pieces[pieces.length - 1] : 'Workspace';
}

function newId(now: number): string {
  const cryptoApi = globalThis.crypto as Crypto | undefined;
  if (cryptoApi && typeof cryptoApi.randomUUID === 'function') {
    try {
      return cryptoApi.randomUUID();
    } catch {
      // not a secure context: fall through
    }
  }
  return `ws-${now}-${Math.random().toString(36).slice(2, 9)}`;
}

export function createWorkspace(name: string, vaultPath: string): Workspace {
  const now = Date.now();
  const trimmed = name.trim();
  return {
    id: newId(now),
    name: trimmed || defaultWorkspaceName(vaultPath),
    vaultPath,
    session: emptySession(),
    createdAt: now,
    updatedAt: now,
  };
}

const nonEmptyString = (value: unknown): value is string => typeof value === 'string' && value.length > 0;

export function parseWorkspaces(text: string | null): WorkspaceStore {
  if (text === null) return { activeId: null, workspaces: [] };
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { activeId: null, workspaces: [] };
  }
  const raw = parsed && typeof parsed === 'object' ? (parsed as Record<string, unknown>) : {};
  const list = Array.isArray(raw.workspaces) ? raw.workspaces : [];
  const workspaces = list
    .filter(
      (entry): entry is Record<string, unknown> =>
        !!entry && typeof entry === 'object' && nonEmptyString(entry.id) && nonEmptyString(entry.vaultPath) && nonEmptyString(entry.name),
    )
    .map((entry) => ({ ...entry, session: entry.session ?? emptySession() }) as Workspace);
  const stored = raw.activeId;
  const activeId =
    typeof stored === 'string' && workspaces.some((w) => w.id === stored) ? stored : (workspaces[0]?.id ?? null);
  return { activeId, workspaces };
}

export function loadWorkspaces(): WorkspaceStore {
  return parseWorkspaces(readLocal(WORKSPACES_STORAGE_KEY));
}

export function saveWorkspaces(store: WorkspaceStore): void {
  writeLocal(WORKSPACES_STORAGE_KEY, JSON.stringify(store));
}

export function hasLegacyVaultPath(): boolean {
  return !!readLocal(VAULT_PATH_STORAGE_KEY);
}

export function resetWorkspaceData(): void {
  removeLocal(WORKSPACES_STORAGE_KEY);
  removeLocal(VAULT_PATH_STORAGE_KEY);
}

export function migrateWorkspaces(store: WorkspaceStore, fallbackPath: string): WorkspaceStore {
  if (store.workspaces.length > 0) return store;
  const path = readLocal(VAULT_PATH_STORAGE_KEY) || fallbackPath;
  const record = createWorkspace(defaultWorkspaceName(path), path);
  return { activeId: record.id, workspaces: [record] };
}

const localeOrder = new Intl.Collator();

export function upsertWorkspace(store: WorkspaceStore, record: Workspace): WorkspaceStore {
  const workspaces = [record, ...store.workspaces.filter((w) => w.id !== record.id)];
  // Array.prototype.sort is stable, so the upserted record leads among equal names.
  workspaces.sort((a, b) => localeOrder.compare(a.name, b.name));
  return { activeId: store.activeId, workspaces };
}

export function removeWorkspace(store: WorkspaceStore, id: string): WorkspaceStore {
  const workspaces = store.workspaces.filter((w) => w.id !== id);
  const activeId = store.activeId === id ? (workspaces[0]?.id ?? null) : store.activeId;
  return { activeId, workspaces };
}

export function activeWorkspace(store: WorkspaceStore): Workspace | null {
  return store.workspaces.find((w) => w.id === store.activeId) ?? store.workspaces[0] ?? null;
}
