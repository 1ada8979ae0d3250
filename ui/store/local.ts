// Every preference lives in the web view's local storage as a string. A read
// that fails reads as null and a refused write is dropped: preferences are
// never worth an error message.

export const WORKSPACES_STORAGE_KEY = 'quorvane.workspaces';
export const VAULT_PATH_STORAGE_KEY = 'quorvane.vaultPath';
export const THEME_STORAGE_KEY = 'quorvane.theme';
export const THEME_OVERRIDES_STORAGE_KEY = 'quorvane.themeOverrides';
export const COLOR_ICONS_STORAGE_KEY = 'quorvane.colorIcons';
export const SHORTCUTS_STORAGE_KEY = 'quorvane.shortcuts';
/** The actions whose chord the user set, the latest last: of two actions on one chord, the later wins. */
export const SHORTCUTS_ORDER_STORAGE_KEY = 'quorvane.shortcutsOrder';
export const SIDEBAR_STORAGE_KEY = 'quorvane.sidebarCollapsed';
export const RIGHT_SIDEBAR_STORAGE_KEY = 'quorvane.rightSidebarCollapsed';
export const LEFT_WIDTH_KEY = 'quorvane.leftSidebarWidth';
export const RIGHT_WIDTH_KEY = 'quorvane.rightSidebarWidth';
export const MARKDOWN_VIEW_STORAGE_KEY = 'quorvane.markdownView';
export const SETTINGS_TAB_STORAGE_KEY = 'quorvane.settingsTab';
export const AI_CONFIG_STORAGE_KEY = 'quorvane.ai';
export const AI_CHATS_STORAGE_KEY = 'quorvane.aiChats';

export const DEFAULT_THEME = 'carbon';

export const DEFAULT_LEFT_WIDTH = 240;
export const DEFAULT_RIGHT_WIDTH = 256;
export const MIN_SIDEBAR_WIDTH = 180;
export const RAIL_WIDTH = 40;
export const SNAP_COLLAPSE_WIDTH = 80;

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export function readLocal(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeLocal(key: string, value: string): void {
  tryWriteLocal(key, value);
}

/** Writes a value; false when storage refused it (full or unavailable), for what is worth telling. */
export function tryWriteLocal(key: string, value: string): boolean {
  const store = storage();
  if (!store) return false;
  try {
    store.setItem(key, value);
    return true;
  } catch {
    // full or unavailable: keep going with the value in memory
    return false;
  }
}

export function removeLocal(key: string): void {
  try {
    storage()?.removeItem(key);
  } catch {
    // as for writes
  }
}

export type MarkdownViewMode = 'read' | 'edit';

export function isMarkdownViewMode(value: unknown): value is MarkdownViewMode {
  return value === 'read' || value === 'edit';
}
