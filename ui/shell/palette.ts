// The command palette's list: built afresh from the live bindings and the
// workspaces so hints and entries are never stale (the active file and its
// text are read when a command runs), then filtered and cut into runs of one
// group for display.
import { formatChord, type Bindings, type ShortcutActionId } from '../keymap/chords';
import { openWorkspaceSettings, toggleFileViewMode, type ActionLayout, type ActionSession } from '../keymap/actions';

export interface PaletteCommand {
  id: string;
  label: string;
  group: string;
  /** The action's current chord as display text, when it has one. */
  shortcut?: string;
  run(): void;
}

export interface PaletteInputs {
  bindings: Bindings;
  /** Every workspace, in store order. */
  workspaces: readonly { id: string; name: string }[];
  activeWorkspaceId: string | null;
  session: ActionSession;
  layout: Pick<ActionLayout, 'toggleVault' | 'toggleLinks'>;
}

export function buildPaletteCommands({ bindings, workspaces, activeWorkspaceId, session, layout }: PaletteInputs): PaletteCommand[] {
  const hint = (id: ShortcutActionId) => formatChord(bindings[id]);
  const commands: PaletteCommand[] = [
    { id: 'jump', label: 'Jump to note', group: 'Navigation', shortcut: hint('quickSwitcher'), run: () => session.setOverlay('quickSwitcherOpen', true) },
    { id: 'ai', label: 'Toggle AI chat', group: 'Navigation', shortcut: hint('toggleAiChat'), run: () => session.setOverlay('chatOpen', !session.get().chatOpen) },
    // Unlike the shortcut, the palette only opens Settings.
    { id: 'settings', label: 'Open settings', group: 'Navigation', shortcut: hint('settings'), run: () => session.setMainView('settings') },
    // Unlike the shortcut, a collapsed sidebar stays collapsed; its name field waits there.
    { id: 'new-file', label: 'New file', group: 'Files', shortcut: hint('newFile'), run: () => session.requestCreate('file') },
    { id: 'new-folder', label: 'New folder', group: 'Files', shortcut: hint('newFolder'), run: () => session.requestCreate('folder') },
    {
      id: 'save',
      label: 'Save file',
      group: 'Files',
      shortcut: hint('save'),
      // The same save as the shortcut and the automatic one.
      run: () => void session.saveActive(),
    },
    { id: 'reveal', label: 'Reveal in Finder', group: 'Files', shortcut: hint('revealInFinder'), run: () => void session.revealActive() },
    { id: 'copy', label: 'Copy file path', group: 'Files', shortcut: hint('copyPath'), run: () => void session.copyActivePath() },
    { id: 'vault', label: 'Toggle vault sidebar', group: 'View', shortcut: hint('toggleVault'), run: () => layout.toggleVault() },
    { id: 'links', label: 'Toggle links sidebar', group: 'View', shortcut: hint('toggleLinks'), run: () => layout.toggleLinks() },
    { id: 'preview', label: 'Toggle read/edit mode', group: 'View', shortcut: hint('togglePreview'), run: () => toggleFileViewMode(session) },
    { id: 'workspaces', label: 'Manage workspaces', group: 'Vault', run: () => openWorkspaceSettings(session) },
  ];
  for (const workspace of workspaces) {
    if (workspace.id === activeWorkspaceId) continue;
    commands.push({
      id: `workspace-${workspace.id}`,
      label: `Switch to ${workspace.name}`,
      group: 'Vault',
      run: () => session.requestSwitchWorkspace(workspace.id),
    });
  }
  return commands;
}

/** Commands whose label or group contains the trimmed query, ignoring case; order kept. */
export function filterCommands<C extends Pick<PaletteCommand, 'label' | 'group'>>(commands: readonly C[], query: string): C[] {
  const needle = query.trim().toLowerCase();
  if (!needle) return [...commands];
  return commands.filter((c) => c.label.toLowerCase().includes(needle) || c.group.toLowerCase().includes(needle));
}

/** Consecutive commands of one group; each run is shown under its own heading. */
export function groupRuns<C extends Pick<PaletteCommand, 'group'>>(commands: readonly C[]): { group: string; commands: C[] }[] {
  const runs: { group: string; commands: C[] }[] = [];
  for (const command of commands) {
    const last = runs[runs.length - 1];
    if (last && last.group === command.group) last.commands.push(command);
    else runs.push({ group: command.group, commands: [command] });
  }
  return runs;
}
