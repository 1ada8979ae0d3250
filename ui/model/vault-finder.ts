// Finding things across the vault: the note search, the links record of a
// file and the link rewriting before a move. In the desktop app the core
// computes them, reading the vault's files afresh on every call across
// cores; elsewhere the page computes them with the plain functions that
// define them. Either way the final order of a search is `rankHits`.
import { nextTask } from '../base/next-task';
import type { CoreClient } from '../core-client';
import type { LinksRecord } from './links-record';
import { DEFAULT_SEARCH_LIMIT, rankHits, searchNotes, type SearchHit, type TieOrder } from './note-search';
import { rewriteLinksForMove, type RewrittenFile } from './wiki-links';

export type FinderClient = Pick<
  CoreClient,
  'isDesktop' | 'listFiles' | 'readFile' | 'writeFile' | 'searchNotes' | 'searchSnippets' | 'linksRecord' | 'rewriteLinks'
>;

/** A search that a newer one on the same channel replaced before it finished: nobody wants its answer. */
export class SearchReplacedError extends Error {
  constructor() {
    super('A newer search replaced this one');
    this.name = 'SearchReplacedError';
  }
}

export interface VaultFinder {
  /**
   * The files that match `query`, best first, at most `limit`. Searches on
   * one `channel` (the quick switcher's, say) replace each other: an older
   * one still running stops early and rejects with `SearchReplacedError`.
   * Equal scores go by `tieOrder`, the paths' collation unless given.
   */
  searchVault(query: string, limit?: number, channel?: string, tieOrder?: TieOrder): Promise<SearchHit[]>;
  /** The tags, the links and the backlinks of the file at `path`. */
  linksFor(path: string): Promise<LinksRecord>;
  /** Rewrites on disk the links to `from` (or into it) so they point at `to`; `files` is the list taken before the move. */
  rewriteLinksForMove(from: string, to: string, files: readonly string[]): Promise<RewrittenFile[]>;
}

/** How many tied paths one step of the final order takes before the page may paint again. */
const TIES_PER_STEP = 10_000;

type FoundHit = SearchHit & { left: boolean };

/**
 * `rankHits` over the hits and then the tied paths (snippets left out), in
 * steps: a one-letter query on a large vault ties nearly every note, and
 * ordering them all at once held the window for a frame of 80 ms and more.
 * The best of what came before go into each step ahead of its paths, so
 * equal hits keep their order and the answer is rankHits' over all of them.
 */
export async function rankInSteps(
  hits: readonly SearchHit[],
  tiedPaths: readonly string[],
  tieScore: number,
  limit: number,
  tieOrder?: TieOrder,
  perStep = TIES_PER_STEP,
): Promise<FoundHit[]> {
  let best = rankHits<FoundHit>(hits.map((hit) => ({ ...hit, left: false })), limit, tieOrder);
  for (let start = 0; start < tiedPaths.length; start += perStep) {
    if (start > 0) await nextTask();
    const step = tiedPaths.slice(start, start + perStep).map((path) => ({ path, snippet: '', score: tieScore, left: true }));
    best = rankHits<FoundHit>([...best, ...step], limit, tieOrder);
  }
  return best;
}

export function createVaultFinder(client: FinderClient): VaultFinder {
  return {
    async searchVault(query, limit = DEFAULT_SEARCH_LIMIT, channel = '', tieOrder) {
      const q = query.trim().toLowerCase();
      if (!client.isDesktop() || !q) return searchNotes(query, await client.listFiles(), client.readFile, limit, tieOrder);
      // The core answers every hit tied with the last one that makes the limit, so any tie order can choose among them;
      // many ties come as their paths alone, and only the snippets of the ones chosen are asked for.
      const answer = await client.searchNotes(q, limit, channel);
      if (answer.replaced) throw new SearchReplacedError();
      const ties = answer.ties ?? { score: 0, paths: [] };
      const best = await rankInSteps(answer.hits, ties.paths, ties.score, limit, tieOrder);
      const left = best.filter((hit) => hit.left).map((hit) => hit.path);
      const snippets = left.length ? await client.searchSnippets(q, left) : [];
      const made = new Map(left.map((path, i) => [path, snippets[i] ?? '']));
      return best.map(({ path, snippet, score, left: wasLeft }) => ({ path, snippet: wasLeft ? (made.get(path) ?? '') : snippet, score }));
    },

    linksFor: (path) => client.linksRecord(path),

    async rewriteLinksForMove(from, to, files) {
      if (!client.isDesktop()) return rewriteLinksForMove(from, to, files, client.readFile, client.writeFile);
      return client.rewriteLinks(from, to);
    },
  };
}
