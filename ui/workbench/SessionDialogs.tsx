import { baseName } from '../model/file-kinds';
import { ConfirmDialog } from '../widgets/ConfirmDialog';
import { useServices, useSessionState } from './services';

/** The session's questions about losing edits: closing a tab, closing the window, switching workspace. */
export function SessionDialogs() {
  const { session } = useServices();
  const { closeRequest, switchRequest, windowCloseRequest } = useSessionState();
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
