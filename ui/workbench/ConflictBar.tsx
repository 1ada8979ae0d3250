import { useSyncExternalStore } from 'react';
import { baseName } from '../model/file-kinds';
import { useServices, useSlice } from './services';

/**
 * "File changed on disk" for the note shown, and only for it: the question
 * stands with the note it is about (other notes waiting are marked on their
 * tabs), so its answer can never act on a note the user is not looking at. A
 * bar over the main column rather than a dialog: it appears while the user
 * types and must not take the keyboard, so the next key cannot answer it.
 */
export function ConflictBar() {
  const { editor, documents } = useServices();
  const conflicts = useSyncExternalStore(documents.subscribeAll, documents.conflicts);
  const path = useSlice(editor, (s) => s.activePath);
  if (path === null || !conflicts.includes(path)) return null;
  return (
    <div className="conflict-bar" role="alert" aria-label="File changed on disk" data-testid="conflict-bar" data-path={path}>
      <div className="conflict-text">
        <span className="conflict-title">File changed on disk</span>
        <span className="conflict-message" title={path}>
          "{baseName(path)}" was modified outside Quorvane.
        </span>
      </div>
      {conflicts.length > 1 && <span className="conflict-count">{conflicts.indexOf(path) + 1} of {conflicts.length}</span>}
      <button type="button" className="button" onMouseDown={(e) => e.preventDefault()} onClick={() => editor.resolveConflict(path, false)}>
        Keep my version
      </button>
      <button type="button" className="button" onMouseDown={(e) => e.preventDefault()} onClick={() => editor.resolveConflict(path, true)}>
        Reload from disk
      </button>
    </div>
  );
}
