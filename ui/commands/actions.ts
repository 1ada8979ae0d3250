// The registry's actions put to work: the context they act on, their
// registration with the keymap, and running one from anywhere else (the
// palette, a button) with the same rule for when it applies.
import { SETTINGS_TAB_STORAGE_KEY, writeLocal } from '../store/local';
import { cycleTarget } from '../store/layout';
import { isPreviewablePath } from '../model/file-kinds';
import type { KeymapService } from './keymap-service';
import { actionById, KEYED_ACTIONS, type ActionContext, type ActionEditor, type ActionId } from './registry';

export type { ActionContext, ActionDeleted, ActionEditor, ActionHistory, ActionLayout, ActionOverlays, ActionVault, ActionWorkspace, OverlayFlag } from './registry';

/** The read/edit switch: only for markdown and HTML notes; the new mode is stored. */
export function toggleFileViewMode(editor: ActionEditor): void {
  const { activePath, fileViewMode } = editor.get();
  if (!activePath || !isPreviewablePath(activePath)) return;
  editor.setFileViewMode(fileViewMode === 'read' ? 'edit' : 'read');
}

/** Settings on its Workspaces tab: the tab is remembered first, so the page opens there. */
export function openWorkspaceSettings(editor: Pick<ActionEditor, 'setMainView'>): void {
  writeLocal(SETTINGS_TAB_STORAGE_KEY, 'workspaces');
  editor.setMainView('settings');
}

/** The context the actions run with, over the services of a window. */
export function actionContext(
  services: Pick<ActionContext, 'editor' | 'overlays' | 'operations' | 'workspace' | 'layout' | 'history' | 'deleted'>,
): ActionContext {
  const { editor, overlays, operations, workspace, layout, history, deleted } = services;
  return {
    editor,
    overlays,
    operations,
    workspace,
    layout,
    history,
    deleted,
    toggleFileViewMode: () => toggleFileViewMode(editor),
    openWorkspaceSettings: () => openWorkspaceSettings(editor),
    cycleTabs: (delta) => {
      const { tabs, activePath } = editor.get();
      const target = cycleTarget(tabs, activePath, delta);
      if (target !== null) void editor.openFile(target);
    },
  };
}

export function actionApplies(id: ActionId, context: ActionContext): boolean {
  const action = actionById(id);
  return !action.applies || action.applies(context);
}

/** Runs an action as its key would: nothing when it does not apply now. */
export function runAction(id: ActionId, context: ActionContext): void {
  if (actionApplies(id, context)) actionById(id).run(context);
}

/** Registers every keyed action with the keymap; answers the way to unregister them all. */
export function bindActions(keymap: KeymapService, context: ActionContext): () => void {
  const unregister = KEYED_ACTIONS.map((action) =>
    keymap.register(
      action.id,
      () => action.run(context),
      () => actionApplies(action.id, context),
    ),
  );
  return () => unregister.forEach((off) => off());
}
