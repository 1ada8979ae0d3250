// Finding things across the vault: the note search, the links record of a
// file and the link rewriting before a move. In the desktop app the core
// computes them, reading the vault's files afresh on every call across
// cores; elsewhere the page computes them with the plain functions that
// define them. Either way the final order of a search is `rankHits`.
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

export function createVaultFinder(client: FinderClient): VaultFinder {
  return {
    async searchVault(query, limit = DEFAULT_SEARCH_LIMIT, channel = '', tieOrder) {
      const q = query.trim().toLowerCase();
      if (!client.isDesktop() || !q) return searchNotes(query, await client.listFiles(), client.readFile, limit, tieOrder);
      // The core answers every hit tied with the last one that makes the limit, so any tie order can choose among them;
      // many ties come as their paths alone, and only the snippets of the ones chosen are asked for.
      const answer = await client.searchNotes(q, limit, channel);
      if (answer.replaced) throw new SearchReplacedError();
      const all = answer.hits.map((hit) => ({ ...hit, left: false }));
      const ties = answer.ties;
      if (ties) for (const path of ties.paths) all.push({ path, snippet: '', score: ties.score, left: true });
      const best = rankHits(all, limit, tieOrder);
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
