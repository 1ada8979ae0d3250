// Keys typed for a note whose editor does not exist yet: after Enter in a new
// note's name field, the file is created, opened and its editor built, which
// takes a moment; keys typed meanwhile are kept here, in order, and typed
// into that editor once it exists, instead of landing on the page's body.

/** What a kept key does in the editor: type text, or delete the character before the caret. */
export type KeptKey = { text: string } | { deleteLeft: true };

export interface KeyTarget {
  type(text: string): void;
  deleteLeft(): void;
}

/** The key a keydown stands for in a note's text, or null for keys that are not typing (shortcuts, arrows). */
export function keptKeyOf(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'isComposing'>): KeptKey | null {
  if (event.ctrlKey || event.metaKey || event.altKey || event.isComposing) return null;
  if (event.key === 'Enter') return { text: '\n' };
  if (event.key === 'Backspace') return { deleteLeft: true };
  return [...event.key].length === 1 ? { text: event.key } : null;
}

/** Plays kept keys into an editor, runs of text as one typing. */
export function playKeys(keys: readonly KeptKey[], target: KeyTarget): void {
  let run = '';
  for (const key of keys) {
    if ('text' in key) {
      run += key.text;
      continue;
    }
    if (run) target.type(run);
    run = '';
    target.deleteLeft();
  }
  if (run) target.type(run);
}

/** Given up on an editor that never came (the create failed): keys stop being kept. */
const GIVE_UP_MS = 10_000;

export class TypeAhead {
  private keys: KeptKey[] = [];
  private stopListening: (() => void) | null = null;
  private giveUp: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly target: Window = window) {}

  /**
   * From now until the next editor takes them (or `cancel`), typing keys are
   * kept: those that would land on `field` (the name field just submitted)
   * or on nothing (the page's body). Keys for any other field or editor are theirs.
   */
  begin(field: Element | null = null): void {
    this.cancel();
    const onKey = (event: KeyboardEvent) => {
      const target = event.target;
      const nowhere = target === null || target === this.target || target === this.target.document.body || target === this.target.document.documentElement;
      if (!nowhere && target !== field) return;
      const key = keptKeyOf(event);
      if (!key) return;
      event.preventDefault();
      event.stopPropagation();
      this.keys.push(key);
    };
    this.target.addEventListener('keydown', onKey, { capture: true });
    this.stopListening = () => this.target.removeEventListener('keydown', onKey, { capture: true });
    this.giveUp = setTimeout(() => this.cancel(), GIVE_UP_MS);
  }

  get active(): boolean {
    return this.stopListening !== null;
  }

  /** An editor is ready for typing: it gets the kept keys and typing goes to it directly from now on. */
  deliverTo(editor: KeyTarget): void {
    if (!this.active) return;
    const keys = this.keys;
    this.cancel();
    playKeys(keys, editor);
  }

  cancel(): void {
    this.stopListening?.();
    this.stopListening = null;
    if (this.giveUp !== null) clearTimeout(this.giveUp);
    this.giveUp = null;
    this.keys = [];
  }
}

/** The window's one type-ahead. */
export const typeAhead = new TypeAhead();
