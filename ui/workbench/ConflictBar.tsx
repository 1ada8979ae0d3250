import { useSyncExternalStore } from 'react';
import { baseName } from '../model/file-kinds';
import { useServices } from './services';

/**
 * "File changed on disk", one file at a time in the order the questions
 * arose. A bar over the main column rather than a dialog: it appears while the
 * user types and must not take the keyboard, so the next key cannot answer it.
 */
export function ConflictBar() {
  const { editor, documents } = useServices();
  const conflicts = useSyncExternalStore(documents.subscribeAll, documents.conflicts);
  if (conflicts.length === 0) return null;
  const path = conflicts[0];
  return (
    <div className="conflict-bar" role="alert" aria-label="File changed on disk" data-testid="conflict-bar" data-path={path}>
      <div className="conflict-text">
        <span className="conflict-title">File changed on disk</span>
        <span className="conflict-message" title={path}>
          "{baseName(path)}" was modified outside Quorvane.
        </span>
      </div>
      {conflicts.length > 1 && <span className="conflict-count">1 of {conflicts.length}</span>}
      <button type="button" className="button" onMouseDown={(e) => e.preventDefault()} onClick={() => editor.resolveConflict(path, false)}>
        Keep my version
      </button>
      <button type="button" className="button" onMouseDown={(e) => e.preventDefault()} onClick={() => editor.resolveConflict(path, true)}>
        Reload from disk
      </button>
    </div>
  );
}
