// A proposed file edit: its path, how it changes the file, and what the user
// can do with it (preview, dismiss, compare) until approved or reverted.
import { Ban, Check, Eye, FilePenLine, GitCompare, LoaderCircle, X } from 'lucide-react';
import { useEffect, useState, useSyncExternalStore } from 'react';
import { failureKind } from '../../core-client';
import { editSummary, type ProposedEdit } from '../model/reply-parts';
import { proposalPathRefusal } from '../model/proposal-paths';
import { useServices } from '../../services/services';
import { DiffDialog } from './DiffDialog';

/** The file's text as this window holds it (unsaved edits included), else as on disk; undefined when there is no file. */
function useCurrentText(path: string | null, refresh: unknown): string | undefined | null {
  const { documents, client } = useServices();
  const held = useSyncExternalStore(documents.subscribeAll, () => (path === null ? undefined : documents.textOf(path)));
  const [disk, setDisk] = useState<string | undefined | null>(null);
  useEffect(() => {
    // A refused path is not read: it may lead out of the vault.
    if (held !== undefined || path === null) return;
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

/**
 * Why the proposal may not write its path: by the path's own text at once,
 * else as the core finds it (the vault's .gitignore, links on the way).
 * Undefined while the core is asked; null when it may write.
 */
function useRefusal(path: string): string | null | undefined {
  const { client } = useServices();
  const own = proposalPathRefusal(path);
  const [core, setCore] = useState<{ path: string; refusal: string | null } | null>(null);
  useEffect(() => {
    if (own !== null) return;
    let current = true;
    client.proposalPathRefusal(path).then(
      (refusal) => current && setCore({ path, refusal }),
      (error: unknown) =>
        current && setCore({ path, refusal: `Refused: where it would write could not be checked (${error instanceof Error ? error.message : String(error)}).` }),
    );
    return () => {
      current = false;
    };
  }, [client, path, own]);
  if (own !== null) return own;
  return core?.path === path ? core.refusal : undefined;
}

/** A proposal that may not be written: its path and the reason, and nothing to do but dismiss it. */
function RefusedCard({ editKey, path, refusal }: { editKey: string; path: string; refusal: string }) {
  const { proposals } = useServices();
  return (
    <div className="chat-edit-card refused" data-edit-key={editKey}>
      <div className="chat-edit-row">
        <Ban size={15} className="chat-edit-icon" aria-hidden="true" />
        <div className="chat-edit-main">
          <span className="chat-edit-path" title={path}>
            {path}
          </span>
          <div className="chat-edit-refusal">{refusal}</div>
        </div>
        <button type="button" className="icon-button" title="Dismiss" aria-label="Dismiss" onClick={() => proposals.setEditState(editKey, 'declined')}>
          <X size={14} aria-hidden="true" />
        </button>
      </div>
    </div>
  );
}

export function EditCard({ editKey, edit }: { editKey: string; edit: ProposedEdit }) {
  const { proposals, editor } = useServices();
  const state = useSyncExternalStore(proposals.subscribe, proposals.get);
  const editState = state.states.get(editKey) ?? 'pending';
  const [comparing, setComparing] = useState(false);
  const refusal = useRefusal(edit.path);
  // null while the file is being read (or could not be): no summary yet.
  const current = useCurrentText(refusal ? null : edit.path, editState);
  if (editState === 'declined') return null;
  // Only a card still to be acted on is refused: one already approved was written when it was allowed.
  if (refusal && editState === 'pending') return <RefusedCard editKey={editKey} path={edit.path} refusal={refusal} />;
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
              disabled={busy || refusal === undefined}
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
