import { baseName } from '../views/file-kinds';
import { ConfirmDialog } from './ConfirmDialog';
import { useServices, useSessionState } from './services';

/** The session's three dialog slots: closing a tab, switching workspace, a disk conflict. */
export function SessionDialogs() {
  const { session } = useServices();
  const { closeRequest, switchRequest, conflict, windowCloseRequest } = useSessionState();
  if (conflict) {
    return (
      <ConfirmDialog
        key={`conflict-${conflict.path}`}
        request={{
          title: 'File changed on disk',
          message: `"${baseName(conflict.path)}" was modified outside Quorvane.`,
          confirmLabel: 'Reload from disk',
          cancelLabel: 'Keep my version',
        }}
        onConfirm={() => session.resolveConflict(true)}
        onCancel={() => session.resolveConflict(false)}
      />
    );
  }
  if (windowCloseRequest) {
    return (
      <ConfirmDialog
        request={{
          title: 'Unsaved changes',
          message: 'You have unsaved changes. Close Quorvane anyway? Unsaved changes will be lost.',
          confirmLabel: 'Close without saving',
          danger: true,
        }}
        onConfirm={() => session.confirmWindowClose()}
        onCancel={() => session.cancelWindowClose()}
      />
    );
  }
  if (closeRequest) {
    return (
      <ConfirmDialog
        request={{
          title: 'Unsaved changes',
          message: `"${baseName(closeRequest)}" has unsaved changes. Close anyway?`,
          confirmLabel: 'Close without saving',
          danger: true,
        }}
        onConfirm={() => session.confirmCloseTab()}
        onCancel={() => session.cancelCloseTab()}
      />
    );
  }
  if (switchRequest) {
    return (
      <ConfirmDialog
        request={{
          title: 'Unsaved changes',
          message: 'You have unsaved tabs. Switch workspace anyway? Unsaved changes will be lost.',
          confirmLabel: 'Switch workspace',
          danger: true,
        }}
        onConfirm={() => session.confirmSwitchWorkspace()}
        onCancel={() => session.cancelSwitchWorkspace()}
      />
    );
  }
  return null;
}
