// Two texts side by side in Monaco's diff editor, read only: the AI's
// proposals and the local history both compare with it.
import { useEffect, useRef, useState } from 'react';
import { useThemeState } from '../theme/context';
import { languageForPath } from './language-for-path';
import { unicodeHighlightFor } from './unicode-highlight';

/** Compares `before` (left) with `after` (right); a new pair of texts is a new comparison. */
export function DiffView({ path, before, after, className = 'diff-host' }: { path: string; before: string; after: string; className?: string }) {
  const host = useRef<HTMLDivElement>(null);
  const theme = useThemeState();
  const [failed, setFailed] = useState<string | null>(null);

  useEffect(() => {
    let disposed = false;
    let dispose = () => {};
    import('./monaco-setup')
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
          unicodeHighlight: unicodeHighlightFor(language),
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
    // The theme of the moment the texts arrived; the editor follows later theme changes by itself.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [path, before, after]);

  return failed ? <p className="error-text">{failed}</p> : <div className={className} ref={host} data-testid="diff-view" />;
}
