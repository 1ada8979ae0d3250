// Wiki links ([[target|label]]) and #tags: the grammar, resolution against a
// file list, where a missing note is created, and rewriting links on a move.
// Plain functions: no index is kept, every answer comes from the list given.
import { nextTask } from '../base/next-task';
import { joinPath, parentFolder } from './file-kinds';
import { proseRanges } from './code-spans';
import { closerCandidate, type Candidate } from './link-resolution';

export interface WikiLink {
  raw: string;
  target: string;
  index: number;
  length: number;
}

const WIKI_LINK = /\[\[([^\]|]+)(?:\|([^\]]+))?\]\]/g;
const TAG = /#([A-Za-z][A-Za-z0-9_-]{1,40})/g;

/**
 * The links of a text's prose, left to right (none in code: see
 * code-spans.ts; `line` reads one line of a rendered paragraph). Inside a
 * markdown table the pipe before a label is escaped, [[Note\|label]]: that
 * backslash belongs to the separator, not to the target.
 */
export function findWikiLinks(text: string, line = false): WikiLink[] {
  const links: WikiLink[] = [];
  for (const [from, to] of proseRanges(text, line)) {
    const prose = from === 0 && to === text.length ? text : text.slice(from, to);
    for (const match of prose.matchAll(WIKI_LINK)) {
      links.push({ raw: match[0], target: linkTarget(match[1], match[2]), index: from + match.index!, length: match[0].length });
    }
  }
  return links;
}

/** The target of a match: trimmed, without the backslash of an escaped pipe before a label. */
function linkTarget(written: string, label: string | undefined): string {
  return (label !== undefined && written.endsWith('\\') ? written.slice(0, -1) : written).trim();
}

/**
 * A target's note and anchor: "Note#Heading" is the note "Note" and the
 * anchor "#Heading" (a heading, or "#^id" a block). Only the first "#"
 * splits; a target without one is all note.
 */
export function splitAnchor(target: string): { note: string; anchor: string } {
  const hash = target.indexOf('#');
  return hash < 0 ? { note: target, anchor: '' } : { note: target.slice(0, hash), anchor: target.slice(hash) };
}

/** The pieces of a text tags are read from: its prose without its links (a "#" in a link is an anchor). */
export function tagPieces(text: string): string[] {
  const pieces: string[] = [];
  for (const [from, to] of proseRanges(text)) {
    let at = from;
    const prose = text.slice(from, to);
    for (const match of prose.matchAll(WIKI_LINK)) {
      pieces.push(text.slice(at, from + match.index!));
      at = from + match.index! + match[0].length;
    }
    pieces.push(text.slice(at, to));
  }
  return pieces;
}

export function findTags(text: string): string[] {
  return tagPieces(text).flatMap((piece) => Array.from(piece.matchAll(TAG), (match) => match[1]));
}

/** The path without its last "." part, when that part is one or more characters without a dot. */
export function stripExtension(path: string): string {
  const dot = path.lastIndexOf('.');
  return dot >= 0 && dot < path.length - 1 ? path.slice(0, dot) : path;
}

const lastSegment = (path: string): string => path.slice(path.lastIndexOf('/') + 1);

/**
 * Resolves a link target; `from` is the file the link is written in, which
 * a link to an anchor alone ([[#Heading]]) refers to.
 */
export type WikiResolver = (target: string, from?: string) => string | null;

export interface ResolvedLink {
  path: string | null;
  /** The part of the target that named the file. */
  note: string;
  /** "#Heading" or "#^block" when only the note part resolved; otherwise "". */
  anchor: string;
}

const indexes = new WeakMap<readonly string[], WikiIndex>();

/**
 * The look-up table behind resolution: files by the lower-case stem of their
 * name. One table instead of one per rule keeps building it cheap on a vault
 * of 100,000 notes, and every rule's match has that stem or is that stem (see
 * `resolve`). Built in steps, so a caller can spread a large list over
 * several tasks; a built table takes in a changed list by its difference
 * (`update`), since resolution never depends on the list's order.
 */
