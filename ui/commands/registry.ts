// The one list of the window's actions: what each is called, where it is
// grouped, its default chord, when it applies and what it does. The keymap,
// the command palette, Settings → Shortcuts and every shortcut hint read it;
// an action is added here and nowhere else.
import type { MarkdownViewMode } from '../store/local';
import { isTextPath } from '../model/file-kinds';
import type { EditorState, MainView } from '../model/editor-group';
import type { OverlayFlag, OverlayState } from '../model/window-overlays';
import type { Chord } from './chord';

export type { OverlayFlag } from '../model/window-overlays';

/** The editor group's operations the actions call (model/editor-group.ts's EditorGroup fits). */
export interface ActionEditor {
  get(): Pick<EditorState, 'tabs' | 'activePath' | 'fileViewMode' | 'mainView'>;
  openFile(path: string, pin?: boolean): Promise<void>;
  /** The save action for the active file; a failure is shown as the notice. */
  saveActive(): Promise<void>;
  /** Whether the active file is a text whose contents are loaded (what a save writes). */
  canSaveActive(): boolean;
  requestCloseTab(path: string): void;
  setMainView(view: MainView): void;
  setFileViewMode(mode: MarkdownViewMode): void;
}

/** The switcher, palette and chat flags (model/window-overlays.ts's WindowOverlays fits). */
export interface ActionOverlays {
  get(): Pick<OverlayState, OverlayFlag>;
  setOverlay(flag: OverlayFlag, open: boolean): void;
}

/** The vault operations the actions call (model/vault-operations.ts's VaultOperations fits). */
export interface ActionVault {
  /** `pendingCreate` = kind, the active file's folder ("" when none or at the top level), a fresh nonce. */
  requestCreate(kind: 'file' | 'folder'): void;
  /** `pendingRename` = this path and a fresh nonce: the vault sidebar starts its inline rename. */
  requestRename(path: string): void;
  revealActive(): Promise<void>;
  copyActivePath(): Promise<void>;
}

/** Switching workspaces (model/workspace-session.ts's WorkspaceSession fits). */
export interface ActionWorkspace {
  requestSwitchWorkspace(id: string): void;
}

/** The pane layout's part in the actions (store/layout.ts's LayoutService fits). */
export interface ActionLayout {
  get(): { vaultCollapsed: boolean };
  toggleVault(): void;
  toggleLinks(): void;
}

/** A note's local history (model/local-history.ts's LocalHistory fits). */
export interface ActionHistory {
  show(path: string): unknown;
}

/** "Recently deleted" (model/recently-deleted.ts's RecentlyDeleted fits). */
export interface ActionDeleted {
  show(): unknown;
}

/** The services every action reaches, and the pieces of behaviour kept in one place each. */
export interface ActionContext {
  editor: ActionEditor;
  overlays: ActionOverlays;
  operations: ActionVault;
  workspace: ActionWorkspace;
  layout: ActionLayout;
  history: ActionHistory;
  deleted: ActionDeleted;
  /** The read/edit switch of the active note (markdown and HTML only). */
  toggleFileViewMode(): void;
  /** Settings on its Workspaces tab. */
  openWorkspaceSettings(): void;
  /** The next (1) or previous (-1) pinned tab. */
  cycleTabs(delta: 1 | -1): void;
}

export const ACTION_GROUPS = ['Navigation', 'View', 'Files', 'AI', 'Vault'] as const;
export type ActionGroup = (typeof ACTION_GROUPS)[number];

export interface ActionDefinition {
  readonly id: string;
  readonly label: string;
  /** Its group in Settings → Shortcuts. */
  readonly group: ActionGroup;
  /** The chord it has until the user binds another; null for an action reached only by the palette. */
  readonly chord: Chord | null;
  /** Its place in the command palette: the heading it sits under, and its rank. Absent: not listed. */
  readonly palette?: { readonly group: ActionGroup; readonly rank: number };
  /** Whether it can act now. When not, its key press passes through and the palette runs nothing. */
  applies?(context: ActionContext): boolean;
  run(context: ActionContext): void;
}

