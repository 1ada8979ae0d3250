import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Failure } from '../base/failure';
import type { SearchHit } from './note-search';
import { SearchReplacedError } from './vault-finder';
import { QuickSwitcherModel, SWITCHER_SEARCH_DELAY_MS } from './quick-switcher';

/** A search whose answers the test gives, one pending call per query. */
function heldSearch() {
  const calls: { query: string; answer(paths: string[]): Promise<void>; fail(error?: Error): Promise<void> }[] = [];
  const search = (query: string) =>
    new Promise<SearchHit[]>((resolve, reject) => {
      calls.push({
        query,
        answer: async (paths) => resolve(paths.map((path) => ({ path, snippet: `in ${path}`, score: 25 }))),
        fail: async (error = new SearchReplacedError()) => reject(error),
      });
    });
  return { calls, search };
}

const files = Array.from({ length: 30 }, (_, i) => `note${String(i).padStart(2, '0')}.md`);
const paths = (model: QuickSwitcherModel) => model.get().rows.map((row) => row.path);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the quick switcher model', () => {
  it('lists the first 20 files at once for an empty query, without snippets', () => {
    const { calls, search } = heldSearch();
    const model = new QuickSwitcherModel(search, ['pic.png', ...files]);
    expect(model.get()).toMatchObject({ searching: false, selected: 0 });
    expect(model.get().rows).toHaveLength(20);
    expect(model.get().rows[0]).toEqual({ path: 'pic.png', snippet: '', score: 0 });
    expect(calls).toEqual([]);
  });

  it('waits after typing, searches only the last query, and keeps the old rows until its answer', async () => {
    const { calls, search } = heldSearch();
    const model = new QuickSwitcherModel(search, files);
    model.setQuery('w');
    await vi.advanceTimersByTimeAsync(SWITCHER_SEARCH_DELAY_MS - 1);
    model.setQuery('  we ');
    await vi.advanceTimersByTimeAsync(SWITCHER_SEARCH_DELAY_MS - 1);
    expect(calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls.map((c) => c.query)).toEqual(['we']);
    expect(model.get()).toMatchObject({ searching: true, found: '' });
    expect(paths(model)).toEqual(files.slice(0, 20));
    await calls[0].answer(['we.md', 'web.md']);
    expect(model.get()).toMatchObject({ searching: false, found: 'we', selected: 0 });
    expect(paths(model)).toEqual(['we.md', 'web.md']);
  });

  it('lets only the newest answer replace the rows and clear the flag', async () => {
    const { calls, search } = heldSearch();
    const model = new QuickSwitcherModel(search, files);
    model.setQuery('old');
    await vi.advanceTimersByTimeAsync(SWITCHER_SEARCH_DELAY_MS);
    model.setQuery('new');
    await vi.advanceTimersByTimeAsync(SWITCHER_SEARCH_DELAY_MS);
    await calls[1].answer(['new.md']);
    await calls[0].answer(['old.md']);
    expect(paths(model)).toEqual(['new.md']);

    model.setQuery('newer');
    await vi.advanceTimersByTimeAsync(SWITCHER_SEARCH_DELAY_MS);
    model.setQuery('newest');
    await vi.advanceTimersByTimeAsync(SWITCHER_SEARCH_DELAY_MS);
    await calls[2].answer(['newer.md']);
    expect(model.get()).toMatchObject({ searching: true, found: 'new' });
    // The newest is replaced by a search of the core's own: the rows stay, the flag goes.
    await calls[3].fail();
    expect(model.get()).toMatchObject({ searching: false, found: 'new', failure: null });
    expect(paths(model)).toEqual(['new.md']);
  });

  it('a search that failed shows no rows it did not find, and says why; the next answer clears it', async () => {
    const { calls, search } = heldSearch();
    const model = new QuickSwitcherModel(search, files);
    model.setQuery('plan');
    await vi.advanceTimersByTimeAsync(SWITCHER_SEARCH_DELAY_MS);
    await calls[0].answer(['plan.md']);
    const words = 'Not enough memory to search the notes. Close other programs or windows, then try again.';
    for (const failure of [new Failure(words, 'no-memory'), new Error('The folder “a/b” could not be read')]) {
      model.setQuery(`${model.get().query} x`);
      await vi.advanceTimersByTimeAsync(SWITCHER_SEARCH_DELAY_MS);
      await calls[calls.length - 1].fail(failure);
      expect(model.get()).toMatchObject({ rows: [], searching: false, failure: failure.message });
    }
    model.setQuery('plan');
    await vi.advanceTimersByTimeAsync(SWITCHER_SEARCH_DELAY_MS);
    await calls[calls.length - 1].answer(['plan.md']);
    expect(model.get()).toMatchObject({ failure: null });
    expect(paths(model)).toEqual(['plan.md']);
  });

  it('goes back to the plain list at once when the query is cleared, cancelling the wait', async () => {
    const { calls, search } = heldSearch();
    const model = new QuickSwitcherModel(search, files);
    model.setQuery('x');
    model.setQuery('');
    await vi.advanceTimersByTimeAsync(SWITCHER_SEARCH_DELAY_MS * 2);
    expect(calls).toEqual([]);
    expect(model.get().searching).toBe(false);
    model.setFiles(['fresh.md']);
    expect(paths(model)).toEqual(['fresh.md']);
  });

  it('moves the selection within the rows and answers the chosen path', async () => {
    const { calls, search } = heldSearch();
    const model = new QuickSwitcherModel(search, []);
    expect(model.chosen()).toBeNull();
    model.move(1);
    expect(model.get().selected).toBe(0);
    model.setQuery('q');
    await vi.advanceTimersByTimeAsync(SWITCHER_SEARCH_DELAY_MS);
    await calls[0].answer(['a.md', 'b.md', 'c.md']);
    for (const [step, selected] of [[1, 1], [1, 2], [1, 2], [-1, 1], [-1, 0], [-1, 0]]) {
      model.move(step);
      expect(model.get().selected).toBe(selected);
    }
    model.select(2);
    expect(model.chosen()).toBe('c.md');
  });
});
