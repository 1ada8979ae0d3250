// Embeds in the read mode: `![[image.png|300]]` and relative images show the
// vault file through the vault-file address; `![[Note]]`, `![[Note#Heading]]`
// and `![[Note#^id]]` show that note, section or block in a quiet frame. The
// rendering is synchronous over what an `EmbedFiles` already holds: what it
// lacks it fetches, and the page renders again when it arrives.
import { escapeHtml, renderMarkdown, type EmbedRequest, type RenderContext } from './markdown';
import { vaultPathForHref } from './link-targets';
import { anchorBlock, anchorHeadings } from '../model/anchors';
import { baseName, isImagePath, isMarkdownPath, isTextPath } from '../model/file-kinds';
import { stripExtension, type ResolvedLink } from '../model/wiki-links';

/** How deep notes embed in notes; a fourth level shows as a link with a word. */
export const EMBED_DEPTH = 3;
/** Distinct notes read for one page's embeds; more show as links with a word. */
export const EMBEDDED_NOTES_PER_PAGE = 200;

export const SHOWN_ONCE = 'Shown once: this note embeds itself.';
export const TOO_DEEP = 'Not shown here: notes embed at most three levels deep.';
export const TOO_MANY = 'Not shown here: this page embeds too many notes.';

/** What embeds are shown from: notes' texts and images' addresses, each fetched once for the page. */
export class EmbedFiles {
  private readonly texts = new Map<string, string | null>();
  private readonly urls = new Map<string, string | null>();
  private readonly asked = new Set<string>();
  private waiting = 0;

  constructor(
    private readonly source: {
      /** The text of a note: the open document's words when it is loaded, else the disk's. */
      read(path: string): Promise<string>;
      /** The address the web view loads a vault image from. */
      imageUrl(path: string): Promise<string>;
      /** Something asked for has arrived (or failed). */
      arrived(): void;
    },
  ) {}

  /** The note's text; undefined while it comes, null when it could not be read or is past the page's cap. */
  text(path: string): string | null | undefined {
    if (this.texts.has(path)) return this.texts.get(path);
    if (!this.asked.has(path) && this.asked.size >= EMBEDDED_NOTES_PER_PAGE) return null;
    this.fetch(path, this.texts, () => this.source.read(path));
    return undefined;
  }

  /** Whether `text` answered null for the page's cap rather than for a failed read. */
  overCap(path: string): boolean {
    return !this.asked.has(path) && this.asked.size >= EMBEDDED_NOTES_PER_PAGE;
  }

  /** The image's address; undefined while it comes, null when there is none. */
  imageUrl(path: string): string | null | undefined {
    if (this.urls.has(path)) return this.urls.get(path);
    this.fetch(`image:${path}`, this.urls, () => this.source.imageUrl(path), path);
    return undefined;
  }

  /** Whether anything asked for is still on its way. */
  get pending(): boolean {
    return this.waiting > 0;
  }

  private fetch(key: string, into: Map<string, string | null>, load: () => Promise<string>, path = key): void {
    if (this.asked.has(key)) return;
    this.asked.add(key);
    this.waiting++;
    load().then(
      (value) => into.set(path, value),
      () => into.set(path, null),
    ).finally(() => {
      this.waiting--;
      this.source.arrived();
    });
  }
}

export interface EmbedScope {
  /** Every file of the vault. */
  allFiles: readonly string[];
  /** Resolves a wiki target written in the note at `from`. */
  resolve(target: string, from: string): ResolvedLink;
  files: EmbedFiles;
}

/** Inside the context of an embedding: where it stands and what it stands in. */
interface EmbedContext extends RenderContext {
  embedPath: string;
  /** The notes (path and anchor) this rendering lies inside, outermost first. */
  chain: readonly string[];
  /** Set when something the rendering needed had not arrived yet. */
  missing: { any: boolean };
}

/**
 * The render context for the note at `path` with its embeds, relative images
 * and links resolved from it; `missing.any` tells, after a render, whether it
 * should be rendered again once `files` has more.
 */
export function embeddingContext(path: string, scope: EmbedScope, base: RenderContext = {}): RenderContext & { missing: { any: boolean } } {
  const missing = { any: false };
  return contextFor(path, [keyOf(path, '')], scope, base, missing);
}

function contextFor(path: string, chain: readonly string[], scope: EmbedScope, base: RenderContext, missing: { any: boolean }): EmbedContext {
  return {
    ...base,
    embedPath: path,
    chain,
    missing,
    resolves: (target) => scope.resolve(target, path).path !== null,
    renderEmbed: (embed, context) => renderEmbed(embed, context as EmbedContext, scope, base),
    localImage: (source, context) => localImage(source, context as EmbedContext, scope),
  };
}

const keyOf = (path: string, anchor: string) => `${path}\n${anchor}`;

/** A relative image naming a vault image: its address; anything else loads nothing. */
function localImage(source: string, context: EmbedContext, scope: EmbedScope): string | null {
  const path = vaultPathForHref(context.embedPath, source);
  if (path === null || !isImagePath(path) || !scope.allFiles.includes(path)) return null;
  const url = scope.files.imageUrl(path);
  if (url === undefined) context.missing.any = true;
  return url ?? null;
}

