// Monaco's worker for the one-script build the window runs: the page's policy
// loads scripts from the page's own address only, so the worker's text travels
// inside this script and starts from a blob: address, which the policy allows
// for workers.
import EditorWorker from 'monaco-editor/editor/editor.worker?worker&inline';

export const startWorker = (): Worker => new EditorWorker();
