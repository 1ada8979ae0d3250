// A proposed edit beside the file's current text, side by side and read only,
// so a long change is reviewed without hunting for it in the note.
import { X } from 'lucide-react';
import { useEffect } from 'react';
import { DiffView } from '../../views/DiffView';
import { useReturnFocus } from '../../widgets/useReturnFocus';

export function DiffDialog({ path, before, after, onClose }: { path: string; before: string; after: string; onClose(): void }) {
  useReturnFocus();
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      onClose();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [onClose]);

  return (
    <div className="diff-backdrop" onPointerDown={(event) => event.target === event.currentTarget && onClose()}>
      <div className="diff-dialog" role="dialog" aria-label={`Changes to ${path}`}>
        <header className="diff-header">
          <span className="diff-title">
            Changes to <span className="mono">{path}</span>
          </span>
          <span className="diff-sides muted small">Current · Proposed</span>
          <button type="button" className="icon-button" title="Close (Esc)" aria-label="Close" onClick={onClose}>
            <X size={15} aria-hidden="true" />
          </button>
        </header>
        <DiffView path={path} before={before} after={after} />
      </div>
    </div>
  );
}
