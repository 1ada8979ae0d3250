// Monaco's worker for the chunked build (its sizes): the worker file, started
// from a copy in the page's memory, read before the first editor as the app
// reads its worker file when the first note opens.
import workerUrl from 'monaco-editor/editor/editor.worker?worker&url';

const source = URL.createObjectURL(new Blob([await (await fetch(workerUrl)).text()], { type: 'text/javascript' }));
export const startWorker = (): Worker => new Worker(source);