export class WikiIndex {
  private readonly byStem = new Map<string, string | string[]>();
  /** Paths whose last dot sits in a folder name: stripping the "extension" crosses a "/". Rare. */
  private readonly oddWithoutExtension = new Map<string, string[]>();
  private readonly oddPaths = new Set<string>();
  private added = 0;
  private list: readonly string[];

  constructor(files: readonly string[]) {
    this.list = files;
  }

  get files(): readonly string[] {
    return this.list;
  }

  get complete(): boolean {
    return this.added >= this.files.length;
  }

  /** Takes in up to `count` more files of the list; answers whether files remain. */
  add(count = Infinity): boolean {
    const end = Math.min(this.files.length, this.added + count);
    for (let i = this.added; i < end; i++) this.put(this.files[i]);
    this.added = end;
    return !this.complete;
  }

  /**
   * Makes this complete table the one of `files` by taking out `removed` and
   * taking in `added`, which together turn its list into `files`.
   */
  update(files: readonly string[], removed: readonly string[], added: readonly string[]): void {
    for (const file of removed) this.drop(file);
    for (const file of added) this.put(file);
    this.list = files;
    this.added = files.length;
  }

  private put(file: string): void {
    const slash = file.lastIndexOf('/');
    const key = stripExtension(file.slice(slash + 1).toLowerCase());
    const bucket = this.byStem.get(key);
    if (bucket === undefined) this.byStem.set(key, file);
    else if (typeof bucket === 'string') this.byStem.set(key, [bucket, file]);
    else bucket.push(file);
    const dot = file.lastIndexOf('.');
    if (dot >= 0 && dot < slash) {
      const without = stripExtension(file.toLowerCase());
      const same = this.oddWithoutExtension.get(without);
      if (same) same.push(file);
      else this.oddWithoutExtension.set(without, [file]);
      this.oddPaths.add(file);
    }
  }

  private drop(file: string): void {
    const slash = file.lastIndexOf('/');
    const key = stripExtension(file.slice(slash + 1).toLowerCase());
    const bucket = this.byStem.get(key);
    if (bucket === file) this.byStem.delete(key);
    else if (Array.isArray(bucket)) {
      const at = bucket.indexOf(file);
      if (at >= 0) bucket.splice(at, 1);
      if (bucket.length === 1) this.byStem.set(key, bucket[0]);
    }
    if (this.oddPaths.delete(file)) {
      const without = stripExtension(file.toLowerCase());
      const same = this.oddWithoutExtension.get(without) ?? [];
      const at = same.indexOf(file);
      if (at >= 0) same.splice(at, 1);
      if (same.length === 0) this.oddWithoutExtension.delete(without);
    }
  }

  private bucket(key: string): readonly string[] {
    const found = this.byStem.get(key);
    return found === undefined ? [] : typeof found === 'string' ? [found] : found;
  }

  /**
   * In order, for a target with a folder: the path itself, the path without
   * its extension, the files whose path ends with "/" and the target (with or
   * without its extension), then the files whose name or stem is the
   * target's name, then those whose stem is that name stripped of its
   * extension; all case-insensitive. Where one rule finds several files,
   * `closerCandidate` chooses: a text file over an image of the same stem,
   * then the one nearest `from`, then path order. When none answers and the
   * target holds "#", the part before the first "#" is resolved the same way
   * ([[Note#Heading]]); with nothing before it, the link is to `from`.
   */
  resolve(target: string, from?: string): string | null {
    return this.resolveLink(target, from).path;
  }

