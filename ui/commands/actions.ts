// The registry's actions put to work: the context they act on, their
// registration with the keymap, and running one from anywhere else (the
// palette, a button) with the same rule for when it applies.
import { SETTINGS_TAB_STORAGE_KEY, writeLocal } from '../store/local';
import { cycleTarget } from '../store/layout';
import { isPreviewablePath } from '../model/file-kinds';
import type { KeymapService } from './keymap-service';
import { actionById, KEYED_ACTIONS, type ActionContext, type ActionId, type ActionLayout, type ActionSession } from './registry';

export type { ActionContext, ActionLayout, ActionSession, OverlayFlag } from './registry';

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

export function actionContext(session: ActionSession, layout: ActionLayout): ActionContext {
  return {
    session,
    layout,
    toggleFileViewMode: () => toggleFileViewMode(session),
    openWorkspaceSettings: () => openWorkspaceSettings(session),
    cycleTabs: (delta) => {
      const { tabs, activePath } = session.get();
      const target = cycleTarget(tabs, activePath, delta);
      if (target !== null) void session.openFile(target);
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