function renderEmbed(embed: EmbedRequest, context: EmbedContext, scope: EmbedScope, base: RenderContext): string | undefined {
  const { path, anchor } = scope.resolve(embed.target, context.embedPath);
  if (path === null) return undefined;  // drawn as its link, unresolved
  if (isImagePath(path)) {
    const url = scope.files.imageUrl(path);
    if (url === undefined) context.missing.any = true;
    const [width, height] = embed.size.split('x');
    const size = `${width ? ` width="${Number(width)}"` : ''}${height ? ` height="${Number(height)}"` : ''}`;
    const image = `<img class="embed-image"${url ? ` src="${escapeHtml(url)}"` : ''} alt="${escapeHtml(baseName(path))}"${size} />`;
    return embed.block ? `<p>${image}</p>\n` : image;
  }
  const link = `<a href="#" class="wiki-link" data-wiki="${escapeHtml(embed.target)}">${escapeHtml(titleOf(path, anchor))}</a>`;
  // A note shows only as a block of its own: a frame cannot stand inside a line of text.
  if (!embed.block || !isTextPath(path)) return link;
  const frame = (body: string, extra = '') => `<div class="embed${extra}"><div class="embed-head">${link}</div>${body}</div>\n`;
  const word = (text: string) => `<div class="embed-word">${escapeHtml(text)}</div>`;
  const key = keyOf(path, anchor);
  if (context.chain.includes(key) || context.chain.includes(keyOf(path, ''))) return frame(word(SHOWN_ONCE), ' embed-stopped');
  if (context.chain.length > EMBED_DEPTH) return frame(word(TOO_DEEP), ' embed-stopped');
  const text = scope.files.text(path);
  if (text === undefined) {
    context.missing.any = true;
    return frame(word('Loading…'), ' embed-loading');
  }
  if (text === null) return frame(word(scope.files.overCap(path) ? TOO_MANY : `Could not read “${path}”.`), ' embed-stopped');
  const part = isMarkdownPath(path) ? embeddedPart(text, anchor) : { text };
  if ('absent' in part) return frame(word(part.absent));
  const inner = contextFor(path, [...context.chain, key], scope, { ...base, tasks: false, lines: false }, context.missing);
  const body = isMarkdownPath(path) ? renderMarkdown(part.text, inner) : `<pre><code>${escapeHtml(part.text)}</code></pre>\n`;
  return frame(`<div class="embed-body" data-embed-path="${escapeHtml(path)}">${body}</div>`);
}

function titleOf(path: string, anchor: string): string {
  const name = stripExtension(baseName(path));
  return anchor ? `${name} › ${anchor.replace(/^#/, '')}` : name;
}

/** The first line after the front matter at the very top (0 without one). */
function frontMatterEnd(lines: readonly string[]): number {
  if (lines[0]?.trimEnd() !== '---') return 0;
  const close = lines.findIndex((line, i) => i > 0 && /^(---|\.\.\.)\s*$/.test(line));
  return close > 0 ? close + 1 : 0;
}

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const ATX = /^ {0,3}(#{1,6})(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$/;
const LIST_ITEM = /^\s*(?:>\s*)*(?:[-*+]|\d+[.)])\s/;

/** Each line with whether it lies in front matter or a fence (where nothing is a heading or a block id). */
function proseLines(lines: readonly string[]): boolean[] {
  const prose = lines.map(() => true);
  let at = 0;
  for (; at < frontMatterEnd(lines); at++) prose[at] = false;
  let fence: string | null = null;
  for (; at < lines.length; at++) {
    const opener = FENCE.exec(lines[at]);
    if (fence !== null) {
      prose[at] = false;
      if (opener && opener[1][0] === fence[0] && opener[1].length >= fence.length && lines[at].trim() === opener[1]) fence = null;
    } else if (opener) {
      prose[at] = false;
      fence = opener[1];
    }
  }
  return prose;
}

/**
 * The part of a note an embed's anchor names: the whole note without its
 * front matter; "#Heading", the heading and what lies under it up to the
 * next heading of its level or higher; "#^id", the paragraph or list item
 * that ends with the id. An anchor naming nothing answers why.
 */
export function embeddedPart(text: string, anchor: string): { text: string } | { absent: string } {
  const lines = text.replace(/\r\n?/g, '\n').split('\n');
  const prose = proseLines(lines);
  if (anchor === '') return { text: lines.slice(frontMatterEnd(lines)).join('\n') };
  const block = anchorBlock(anchor);
  if (block !== null) {
    const ending = new RegExp(`(^|\\s)\\^${block}\\s*$`);
    const at = lines.findIndex((line, i) => prose[i] && ending.test(line));
    if (at < 0) return { absent: `No block “^${block}” in this note.` };
    if (LIST_ITEM.test(lines[at])) return { text: lines[at].replace(/^\s+/, '') };
    let start = at;
    while (start > 0 && prose[start - 1] && lines[start - 1].trim() !== '' && !ATX.test(lines[start - 1])) start--;
    return { text: lines.slice(start, at + 1).join('\n') };
  }
  const normal = (heading: string) => heading.replace(/\s+/g, ' ').trim().toLowerCase();
  for (const wanted of anchorHeadings(anchor)) {
    const at = lines.findIndex((line, i) => prose[i] && ATX.exec(line) !== null && normal(ATX.exec(line)![2] ?? '') === wanted);
    if (at < 0) continue;
    const level = ATX.exec(lines[at])![1].length;
    let end = at + 1;
    while (end < lines.length && !(prose[end] && (ATX.exec(lines[end])?.[1].length ?? 7) <= level)) end++;
    return { text: lines.slice(at, end).join('\n').trimEnd() };
  }
  return { absent: `No heading “${anchor.replace(/^#/, '')}” in this note.` };
}
