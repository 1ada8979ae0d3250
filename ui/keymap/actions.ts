// What each shortcut action does in the main window, as handlers on the
// keymap calling the document session and the pane layout. The palette's
// commands reuse the same pieces (shell/palette.ts).
import { SETTINGS_TAB_STORAGE_KEY, writeLocal, type MarkdownViewMode } from '../store/local';
import type { MainView, SessionState } from '../shell/document-session';
import { cycleTarget } from '../shell/layout';
import { isPreviewablePath } from '../views/file-kinds';
import type { ActionHandler, KeymapService } from './keymap-service';
import type { ShortcutActionId } from './chords';

export type OverlayFlag = 'quickSwitcherOpen' | 'paletteOpen' | 'chatOpen';

/** The document-session operations the actions and palette commands call. */
export interface ActionSession {
  get(): Pick<SessionState, 'tabs' | 'activePath' | 'fileViewMode' | 'mainView' | OverlayFlag>;
  openFile(path: string, pin?: boolean): Promise<void>;
  /** The save action for the active file; a failure is shown as the notice. */
  saveActive(): Promise<void>;
  requestCloseTab(path: string): void;
  requestSwitchWorkspace(id: string): void;
  setMainView(view: MainView): void;
  setFileViewMode(mode: MarkdownViewMode): void;
  revealActive(): Promise<void>;
  copyActivePath(): Promise<void>;
  /** Sets one overlay flag. */
  setOverlay(flag: OverlayFlag, open: boolean): void;
  /** `pendingCreate` = kind, the active file's folder ("" when none or at the top level), a fresh nonce. */
  requestCreate(kind: 'file' | 'folder'): void;
}

/** The pane layout's part in the actions (shell/layout.ts's LayoutService fits). */
export interface ActionLayout {
  get(): { vaultCollapsed: boolean };
  toggleVault(): void;
  toggleLinks(): void;
}

export interface ActionExtras {
  layout: ActionLayout;
}

/** The read/edit switch: only for markdown and HTML notes; the new mode is stored. */
export function toggleFileViewMode(session: ActionSession): void {
  const { activePath, fileViewMode } = session.get();
  if (!activePath || !isPreviewablePath(activePath)) return;
  session.setFileViewMode(fileViewMode === 'read' ? 'edit' : 'read');
}

/** Settings on its Workspaces tab: the tab is remembered first, so the page opens there. */
export function openWorkspaceSettings(session: ActionSession): void {
  writeLocal(SETTINGS_TAB_STORAGE_KEY, 'workspaces');
  session.setMainView('settings');
}

function cycleTabs(session: ActionSession, delta: 1 | -1): void {
  const { tabs, activePath } = session.get();
  const target = cycleTarget(tabs, activePath, delta);
  if (target !== null) void session.openFile(target);
}

/**
 * Registers the main window's handler for every action except "save", which
 * the note view registers while one is shown (so ⌘S passes through without
 * one). Answers the way to unregister them all.
 */
export function bindDefaultActions(keymap: KeymapService, session: ActionSession, extras: ActionExtras): () => void {
  const { layout } = extras;
  const requestCreate = (kind: 'file' | 'folder') => {
    // The inline name field lives in the vault sidebar, so the shortcut shows it first.
    if (layout.get().vaultCollapsed) layout.toggleVault();
    session.requestCreate(kind);
  };
  const handlers: Partial<Record<ShortcutActionId, ActionHandler>> = {
    quickSwitcher: () => session.setOverlay('quickSwitcherOpen', true),
    commandPalette: () => session.setOverlay('paletteOpen', true),
    nextTab: () => cycleTabs(session, 1),
    prevTab: () => cycleTabs(session, -1),
    closeTab: () => {
      const { mainView, activePath } = session.get();
      if (mainView === 'settings') session.setMainView('editor');
      else if (activePath) session.requestCloseTab(activePath);
    },
    toggleVault: () => layout.toggleVault(),
    toggleLinks: () => layout.toggleLinks(),
    togglePreview: () => toggleFileViewMode(session),
    settings: () => session.setMainView(session.get().mainView === 'settings' ? 'editor' : 'settings'),
    newFile: () => requestCreate('file'),
    newFolder: () => requestCreate('folder'),
    revealInFinder: () => void session.revealActive(),
    copyPath: () => void session.copyActivePath(),
    toggleAiChat: () => session.setOverlay('chatOpen', !session.get().chatOpen),
  };
  const unregister = Object.entries(handlers).map(([id, handler]) => keymap.register(id as ShortcutActionId, handler));
  return () => unregister.forEach((off) => off());
}
