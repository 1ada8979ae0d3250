// @vitest-environment jsdom
import './testing/monaco-dom';
import { afterEach, describe, expect, it } from 'vitest';
import { languageForPath } from './language-for-path';
import { monaco, prepareEditorComponent } from './monaco-setup';
import { unicodeHighlightFor } from './unicode-highlight';

prepareEditorComponent();

const made: { dispose(): void }[] = [];
afterEach(() => made.splice(0).forEach((thing) => thing.dispose()));

/** A real editor for `path`, made as the note view makes it. */
function editorFor(path: string) {
  const language = languageForPath(path);
  const editor = monaco.editor.create(document.createElement('div'), { value: 'It’s\u00a0here', language, unicodeHighlight: unicodeHighlightFor(language) });
  made.push(editor, { dispose: () => editor.getModel()?.dispose() });
  return editor;
}

/** What the editor took from the options: whether it marks look-alikes, invisible characters and any non-ASCII. */
const marks = (editor: ReturnType<typeof editorFor>) => {
  const taken = editor.getOption(monaco.editor.EditorOption.unicodeHighlighting);
  return [taken.ambiguousCharacters, taken.invisibleCharacters, taken.nonBasicASCII];
};

describe('the editor’s marks for unusual characters', () => {
  it.each([
    ['Notes/Letter.md', [false, false, false]],
    ['README.markdown', [false, false, false]],
    ['todo.txt', [false, false, false]],
    ['Jenkinsfile', [false, false, false]],
    ['guide.rst', [false, false, false]],
    ['query.sql', [true, true, 'inUntrustedWorkspace']],
    ['src/app.ts', [true, true, 'inUntrustedWorkspace']],
    ['page.html', [true, true, 'inUntrustedWorkspace']],
  ])('%s', (path, expected) => {
    expect(marks(editorFor(path))).toEqual(expected);
  });

  it('come back when a note is renamed to code, and go when it is renamed back', () => {
    const editor = editorFor('draft.md');
    editor.updateOptions({ unicodeHighlight: unicodeHighlightFor(languageForPath('draft.ts')) });
    expect(marks(editor)).toEqual([true, true, 'inUntrustedWorkspace']);
    editor.updateOptions({ unicodeHighlight: unicodeHighlightFor(languageForPath('draft.md')) });
    expect(marks(editor)).toEqual([false, false, false]);
  });
});
