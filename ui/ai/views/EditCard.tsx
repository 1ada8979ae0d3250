// A proposed file edit: its path, how it changes the file, and what the user
// can do with it (preview, dismiss, compare) until approved or reverted.
import { Check, Eye, FilePenLine, GitCompare, LoaderCircle, X } from 'lucide-react';
import { useEffect, useState, useSyncExternalStore } from 'react';
import { failureKind } from '../../core-client';
import { editSummary, type ProposedEdit } from '../model/reply-parts';
import { useServices } from '../../services/services';
import { DiffDialog } from './DiffDialog';

/** The file's text as this window holds it (unsaved edits included), else as on disk; undefined when there is no file. */
function useCurrentText(path: string, refresh: unknown): string | undefined | null {
  const { documents, client } = useServices();
  const held = useSyncExternalStore(documents.subscribeAll, () => documents.textOf(path));
  const [disk, setDisk] = useState<string | undefined | null>(null);
  useEffect(() => {
    if (held !== undefined) return;
    let current = true;
    client.readFile(path).then(
      (text) => current && setDisk(text),
      (error) => current && setDisk(failureKind(error) === 'not-found' ? undefined : null),
    );
    return () => {
      current = false;
    };
  }, [client, path, held, refresh]);
  return held !== undefined ? held : disk;
}

export function EditCard({ editKey, edit }: { editKey: string; edit: ProposedEdit }) {
  const { proposals, editor } = useServices();
  const state = useSyncExternalStore(proposals.subscribe, proposals.get);
  const editState = state.states.get(editKey) ?? 'pending';
  const [comparing, setComparing] = useState(false);
  // null while the file is being read (or could not be): no summary yet.
  const current = useCurrentText(edit.path, editState);
  if (editState === 'declined') return null;
  const opening = state.opening === editKey;
  const busy = state.opening !== null || state.banner !== null;
  const failure = state.failures.get(editKey);
  return (
    <div className={`chat-edit-card ${editState}`} data-edit-key={editKey}>
      <div className="chat-edit-row">
        <FilePenLine size={15} className="chat-edit-icon" aria-hidden="true" />
        <div className="chat-edit-main">
          <button type="button" className="chat-edit-path" title={edit.path} onClick={() => void editor.openFile(edit.path, true)}>
            {edit.path}
          </button>
          <div className="chat-edit-summary">{current === null ? ' ' : editSummary(current, edit.content)}</div>
        </div>
        {(editState === 'pending' || editState === 'previewing') && (
          <button type="button" className="icon-button" title="Show changes" aria-label="Show changes" onClick={() => setComparing(true)}>
            <GitCompare size={14} aria-hidden="true" />
          </button>
        )}
        {editState === 'applied' ? (
          <span className="chat-edit-status applied">
            <Check size={14} aria-hidden="true" /> Approved
          </span>
        ) : editState === 'previewing' ? (
          <span className="chat-edit-status previewing">
            <Eye size={14} aria-hidden="true" /> Reviewing
          </span>
        ) : (
          <>
            <button
              type="button"
              className="button chat-edit-preview"
              disabled={busy}
              onClick={() => void proposals.preview(editKey, edit.path, edit.content)}
            >
              {opening && <LoaderCircle size={13} className="spin" aria-hidden="true" />} Preview
            </button>
            <button
              type="button"
              className="icon-button"
              title="Dismiss"
              aria-label="Dismiss"
              disabled={busy}
              onClick={() => proposals.setEditState(editKey, 'declined')}
            >
              <X size={14} aria-hidden="true" />
            </button>
          </>
        )}
      </div>
      {failure && <p className="chat-edit-failure">{failure}</p>}
      {comparing && <DiffDialog path={edit.path} before={current ?? ''} after={edit.content} onClose={() => setComparing(false)} />}
    </div>
  );
}
