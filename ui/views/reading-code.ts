// Code blocks in the read mode: a Copy button on each, and the colours of the
// editor's own tokenizers (its colouring call, in the editor's theme), given
// as a block comes near the screen, so a long note colours only what is read.
import { languageForFence } from './fence-languages';

/** How far outside the screen a block starts being coloured. */
const COLOUR_AHEAD_PX = 800;

export interface CodeColouring {
  /** The editor component's colouring call: the block's lines as coloured markup. */
  colorize(text: string, language: string): Promise<string>;
  copy(text: string): Promise<void>;
}

/** Buttons and colouring for the code blocks of one reading page. */
export class ReadingCode {
  private readonly observer: IntersectionObserver | null;
  /** The code of each block as written: once coloured, its text shows spaces as the editor draws them. */
  private readonly written = new WeakMap<Element, string>();

  constructor(
    root: HTMLElement,
    private readonly colouring: CodeColouring,
  ) {
    this.observer =
      typeof IntersectionObserver === 'function'
        ? new IntersectionObserver((entries) => this.near(entries), { root, rootMargin: `${COLOUR_AHEAD_PX}px 0px` })
        : null;
  }

  /** Gives the code blocks of a freshly rendered element their button, and colours them when near. */
  decorate(element: HTMLElement): void {
    for (const pre of element.querySelectorAll<HTMLElement>('pre')) {
      const code = pre.querySelector('code');
      if (!code || pre.parentElement?.classList.contains('code-block')) continue;
      this.written.set(code, code.textContent ?? '');
      const block = document.createElement('div');
      block.className = 'code-block';
      if (pre.dataset.line !== undefined) block.dataset.line = pre.dataset.line;
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'code-copy';
      button.textContent = 'Copy';
      button.addEventListener('click', () => this.copy(code, button));
      pre.replaceWith(block);
      block.append(button, pre);
      const language = languageForFence(/(?:^|\s)language-(\S+)/.exec(code.className)?.[1] ?? '');
      if (language) {
        code.dataset.language = language;
        this.observer?.observe(code);
      }
    }
  }

  dispose(): void {
    this.observer?.disconnect();
  }

  private near(entries: IntersectionObserverEntry[]): void {
    for (const entry of entries) {
      if (!entry.isIntersecting) continue;
      const code = entry.target as HTMLElement;
      this.observer?.unobserve(code);
      const text = this.written.get(code) ?? '';
      this.colouring.colorize(text.replace(/\n$/, ''), code.dataset.language ?? '').then(
        (markup) => {
          // A block rendered again meanwhile is a new element; this one may be gone.
          if (!code.isConnected) return;
          code.innerHTML = markup;
          code.classList.add('coloured');
        },
        () => undefined,  // left plain: the colours are a help, the text is all there
      );
    }
  }

  private copy(code: Element, button: HTMLButtonElement): void {
    this.colouring.copy(this.written.get(code) ?? code.textContent ?? '').then(
      () => {
        button.textContent = 'Copied';
        setTimeout(() => (button.textContent = 'Copy'), 1500);
      },
      () => (button.textContent = 'Could not copy'),
    );
  }
}
