// The editor comparison's page side, run in the real window by the
// benchmark: opens a note in one editor at a time inside a fixed panel over
// the window, says how soon it was editable and coloured, and records each key
// press's time to the end of the next frame.
import type { BenchEditor, BenchVariant } from './bench-editor';

export type EditorKind = 'textarea' | 'monaco' | 'codemirror';

// Chunked, as the sizes are counted; in the window the page's policy refuses
// any script from another address, so there each editor is one script of its
// own, run by the benchmark through the driver before its first note, which
// leaves it in `window.__editorBenchVariants`.
const VARIANTS: Record<EditorKind, () => Promise<BenchVariant>> = import.meta.env.VITE_BENCH_SCRIPT
  ? {
      textarea: () => ran('textarea'),
      monaco: () => ran('monaco'),
      codemirror: () => ran('codemirror'),
    }
  : {
      textarea: () => import('./textarea-variant'),
      monaco: () => import('./monaco-variant'),
      codemirror: () => import('./codemirror-variant'),
    };

function ran(kind: EditorKind): Promise<BenchVariant> {
  const variant = (window as { __editorBenchVariants?: Partial<Record<EditorKind, BenchVariant>> }).__editorBenchVariants?.[kind];
  return variant ? Promise.resolve(variant) : Promise.reject(new Error(`the ${kind} editor's script was not run in this window`));
}

const loaded = new Map<EditorKind, BenchVariant>();
let shown: { editor: BenchEditor; host: HTMLElement } | null = null;
const latencies: number[] = [];

/** Resolves once the frame after this call has been drawn (a task queued from its animation frame). */
export function afterNextFrame(): Promise<void> {
  return new Promise((resolve) =>
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve();
      channel.port2.postMessage(0);
    }),
  );
}

async function until(condition: () => boolean, what: string, limitMs = 30_000): Promise<void> {
  const end = performance.now() + limitMs;
  while (!condition()) {
    if (performance.now() > end) throw new Error(`the editor never ${what}`);
    await new Promise((r) => requestAnimationFrame(r));
  }
}

/**
 * Opens `text` as `fileName` in the editor `kind` (loading the component the
 * first time) and answers the milliseconds from the call until the note was
 * shown with the keyboard in it and that frame drawn, and until it was coloured.
 */
export async function open(kind: EditorKind, fileName: string, text: string): Promise<{ editable: number; coloured: number }> {
  close();
  const start = performance.now();
  let variant = loaded.get(kind);
  if (!variant) {
    variant = await VARIANTS[kind]();
    loaded.set(kind, variant);
  }
  const host = document.createElement('div');
  host.id = 'editor-bench-host';
  host.style.cssText = 'position:fixed;left:280px;top:48px;width:900px;height:640px;z-index:1000;background:#1D1F24;';
  document.body.appendChild(host);
  const editor = variant.mount(host, text, fileName);
  shown = { editor, host };
  const firstLine = text.slice(0, text.indexOf('\n'));
  await until(() => editor.shows(firstLine) && editor.focused(), 'showed the note with the keyboard in it');
  await afterNextFrame();
  const editable = performance.now() - start;
  await until(() => editor.coloured(), 'coloured the note');
  await afterNextFrame();
  return { editable, coloured: performance.now() - start };
}

export function close(): void {
  shown?.editor.destroy();
  shown?.host.remove();
  shown = null;
}

export function placeCaret(offset: number): void {
  shown?.editor.placeCaret(offset);
}

export const text = (): string => shown?.editor.text() ?? '';
export const focused = (): boolean => shown?.editor.focused() ?? false;

/** Starts recording anew; answers what was recorded since the last call. */
export function takeLatencies(): number[] {
  return latencies.splice(0);
}

// Each key's latency: from the event's time stamp to a task queued from the
// next animation frame, which runs once that frame (the editor's own work and
// paint included) is done.
window.addEventListener(
  'keydown',
  (event) => {
    const begin = event.timeStamp;
    void afterNextFrame().then(() => latencies.push(performance.now() - begin));
  },
  true,
);
