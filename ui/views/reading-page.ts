// The read mode's page in the DOM: one element per piece of the note
// (markdown-pieces.ts). The first screenful renders at once, the rest in
// short steps so the page answers between them; a piece renders again only
// when its text, or what it is rendered against, changed, or when an embed
// it waited for has arrived.
import { renderMarkdown, type RenderContext } from './markdown';
import { firstScreenPieces, markdownChunks, type MarkdownPiece } from './markdown-pieces';

/** How long one step of rendering may hold the page. */
const STEP_MS = 8;

interface ShownPiece {
  piece: MarkdownPiece;
  element: HTMLElement;
  /** The context generation it was rendered in; -1 while not rendered. */
  generation: number;
  /** It showed something still on its way (an embed): render it again when that arrives. */
  waiting: boolean;
}

export interface ReadingPageOptions {
  /** The render context of a piece; its `missing.any` says afterwards whether something was not there yet. */
  context(): RenderContext & { missing: { any: boolean } };
  /** Called on each element just rendered (buttons, colouring). */
  decorate(element: HTMLElement): void;
  /** Called after each step that rendered something. */
  rendered(): void;
}

export class ReadingPage {
  private shown: ShownPiece[] = [];
  private generation = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private disposed = false;

  constructor(
    private readonly container: HTMLElement,
    private readonly options: ReadingPageOptions,
  ) {}

  /** Shows `text`: the first screenful before this returns, the rest in steps. */
  show(text: string): void {
    const pieces = markdownChunks(text);
    // Elements of pieces whose text is unchanged are kept, in order, wherever they now stand.
    const byText = new Map<string, ShownPiece[]>();
    for (const old of this.shown) byText.set(old.piece.text, [...(byText.get(old.piece.text) ?? []), old]);
    const next = pieces.map((piece): ShownPiece => {
      const kept = byText.get(piece.text)?.shift();
      if (kept) return { ...kept, piece };
      const element = document.createElement('div');
      element.className = 'md-piece';
      return { piece, element, generation: -1, waiting: false };
    });
    const keptElements = new Set(next.map((entry) => entry.element));
    for (const old of this.shown) if (!keptElements.has(old.element)) old.element.remove();
    next.forEach((entry, at) => {
      entry.element.dataset.start = String(entry.piece.line);
      if (this.container.children[at] !== entry.element) this.container.insertBefore(entry.element, this.container.children[at] ?? null);
    });
    this.shown = next;
    this.renderUpTo(firstScreenPieces(pieces) - 1);
    this.schedule();
  }

  /** What the pieces are rendered against changed (files, settings): all render again, in steps. */
  contextChanged(): void {
    this.generation++;
    const firstScreen = firstScreenPieces(this.shown.map((entry) => entry.piece));
    this.renderUpTo(firstScreen - 1);
    this.schedule();
  }

  /** Something waited for arrived: the pieces that waited render again. */
  arrived(): void {
    for (const entry of this.shown) if (entry.waiting) entry.generation = -1;
    this.schedule();
  }

  /** Renders every piece up to the one holding the note's 0-based `line` now. */
  renderThroughLine(line: number): void {
    const at = this.shown.findIndex((_, i) => i === this.shown.length - 1 || this.shown[i + 1].piece.line > line);
    this.renderUpTo(at);
  }

  /** Whether every piece is rendered and current. */
  get complete(): boolean {
    return this.shown.every((entry) => this.current(entry));
  }

  dispose(): void {
    this.disposed = true;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private current(entry: ShownPiece): boolean {
    return entry.generation === this.generation;
  }

  private renderUpTo(last: number): void {
    let any = false;
    for (let at = 0; at <= last && at < this.shown.length; at++) any = this.renderPiece(this.shown[at]) || any;
    if (any) this.options.rendered();
  }

  private renderPiece(entry: ShownPiece): boolean {
    if (this.current(entry)) return false;
    const context = this.options.context();
    entry.element.innerHTML = renderMarkdown(entry.piece.text, context);
    entry.generation = this.generation;
    entry.waiting = context.missing.any;
    this.options.decorate(entry.element);
    return true;
  }

  private schedule(): void {
    if (this.disposed || this.timer !== null || this.complete) return;
    this.timer = setTimeout(() => {
      this.timer = null;
      const until = performance.now() + STEP_MS;
      let any = false;
      for (const entry of this.shown) {
        if (performance.now() >= until) break;
        any = this.renderPiece(entry) || any;
      }
      if (any) this.options.rendered();
      this.schedule();
    }, 0);
  }
}

/** The 0-based note line of the block at the top of the scrolled page, or null when none is. */
export function topBlockLine(container: HTMLElement): number | null {
  const top = container.getBoundingClientRect().top;
  const blocks = container.querySelectorAll<HTMLElement>('.md-piece > [data-line]');
  // The first block whose bottom lies below the top edge; blocks are in page order.
  let low = 0;
  let high = blocks.length - 1;
  let found: HTMLElement | null = null;
  while (low <= high) {
    const middle = (low + high) >> 1;
    if (blocks[middle].getBoundingClientRect().bottom > top + 1) {
      found = blocks[middle];
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return found ? lineOfBlock(found) : null;
}

/** A rendered block's 0-based line in the note. */
export function lineOfBlock(block: HTMLElement): number {
  const piece = block.closest<HTMLElement>('.md-piece');
  return Number(piece?.dataset.start ?? 0) + Number(block.dataset.line ?? 0);
}

/** The last top-level block starting at or before `line`. */
export function blockAtLine(container: HTMLElement, line: number): HTMLElement | null {
  let found: HTMLElement | null = null;
  for (const block of container.querySelectorAll<HTMLElement>('.md-piece > [data-line]')) {
    if (lineOfBlock(block) > line) break;
    found = block;
  }
  return found;
}
