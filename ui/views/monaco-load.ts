// The editor component, loaded once per page from the page's own files (on
// the first note opened or the first code block coloured) and prepared once.
import type * as Monaco from 'monaco-editor/editor';
import { registerLinkProviderAndOpener } from './editor-links';

export type MonacoApi = typeof Monaco;

let monacoLoad: Promise<MonacoApi> | null = null;

export function loadMonaco(): Promise<MonacoApi> {
  monacoLoad ??= import('./monaco-setup').then((setup) => {
    const api = setup.prepareEditorComponent();
    setup.registerOnce('links', registerLinkProviderAndOpener);
    return api;
  });
  return monacoLoad;
}