const chord = (code: string, flags: Partial<Omit<Chord, 'code'>> = {}): Chord =>
  Object.freeze({ code, meta: false, ctrl: false, alt: false, shift: false, ...flags });

function requestCreate({ operations, layout }: ActionContext, kind: 'file' | 'folder'): void {
  // The inline name field lives in the vault sidebar, so it is shown first.
  if (layout.get().vaultCollapsed) layout.toggleVault();
  operations.requestCreate(kind);
}

function requestRename({ editor, operations, layout }: ActionContext): void {
  const { activePath } = editor.get();
  if (!activePath) return;
  // The name field is the active file's row in the vault sidebar, so it is shown first.
  if (layout.get().vaultCollapsed) layout.toggleVault();
  operations.requestRename(activePath);
}

// Table order is the order of the Settings rows and, among actions sharing a chord, of matching.
export const ACTIONS = [
  {
    id: 'quickSwitcher',
    label: 'Jump to note',
    group: 'Navigation',
    chord: chord('KeyK', { meta: true }),
    palette: { group: 'Navigation', rank: 1 },
    run: ({ overlays }) => overlays.setOverlay('quickSwitcherOpen', true),
  },
  {
    id: 'commandPalette',
    label: 'Command palette',
    group: 'Navigation',
    chord: chord('KeyP', { meta: true }),
    run: ({ overlays }) => overlays.setOverlay('paletteOpen', true),
  },
  { id: 'nextTab', label: 'Next tab', group: 'Navigation', chord: chord('BracketRight', { meta: true, shift: true }), run: (c) => c.cycleTabs(1) },
  { id: 'prevTab', label: 'Previous tab', group: 'Navigation', chord: chord('BracketLeft', { meta: true, shift: true }), run: (c) => c.cycleTabs(-1) },
  // The keys other editors and browsers cycle tabs with, as further rebindable chords of the same moves.
  { id: 'nextTabCtrlTab', label: 'Next tab (second key)', group: 'Navigation', chord: chord('Tab', { ctrl: true }), run: (c) => c.cycleTabs(1) },
  { id: 'prevTabCtrlTab', label: 'Previous tab (second key)', group: 'Navigation', chord: chord('Tab', { ctrl: true, shift: true }), run: (c) => c.cycleTabs(-1) },
  { id: 'nextTabPageKey', label: 'Next tab (third key)', group: 'Navigation', chord: chord('PageDown', { ctrl: true }), run: (c) => c.cycleTabs(1) },
  { id: 'prevTabPageKey', label: 'Previous tab (third key)', group: 'Navigation', chord: chord('PageUp', { ctrl: true }), run: (c) => c.cycleTabs(-1) },
  {
    id: 'closeTab',
    label: 'Close tab',
    group: 'Navigation',
    chord: chord('KeyW', { meta: true }),
    run: ({ editor }) => {
      const { mainView, activePath } = editor.get();
      // Settings, or a file shown from outside: closing goes back to the tab.
      if (mainView !== 'editor') editor.setMainView('editor');
      else if (activePath) editor.requestCloseTab(activePath);
    },
  },
  {
    id: 'toggleVault',
    label: 'Toggle vault sidebar',
    group: 'View',
    chord: chord('KeyB', { meta: true }),
    palette: { group: 'View', rank: 10 },
    run: ({ layout }) => layout.toggleVault(),
  },
  {
    id: 'toggleLinks',
    label: 'Toggle links sidebar',
    group: 'View',
    chord: chord('KeyB', { meta: true, shift: true }),
    palette: { group: 'View', rank: 11 },
    run: ({ layout }) => layout.toggleLinks(),
  },
  {
    id: 'togglePreview',
    label: 'Toggle read/edit mode',
    group: 'View',
    chord: chord('KeyE', { meta: true, shift: true }),
    palette: { group: 'View', rank: 12 },
    run: (c) => c.toggleFileViewMode(),
  },
  {
    id: 'settings',
    label: 'Open settings',
    group: 'View',
    chord: chord('Comma', { meta: true }),
    palette: { group: 'Navigation', rank: 3 },
    // Settings, or back to the notes when it is already shown.
    run: ({ editor }) => editor.setMainView(editor.get().mainView === 'settings' ? 'editor' : 'settings'),
  },
  {
    id: 'save',
    label: 'Save file',
    group: 'Files',
    chord: chord('KeyS', { meta: true }),
    palette: { group: 'Files', rank: 6 },
    // The same save as the automatic one; with no text file open the key is left alone.
    applies: ({ editor }) => editor.canSaveActive(),
    run: ({ editor }) => void editor.saveActive(),
  },
  {
    id: 'newFile',
    label: 'New file',
    group: 'Files',
    chord: chord('KeyN', { meta: true }),
    palette: { group: 'Files', rank: 4 },
    run: (c) => requestCreate(c, 'file'),
  },
  {
    id: 'newFolder',
    label: 'New folder',
    group: 'Files',
    chord: chord('KeyN', { meta: true, shift: true }),
    palette: { group: 'Files', rank: 5 },
    run: (c) => requestCreate(c, 'folder'),
  },
  {
    id: 'revealInFinder',
    label: 'Show in Files',
    group: 'Files',
    chord: chord('KeyR', { meta: true, shift: true }),
    palette: { group: 'Files', rank: 7 },
    run: ({ operations }) => void operations.revealActive(),
  },
  {
    id: 'copyPath',
    label: 'Copy file path',
    group: 'Files',
    chord: chord('KeyC', { meta: true, alt: true }),
    palette: { group: 'Files', rank: 8 },
    run: ({ operations }) => void operations.copyActivePath(),
  },
  {
    id: 'renameFile',
    label: 'Rename file',
    group: 'Files',
    // A key without modifiers: in a text field or the code editor it stays theirs (see the key listener).
    // On a focused tree row the sidebar renames that row's item instead.
    chord: chord('F2'),
    palette: { group: 'Files', rank: 9 },
    applies: ({ editor }) => editor.get().activePath !== null,
    run: requestRename,
  },
  {
    id: 'history.show',
    label: 'Local history',
    group: 'Files',
    chord: null,
    palette: { group: 'Files', rank: 9.5 },
    // The active note's history: a text file shown in the editor.
    applies: ({ editor }) => {
      const { activePath, mainView } = editor.get();
      return mainView === 'editor' && activePath !== null && isTextPath(activePath);
    },
    run: ({ editor, history }) => {
      const { activePath } = editor.get();
      if (activePath) history.show(activePath);
    },
  },
  {
    id: 'history.deleted',
    label: 'Recently deleted',
    group: 'Vault',
    chord: null,
    palette: { group: 'Vault', rank: 14 },
    run: ({ deleted }) => deleted.show(),
  },
  {
    id: 'toggleAiChat',
    label: 'Toggle AI chat',
    group: 'AI',
    chord: chord('KeyJ', { meta: true }),
    palette: { group: 'Navigation', rank: 2 },
    run: ({ overlays }) => overlays.setOverlay('chatOpen', !overlays.get().chatOpen),
  },
  {
    id: 'manageWorkspaces',
    label: 'Manage workspaces',
    group: 'Vault',
    chord: null,
    palette: { group: 'Vault', rank: 13 },
    run: (c) => c.openWorkspaceSettings(),
  },
] as const satisfies readonly ActionDefinition[];

export type ActionId = (typeof ACTIONS)[number]['id'];

type KeyedAction = Extract<(typeof ACTIONS)[number], { chord: Chord }>;

/** The actions a key can be bound to. */
export type ShortcutActionId = KeyedAction['id'];

/** The actions that take a chord, in table order. */
export const KEYED_ACTIONS: readonly KeyedAction[] = ACTIONS.filter((action): action is KeyedAction => action.chord !== null);

export function actionById(id: ActionId): ActionDefinition {
  return ACTIONS.find((action) => action.id === id)!;
}