  /** The resolution with the part of the target that resolved: all of it, or the note before an anchor. */
  resolveLink(target: string, from?: string): ResolvedLink {
    const whole = this.resolveWhole(target, from);
    if (whole !== null || !target.includes('#')) return { path: whole, note: target, anchor: '' };
    const { note, anchor } = splitAnchor(target);
    if (!note.trim()) return { path: from ?? null, note, anchor };
    return { path: this.resolveWhole(note, from), note, anchor };
  }

  private resolveWhole(target: string, from?: string): string | null {
    const t = target.trim().toLowerCase().replace(/\\/g, '/');
    if (!t) return null;
    const n = lastSegment(t);
    const stem = stripExtension(n);
    const named = stem === n ? this.bucket(n) : [...this.bucket(stem), ...this.bucket(n)];
    const lower = (path: string) => path.toLowerCase();
    let best: Candidate | null = null;
    const offer = (path: string, level: number, namedWhole: boolean) => {
      const candidate = { path, level, namedWhole };
      best = best === null ? candidate : closerCandidate(best, candidate, from);
    };
    if (t.includes('/')) {
      // A target with a folder may be a path. (A bare name is a name: a file at the top of the vault is one more
      // candidate, nearer or farther like any other.) A file whose path is the target has the target's name, so
      // its stem.
      for (const i of named) if (lower(i) === t) offer(i, 0, true);
      if (best !== null) return (best as Candidate).path;
      // A file that is the target once its extension goes has the target's name as its stem,
      // or is the target itself (no extension to strip), unless its last dot is in a folder name.
      for (const i of this.oddWithoutExtension.get(t) ?? []) offer(i, 0, false);
      for (const i of named) if (stripExtension(lower(i)) === t) offer(i, 0, false);
      if (best !== null) return (best as Candidate).path;
    }
    if (t.includes('/')) {
      // A path that ends with "/" and the target has the target's name or, without its extension, the target's
      // name as its stem; only a path whose last dot is in a folder name can escape both buckets.
      const suffix = `/${t}`;
      const seen = new Set<string>();
      for (const i of [...named, ...this.oddPaths]) {
        if (seen.has(i)) continue;
        seen.add(i);
        if (lower(i).endsWith(suffix)) offer(i, 0, true);
        else if (stripExtension(lower(i)).endsWith(suffix)) offer(i, 0, false);
      }
      if (best !== null) return (best as Candidate).path;
    }
    for (const i of named) {
      const name = lastSegment(lower(i));
      if (name === n) offer(i, 0, true);
      else if (stripExtension(name) === n) offer(i, 0, false);
      else if (stripExtension(name) === stem) offer(i, 1, false);
    }
    return best === null ? null : (best as Candidate).path;
  }
}

/**
 * Resolution against one file list, with its look-up table built once (or
 * beforehand, in steps, by `prepareWikiResolver`), so a note with thousands
 * of links resolves each in near constant time. Answers exactly as
 * resolveWikiTarget does.
 */
export function wikiResolverFor(files: readonly string[]): WikiResolver {
  const index = indexFor(files);
  return (target, from) => index.resolve(target, from);
}

/** Like `wikiResolverFor`, answering which part of the target resolved. */
export function wikiLinkResolverFor(files: readonly string[]): (target: string, from?: string) => ResolvedLink {
  const index = indexFor(files);
  return (target, from) => index.resolveLink(target, from);
}

function indexFor(files: readonly string[]): WikiIndex {
  let index = indexes.get(files);
  if (!index) {
    index = new WikiIndex(files);
    index.add();
    indexes.set(files, index);
  }
  return index;
}

/** Up to this many files, a table is built on the spot: it takes a few milliseconds. */
const BUILT_AT_ONCE = 5_000;
const preparing = new WeakMap<readonly string[], Promise<void>>();

/** Whether resolving against `files` can answer now without holding the page (its table is built, or small). */
export function wikiResolverReady(files: readonly string[]): boolean {
  return indexes.has(files) || files.length <= BUILT_AT_ONCE;
}

