// A proposed edit beside the file's current text, side by side and read only,
// so a long change is reviewed without hunting for it in the note.
import { X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { languageForPath } from '../../views/language-for-path';
import { useThemeState } from '../../theme/context';
import { useReturnFocus } from '../../widgets/useReturnFocus';

export function DiffDialog({ path, before, after, onClose }: { path: string; before: string; after: string; onClose(): void }) {
  useReturnFocus();
  const host = useRef<HTMLDivElement>(null);
  const theme = useThemeState();
  const [failed, setFailed] = useState<string | null>(null);

  useEffect(() => {
    let disposed = false;
    let dispose = () => {};
    import('../../views/monaco-setup')
      .then(({ prepareEditorComponent }) => {
        if (disposed || !host.current) return;
        const api = prepareEditorComponent();
        const language = languageForPath(path);
        const original = api.editor.createModel(before, language);
        const modified = api.editor.createModel(after, language);
        const diff = api.editor.createDiffEditor(host.current, {
          readOnly: true,
          originalEditable: false,
          renderSideBySide: true,
          automaticLayout: true,
          wordWrap: 'on',
          minimap: { enabled: false },
          scrollBeyondLastLine: false,
          theme: theme.editorTheme,
        });
        diff.setModel({ original, modified });
        dispose = () => {
          diff.dispose();
          original.dispose();
          modified.dispose();
        };
      })
      .catch((error: unknown) => setFailed(error instanceof Error ? error.message : 'The comparison could not be shown'));
    return () => {
      disposed = true;
      dispose();
    };
    // The texts are those of the moment the dialog opened.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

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
        {failed ? <p className="chat-error">{failed}</p> : <div className="diff-host" ref={host} />}
      </div>
    </div>
  );
}
