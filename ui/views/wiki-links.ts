// Wiki links ([[target|label]]) and #tags: the grammar, resolution against a
// file list, where a missing note is created, and rewriting links on a move.
// Plain functions: no index is kept, every answer comes from the list given.
import { joinPath, parentFolder } from './file-kinds';

export interface WikiLink {
  raw: string;
  target: string;
  index: number;
  length: number;
}

const WIKI_LINK = /\[\[([^\]|]+)(?:\|([^\]]+))?\]\]/g;
const TAG = /#([A-Za-z][A-Za-z0-9_-]{1,40})/g;

export function findWikiLinks(text: string): WikiLink[] {
  const links: WikiLink[] = [];
  for (const match of text.matchAll(WIKI_LINK)) {
    links.push({ raw: match[0], target: match[1].trim(), index: match.index!, length: match[0].length });
  }
  return links;
}

export function findTags(text: string): string[] {
  return Array.from(text.matchAll(TAG), (match) => match[1]);
}

/** The path without its last "." part, when that part is one or more characters without a dot. */
export function stripExtension(path: string): string {
  const dot = path.lastIndexOf('.');
  return dot >= 0 && dot < path.length - 1 ? path.slice(0, dot) : path;
}

const lastSegment = (path: string): string => path.slice(path.lastIndexOf('/') + 1);

export type WikiResolver = (target: string) => string | null;

const resolvers = new WeakMap<readonly string[], WikiResolver>();

/**
 * Resolution against one file list, with its look-up tables built once, so
 * a note with thousands of links resolves each in constant time. Answers
 * exactly as resolveWikiTarget does.
 */
export function wikiResolverFor(files: readonly string[]): WikiResolver {
  const cached = resolvers.get(files);
  if (cached) return cached;
  const exact = new Map<string, string>();
  const withoutExtension = new Map<string, string>();
  const byName = new Map<string, string>();
  const byStem = new Map<string, string>();
  const first = (map: Map<string, string>, key: string, file: string) => {
    if (!map.has(key)) map.set(key, file);
  };
  for (const file of files) {
    const lower = file.toLowerCase();
    first(exact, lower, file);
    first(withoutExtension, stripExtension(lower), file);
    const name = lastSegment(lower);
    first(byName, name, file);
    first(byStem, stripExtension(name), file);
  }
  const resolve: WikiResolver = (target) => {
    const t = target.trim().toLowerCase().replace(/\\/g, '/');
    if (!t) return null;
    const direct = exact.get(t) ?? withoutExtension.get(t);
    if (direct !== undefined) return direct;
    const n = lastSegment(t);
    return byName.get(n) ?? byStem.get(n) ?? byStem.get(stripExtension(n)) ?? null;
  };
  resolvers.set(files, resolve);
  return resolve;
}

export function resolveWikiTarget(target: string, files: readonly string[]): string | null {
  return wikiResolverFor(files)(target);
}

export function newNotePath(target: string, fromPath: string): string {
  let path = target.trim().replace(/\\/g, '/').replace(/^\/+/, '');
  if (!path) return '';
  if (!/\.[A-Za-z0-9]+$/.test(lastSegment(path))) path += '.md';
  return path.includes('/') ? path : joinPath(parentFolder(fromPath), path);
}

// Files whose links are rewritten when an item moves (by name, any case).
const REWRITTEN_EXTENSIONS = [
  '.md', '.txt', '.cfm', '.cfc', '.sql', '.json', '.js', '.ts', '.tsx', '.jsx', '.html', '.css',
  '.yaml', '.yml', '.xml', '.sh', '.py', '.rb', '.php', '.csv', '.log',
];

/** A file whose text a move rewrote, with the text it had before. */
export interface RewrittenFile {
  path: string;
  /** The text before the rewrite, for the way back. */
  previous: string;
  /** The text written. */
  text: string;
}

/**
 * Rewrites, on disk, every link that points at `from` (or into it, for a
 * folder) so that it points at `to`. Answers what it rewrote, so that a move
 * that then fails can put the old texts back. When a write fails, the files
 * already rewritten are restored before the failure is passed on.
 */
export async function rewriteLinksForMove(
  from: string,
  to: string,
  files: readonly string[],
  readFile: (path: string) => Promise<string>,
  writeFile: (path: string, text: string) => Promise<unknown>,
): Promise<RewrittenFile[]> {
  const isFolder = files.some((f) => f.startsWith(`${from}/`)) || (!files.includes(from) && !from.includes('.'));
  const newLocation = (resolved: string): string | null => {
    if (resolved === from) return to;
    if (isFolder && resolved.startsWith(`${from}/`)) return to + resolved.slice(from.length);
    return null;
  };

  const rewritten: RewrittenFile[] = [];
  for (const file of files) {
    const lower = file.toLowerCase();
    if (!REWRITTEN_EXTENSIONS.some((ext) => lower.endsWith(ext))) continue;
    let text: string;
    try {
      text = await readFile(file);
    } catch {
      continue;
    }
    let changed = false;
    const next = text.replace(WIKI_LINK, (raw: string, rawTarget: string) => {
      const resolved = resolveWikiTarget(rawTarget, files);
      const moved = resolved === null ? null : newLocation(resolved);
      if (moved === null) return raw;
      const stripped = stripExtension(moved);
      const target = rawTarget.trim().includes('/') ? stripped : lastSegment(stripped);
      const bar = raw.indexOf('|');
      changed = true;
      return `[[${target}${bar >= 0 ? raw.slice(bar) : ']]'}`;
    });
    if (!changed || next === text) continue;
    try {
      await writeFile(file, next);
    } catch (error) {
      await restoreRewrittenFiles(rewritten, writeFile);
      throw error;
    }
    rewritten.push({ path: file, previous: text, text: next });
  }
  return rewritten;
}

/** Puts back the texts a link rewrite replaced (best effort, last first). */
export async function restoreRewrittenFiles(
  rewritten: readonly RewrittenFile[],
  writeFile: (path: string, text: string) => Promise<unknown>,
): Promise<void> {
  for (const { path, previous } of [...rewritten].reverse()) {
    try {
      await writeFile(path, previous);
    } catch {
      // keep restoring the others
    }
  }
}
