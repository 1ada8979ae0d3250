// The code editor's options, the same for every note. A module of its own so
// that the editor benchmark creates its editors exactly as the note view does.
import type * as Monaco from 'monaco-editor/editor';

export const EDITOR_OPTIONS: Monaco.editor.IStandaloneEditorConstructionOptions = {
  fontFamily: 'JetBrains Mono, ui-monospace, monospace',
  fontSize: 13,
  minimap: { enabled: false },
  wordWrap: 'on',
  scrollBeyondLastLine: false,
  automaticLayout: true,
  links: true,
};
