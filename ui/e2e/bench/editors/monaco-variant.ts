// Monaco as the note view has it: the page's own bundling of the component
// (its features, languages, themes and CFML), the link provider and opener
// registered once, the note view's options and the default palette's theme.
// The note view's own per-key work (link decorations, the document model) is
// left out, as it would be the same over any editor.
import * as setup from '../../../views/monaco-setup';
import { registerLinkProviderAndOpener } from '../../../views/editor-links';
import { EDITOR_OPTIONS } from '../../../views/editor-options';
import { languageForPath } from '../../../views/language-for-path';
import { startWorker } from './monaco-worker';
import type { BenchEditor } from './bench-editor';

const api = setup.prepareEditorComponent();
setup.registerOnce('links', registerLinkProviderAndOpener);

globalThis.MonacoEnvironment = { getWorker: startWorker };

export function mount(host: HTMLElement, text: string, fileName: string): BenchEditor {
  const instance = api.editor.create(host, {
    ...EDITOR_OPTIONS,
    value: text,
    language: languageForPath(fileName),
    theme: 'quorvane-carbon',
  });
  instance.setPosition({ lineNumber: 1, column: 1 });
  instance.focus();
  const lines = () => host.querySelector('.view-lines');
  return {
    text: () => instance.getValue(),
    shows: (line) => (lines()?.textContent ?? '').replace(/\u00a0/g, ' ').includes(line),
    // Monaco's default token class is mtk1; any other is a colour from the grammar.
    coloured: () => !!lines()?.querySelector('span[class^="mtk"]:not(.mtk1)'),
    focused: () => instance.hasTextFocus(),
    placeCaret(offset) {
      const model = instance.getModel();
      if (!model) return;
      const position = model.getPositionAt(offset);
      instance.setPosition(position);
      instance.revealPositionInCenter(position);
      instance.focus();
    },
    destroy() {
      const model = instance.getModel();
      instance.dispose();
      model?.dispose();
    },
  };
}
