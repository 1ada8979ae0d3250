// The note search: which files of a list match a query, how well, and an
// excerpt around the first match. The definition of search for the quick
// switcher and for choosing what the AI chat reads; plain functions over a
// file list and a reader, no index.
import { isTextPath } from './file-kinds';
import { snippetEnd, snippetStart } from './snippet-bounds';
import { findTags } from './wiki-links';

export interface SearchHit {
  path: string;
  /** An excerpt around the first match in the content, or "". */
  snippet: string;
  score: number;
}

export const DEFAULT_SEARCH_LIMIT = 30;
/** Characters of context on each side of the match in a snippet. */
export const SNIPPET_CONTEXT = 48;

export const SEARCH_WEIGHTS = {
  pathEquals: 100,
  pathEndsWith: 80,
  pathContains: 40,
  content: 25,
  tag: 30,
} as const;

/** The path's part of the score: at most one of equal, ends with, contains. */
export function pathScore(path: string, q: string): number {
  const lower = path.toLowerCase();
  if (lower === q) return SEARCH_WEIGHTS.pathEquals;
  if (lower.endsWith(q)) return SEARCH_WEIGHTS.pathEndsWith;
  if (lower.includes(q)) return SEARCH_WEIGHTS.pathContains;
  return 0;
}

/** The content's part: 25 when it holds q, and 30 for each tag occurrence whose name holds q (one leading "#" dropped). */
export function contentScore(content: string, q: string): number {
  const tagQuery = q.startsWith('#') ? q.slice(1) : q;
  const tags = findTags(content).filter((name) => name.toLowerCase().includes(tagQuery)).length;
  return (content.toLowerCase().includes(q) ? SEARCH_WEIGHTS.content : 0) + tags * SEARCH_WEIGHTS.tag;
}

/** The content around the first match of q, from a word on, whitespace runs made one blank, "…" where it was cut. */
export function snippetAround(content: string, q: string): string {
  const at = content.toLowerCase().indexOf(q);
  if (at < 0) return '';
  const start = snippetStart(content, at, SNIPPET_CONTEXT);
  const end = snippetEnd(content, Math.min(content.length, at + q.length + SNIPPET_CONTEXT));
  const text = content.slice(start, end).replace(/\s+/g, ' ').trim();
  return `${start > 0 ? '…' : ''}${text}${end < content.length ? '…' : ''}`;
}

/**
 * Files that match `query`, best first, at most `limit`. An empty query
 * answers the first files of the list as they are. Text files only are read,
 * one after another; a file whose read fails is left out.
 */
export async function searchNotes(
  query: string,
  files: readonly string[],
  readFile: (path: string) => Promise<string>,
  limit = DEFAULT_SEARCH_LIMIT,
  tieOrder: TieOrder = collationOrder,
): Promise<SearchHit[]> {
  const q = query.trim().toLowerCase();
  if (!q) return files.slice(0, limit).map((path) => ({ path, snippet: '', score: 0 }));
  const hits: SearchHit[] = [];
  for (const path of files) {
    if (!isTextPath(path)) continue;
    let content: string;
    try {
      content = await readFile(path);
    } catch {
      continue;
    }
    const score = pathScore(path, q) + contentScore(content, q);
    if (score <= 0) continue;
    hits.push({ path, snippet: content.toLowerCase().includes(q) ? snippetAround(content, q) : '', score });
  }
  return rankHits(hits, limit, tieOrder);
}

/** Ties by path in the locale's collation: what `localeCompare` answers, with one collator made once. */
const collator = new Intl.Collator();

/** How hits of equal score are ordered: negative when `a` goes first. */
export type TieOrder = (a: SearchHit, b: SearchHit) => number;

/** The plain tie order: the paths' collation. */
export const collationOrder: TieOrder = (a, b) => collator.compare(a.path, b.path);

/**
 * The final order of a search, kept in this one place for every way a
 * search is computed: score, highest first; equal scores by `tieOrder` (the
 * paths' collation unless told otherwise); the first `limit`. Picks them
 * without sorting the rest: a one-letter query on a large vault may tie
 * thousands of hits, and only the best few are shown. Equal hits keep their
 * order, as a stable sort would.
 */
export function rankHits<T extends SearchHit>(hits: readonly T[], limit: number, tieOrder: TieOrder = collationOrder): T[] {
  const rankOrder = (a: SearchHit, b: SearchHit): number => b.score - a.score || tieOrder(a, b);
  const best: T[] = [];
  if (limit <= 0) return best;
  for (const hit of hits) {
    if (best.length === limit && rankOrder(hit, best[limit - 1]) >= 0) continue;
    let low = 0;
    let high = best.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (rankOrder(hit, best[middle]) < 0) high = middle;
      else low = middle + 1;
    }
    best.splice(low, 0, hit);
    if (best.length > limit) best.pop();
  }
  return best;
}
