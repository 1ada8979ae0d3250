// The baseline: a plain text field holding the note, styled like the editors.
import type { BenchEditor } from './bench-editor';

export function mount(host: HTMLElement, text: string): BenchEditor {
  const field = document.createElement('textarea');
  field.spellcheck = false;
  field.value = text;
  field.style.cssText =
    'width:100%;height:100%;box-sizing:border-box;border:0;outline:0;resize:none;padding:4px 8px;' +
    'font:13px "JetBrains Mono", ui-monospace, monospace;background:#1D1F24;color:#E8E6E1;';
  host.appendChild(field);
  field.setSelectionRange(0, 0);
  field.focus();
  return {
    text: () => field.value,
    shows: (line) => field.value.startsWith(line),
    coloured: () => true,
    focused: () => document.activeElement === field,
    placeCaret(offset) {
      field.setSelectionRange(offset, offset);
      field.focus();
    },
    destroy: () => field.remove(),
  };
}
