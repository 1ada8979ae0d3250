// The links record of one file: its tags, the wiki links it holds and the
// files that link to it, from the texts of the vault's files. Plain
// functions over a file list and a reader; no index.
import { isTextPath } from './file-kinds';
import { findTags, findWikiLinks, wikiResolverFor } from './wiki-links';

export interface OutgoingLink {
  /** The link's target as written, trimmed. */
  label: string;
  /** Where it resolves, or null. */
  path: string | null;
}

export interface LinksRecord {
  tags: string[];
  outgoing: OutgoingLink[];
  backlinks: string[];
}

/** The record of `path` from the texts of `files` (as read: a file missing from `texts` could not be read). */
export function linksRecordFrom(path: string, files: readonly string[], texts: ReadonlyMap<string, string>): LinksRecord {
  const resolve = wikiResolverFor(files);
  const current = texts.get(path);
  const tags = current === undefined ? [] : [...new Set(findTags(current))];
  const outgoing = current === undefined ? [] : findWikiLinks(current).map((link) => ({ label: link.target, path: resolve(link.target, path) }));
  const backlinks: string[] = [];
  for (const file of files) {
    const text = texts.get(file);
    if (file === path || text === undefined) continue;
    if (findWikiLinks(text).some((link) => resolve(link.target, file) === path)) backlinks.push(file);
  }
  return { tags, outgoing, backlinks };
}

/** Reads every text file of `files`, one after another, and answers the record of `path`. */
export async function linksFor(path: string, files: readonly string[], readFile: (path: string) => Promise<string>): Promise<LinksRecord> {
  const texts = new Map<string, string>();
  for (const file of files) {
    if (!isTextPath(file)) continue;
    try {
      texts.set(file, await readFile(file));
    } catch {
      // a file that cannot be read is left out
    }
  }
  return linksRecordFrom(path, files, texts);
}
