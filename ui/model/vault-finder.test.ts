import { describe, expect, it } from 'vitest';
import { rankHits, type SearchHit } from './note-search';
import { createVaultFinder, rankInSteps, SearchReplacedError, type FinderClient } from './vault-finder';

const notes: Record<string, string> = { 'b.md': 'tie', 'B.md': 'tie', 'a.md': 'tie', 'tie.md': 'tie', 'pic.png': '' };

function clientFor(
  desktop: boolean,
  answer: { hits: { path: string; snippet: string; score: number }[]; ties?: { score: number; paths: string[] }; replaced: boolean },
) {
  const asked: unknown[] = [];
  const client = {
    isDesktop: () => desktop,
    listFiles: async () => Object.keys(notes),
    readFile: async (path: string) => notes[path],
    searchNotes: async (...args: unknown[]) => {
      asked.push(args);
      return answer;
    },
    searchSnippets: async (query: string, paths: string[]) => {
      asked.push(['snippets', query, paths]);
      return paths.map((path) => `made for ${path}`);
    },
  } as unknown as FinderClient;
  return { finder: createVaultFinder(client), asked };
}

describe('the vault finder', () => {
  it('asks the core with the query trimmed and in lower case, then orders ties in the locale and cuts', async () => {
    const hits = ['b.md', 'B.md', 'a.md'].map((path) => ({ path, snippet: 'tie', score: 25 }));
    const { finder, asked } = clientFor(true, { hits: [...hits, { path: 'tie.md', snippet: 'tie', score: 105 }], replaced: false });
    expect((await finder.searchVault('  TIE ', 3, 'switcher')).map((h) => h.path)).toEqual(['tie.md', 'a.md', 'b.md']);
    expect(asked).toEqual([['tie', 3, 'switcher']]);
  });

  it('asks the core only for the snippets of the ties it shows, when the core left them out', async () => {
    const ties = { score: 25, paths: ['d.md', 'c.md', 'b.md', 'a.md'] };
    const { finder, asked } = clientFor(true, { hits: [{ path: 'tie.md', snippet: 'tie', score: 105 }], ties, replaced: false });
    expect(await finder.searchVault('tie', 3)).toEqual([
      { path: 'tie.md', snippet: 'tie', score: 105 },
      { path: 'a.md', snippet: 'made for a.md', score: 25 },
      { path: 'b.md', snippet: 'made for b.md', score: 25 },
    ]);
    expect(asked).toEqual([['tie', 3, ''], ['snippets', 'tie', ['a.md', 'b.md']]]);
  });

  it('answers what the page computes in a browser, and rejects a search a newer one replaced', async () => {
    const browser = clientFor(false, { hits: [], replaced: false });
    expect((await browser.finder.searchVault('tie', 30)).map((h) => [h.path, h.score])).toEqual([
      ['tie.md', 65], ['a.md', 25], ['b.md', 25], ['B.md', 25],
    ]);
    expect(browser.asked).toEqual([]);
    const replaced = clientFor(true, { hits: [], replaced: true });
    await expect(replaced.finder.searchVault('tie')).rejects.toBeInstanceOf(SearchReplacedError);
  });

  it('orders many ties in steps exactly as in one pass, equal hits in the order they came', async () => {
    // Names that tie in the tie order (same letters, other case) show whether the order they came in is kept.
    const paths = Array.from({ length: 2_500 }, (_, i) => `f${(i * 7919) % 1_000}/${i % 3 ? 'Note' : 'note'}.md`);
    const hits: SearchHit[] = [{ path: 'x/Best.md', snippet: 's', score: 90 }, { path: 'y/note.md', snippet: 's', score: 40 }];
    const byFolderOnly = (a: SearchHit, b: SearchHit) => a.path.split('/')[0].localeCompare(b.path.split('/')[0]);
    for (const [limit, perStep] of [[25, 100], [25, 7], [3_000, 1_000], [1, 1]]) {
      const whole = rankHits([...hits, ...paths.map((path) => ({ path, snippet: '', score: 40 }))], limit, byFolderOnly);
      const stepped = await rankInSteps(hits, paths, 40, limit, byFolderOnly, perStep);
      expect(stepped.map(({ path, score }) => ({ path, score }))).toEqual(whole.map(({ path, score }) => ({ path, score })));
      expect(stepped.filter((hit) => !hit.left).map((hit) => hit.path)).toEqual(
        whole.filter((hit) => hits.includes(hit)).map((hit) => hit.path),
      );
    }
  });
});