/**
 * Builds the resolver of a file list ahead of its use, `perStep` files per
 * task, so that a large vault's new listing never holds the page for the
 * whole table. Callers asking for the same list share one build.
 */
export function prepareWikiResolver(files: readonly string[], perStep = BUILT_AT_ONCE): Promise<void> {
  if (indexes.has(files)) return Promise.resolve();
  let building = preparing.get(files);
  if (!building) {
    building = (async () => {
      const index = new WikiIndex(files);
      while (index.add(perStep)) await nextTask();
      if (!indexes.has(files)) indexes.set(files, index);
    })();
    preparing.set(files, building);
  }
  return building;
}

/**
 * The resolver of `files`, a list made from `previous` by taking out
 * `removed` and taking in `added`: the table built for `previous` is changed
 * by the difference rather than built again (the old list answers as the new
 * one from then on, which only a view about to draw the new list still asks).
 * Without a built table for `previous`, the new one is prepared in steps.
 */
export function updateWikiResolver(
  previous: readonly string[],
  files: readonly string[],
  removed: readonly string[],
  added: readonly string[],
): Promise<void> {
  const index = indexes.get(previous);
  if (!index || index.files !== previous || !index.complete) return prepareWikiResolver(files);
  index.update(files, removed, added);
  indexes.set(files, index);
  return Promise.resolve();
}

export function resolveWikiTarget(target: string, files: readonly string[], from?: string): string | null {
  return wikiResolverFor(files)(target, from);
}

/** Where the note of an unresolved target is made; an anchor ("#Heading") is no part of its name. */
export function newNotePath(target: string, fromPath: string): string {
  let path = splitAnchor(target).note.trim().replace(/\\/g, '/').replace(/^\/+/, '');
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
 * How a link written in `from` names `path` (both after a move): the bare
 * name where it leads there, otherwise the shortest folder-qualified tail
 * that does; each without its extension first.
 */
function writtenTarget(resolve: (target: string, from?: string) => ResolvedLink, from: string, path: string, anchor: string): string {
  const parts = path.split('/');
  for (let k = 1; k <= parts.length; k++) {
    const tail = parts.slice(-k).join('/');
    for (const form of [stripExtension(tail), tail]) {
      if (resolve(form + anchor, from).path === path) return form + anchor;
    }
  }
  // A file at the top that a nearer one of its name hides: the path is the best there is.
  return stripExtension(path) + anchor;
}

/**
 * Rewrites, on disk, every link that resolved to `from` (or into it, for a
 * folder) so that it leads to the same file at `to` from where its own note
 * will be (see writtenTarget), and every link the moved item would take from
 * another file by coming nearer, so that it keeps that file; every other
 * byte stays. Answers what it rewrote, so that a move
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

  const resolve = wikiLinkResolverFor(files);
  const resolveAfter = wikiLinkResolverFor(files.map((f) => newLocation(f) ?? f));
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
    let next = '';
    let copied = 0;
    let changed = false;
    const fromAfter = newLocation(file) ?? file;
    for (const link of findWikiLinks(text)) {
      const { path: resolved, note, anchor } = resolve(link.target, file);
      // [[#Heading]] is to the note it is written in, wherever that goes.
      if (resolved === null || (anchor && !note.trim())) continue;
      // A link to the moved item, or one the moved item would take from its file by coming nearer.
      const meant = newLocation(resolved) ?? resolved;
      if (meant === resolved && resolveAfter(link.target, fromAfter).path === resolved) continue;
      const target = writtenTarget(resolveAfter, fromAfter, meant, anchor);
      // The label, and an escaped pipe before it, follow unchanged.
      let bar = link.raw.indexOf('|');
      if (bar > 0 && link.raw[bar - 1] === '\\') bar -= 1;
      next += `${text.slice(copied, link.index)}[[${target}${bar >= 0 ? link.raw.slice(bar) : ']]'}`;
      copied = link.index + link.length;
      changed = true;
    }
    next += text.slice(copied);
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
