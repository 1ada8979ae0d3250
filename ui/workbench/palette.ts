// The command palette's list: the registry's actions that have a place in
// it, with their live chords, and a switch to each other workspace; then
// filtered and cut into runs of one group for display.
import { formatChord, type Bindings, type ShortcutActionId } from '../commands/chords';
import { runAction, type ActionContext } from '../commands/actions';
import { ACTIONS, type ActionId } from '../commands/registry';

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
  context: ActionContext;
}

export function buildPaletteCommands({ bindings, workspaces, activeWorkspaceId, context }: PaletteInputs): PaletteCommand[] {
  const listed = ACTIONS.filter((action) => 'palette' in action).sort((a, b) => a.palette!.rank - b.palette!.rank);
  const commands: PaletteCommand[] = listed.map((action) => ({
    id: action.id,
    label: action.label,
    group: action.palette!.group,
    shortcut: action.chord ? formatChord(bindings[action.id as ShortcutActionId]) : undefined,
    run: () => runAction(action.id as ActionId, context),
  }));
  for (const workspace of workspaces) {
    if (workspace.id === activeWorkspaceId) continue;
    commands.push({
      id: `workspace-${workspace.id}`,
      label: `Switch to ${workspace.name}`,
      group: 'Vault',
      run: () => context.workspace.requestSwitchWorkspace(workspace.id),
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
