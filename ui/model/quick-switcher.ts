// What the quick switcher shows: the query, the rows found for it, which row
// is selected and whether a search is under way. Typing waits a moment before
// searching; every search takes a request number and only the newest answer
// may replace the rows, so a slow old answer never overwrites a newer one.
import { messageOf } from '../base/failure';
import { Observable } from '../base/observable';
import type { SearchHit } from './note-search';
import { SearchReplacedError } from './vault-finder';

export interface QuickSwitcherState {
  query: string;
  rows: readonly SearchHit[];
  /** The trimmed query the rows were found for ("" for the plain list of files). */
  found: string;
  selected: number;
  searching: boolean;
  /** Why the last search found nothing to show: it failed (the vault could not be read in full, no memory). */
  failure: string | null;
}

/** The search behind the rows: hits for a trimmed, non-empty query. */
export type SwitcherSearch = (query: string) => Promise<SearchHit[]>;

/** Pause after the last keystroke before a search starts. */
export const SWITCHER_SEARCH_DELAY_MS = 120;
/** How many files an empty query lists. */
export const SWITCHER_BROWSE_LIMIT = 20;

export class QuickSwitcherModel extends Observable<QuickSwitcherState> {
  private files: readonly string[];
  private request = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly search: SwitcherSearch,
    files: readonly string[],
    private readonly delayMs = SWITCHER_SEARCH_DELAY_MS,
  ) {
    super({ query: '', rows: [], found: '', selected: 0, searching: false, failure: null });
    this.files = files;
    this.run();
  }

  setQuery(query: string): void {
    if (query === this.get().query) return;
    this.update({ query });
    this.run();
  }

  /** The vault's files changed: the rows are found again. */
  setFiles(files: readonly string[]): void {
    if (files === this.files) return;
    this.files = files;
    this.run();
  }

  /** Moves the selection by `step` rows, stopping at the first and the last. */
  move(step: number): void {
    const { rows, selected } = this.get();
    if (rows.length === 0) return;
    this.select(Math.max(0, Math.min(rows.length - 1, selected + step)));
  }

  select(index: number): void {
    if (index !== this.get().selected && index >= 0 && index < this.get().rows.length) this.update({ selected: index });
  }

  /** The selected row's path, or null without rows. */
  chosen(): string | null {
    const { rows, selected } = this.get();
    return rows[selected]?.path ?? null;
  }

  /** The overlay closed: a pending or running search no longer lands. */
  dispose(): void {
    this.cancelWait();
    this.request += 1;
  }

  private run(): void {
    const query = this.get().query.trim();
    const request = ++this.request;
    this.cancelWait();
    if (!query) {
      const rows = this.files.slice(0, SWITCHER_BROWSE_LIMIT).map((path) => ({ path, snippet: '', score: 0 }));
      this.update({ rows, found: '', selected: 0, searching: false, failure: null });
      return;
    }
    this.update({ searching: true });
    this.timer = setTimeout(() => {
      this.timer = null;
      this.search(query).then(
        (rows) => {
          if (request === this.request) this.update({ rows, found: query, selected: 0, searching: false, failure: null });
        },
        (error: unknown) => {
          if (request !== this.request) return;
          // A replaced search leaves the rows as they were; a failed one shows no rows it did not find, and says why.
          if (error instanceof SearchReplacedError) this.update({ searching: false });
          else this.update({ rows: [], found: query, selected: 0, searching: false, failure: messageOf(error, 'The search failed.') });
        },
      );
    }, this.delayMs);
  }

  private cancelWait(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private update(changes: Partial<QuickSwitcherState>): void {
    this.set({ ...this.get(), ...changes });
  }
}
