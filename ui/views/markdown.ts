// The read-mode renderer for markdown notes: standard CommonMark with the
// GitHub tables, task lists, strikethrough and autolinks, plus our wiki links
// and tags, which are parser rules so they work in every block and never in
// code. A note cannot bring its own elements, attributes or scripts.
import MarkdownIt, { type StateBlock, type StateCore, type StateInline } from 'markdown-it';
import { isOutsideAddress, schemeOf } from './link-targets';
import { findWikiLinks } from '../model/wiki-links';

export function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

// The parser: markdown-it, a maintained CommonMark parser with the GitHub
// tables and strikethrough built in, fast (a 1 MB note in tens of ms) and
// with a plugin API for our own inline forms. Raw HTML is off, so a note's
// tags and entities come out as text; link and image addresses pass
// `isAllowedLinkAddress`; every other attribute is ours.
const parser = MarkdownIt('default', { html: false, xhtmlOut: true, linkify: true, typographer: false });
parser.validateLink = (address: string) => isAllowedLinkAddress(address);
parser.inline.ruler.before('link', 'wiki_link', wikiLinkRule);
parser.inline.ruler.before('emphasis', 'tag', tagRule);
parser.core.ruler.after('inline', 'task_list', taskListRule);
parser.core.ruler.after('inline', 'block_id', blockIdRule);
parser.core.ruler.after('inline', 'callout', calloutRule);
parser.renderer.rules.callout_title = (tokens, index) => {
  const tag = tokens[index].tag;
  return `<${tag} class="callout-title">${escapeHtml(tokens[index].content)}</${tag}>\n`;
};
parser.block.ruler.before('hr', 'front_matter', frontMatterRule);
parser.renderer.rules.front_matter = (tokens, index) => renderProperties((tokens[index].meta as { properties: Property[] }).properties);
parser.renderer.rules.wiki_link = (tokens, index, _options, env) => {
  const meta = tokens[index].meta as unknown as WikiMeta;
  const context = (env ?? {}) as RenderContext;
  const shown = meta.embed ? context.renderEmbed?.({ target: meta.target, size: meta.size, block: false }, context) : undefined;
  return shown ?? wikiLinkHtml(meta.target, meta.shown, context);
};
parser.core.ruler.after('inline', 'embed_block', embedBlockRule);
parser.renderer.rules.embed_block = (tokens, index, _options, env) => {
  const meta = tokens[index].meta as unknown as WikiMeta;
  const context = (env ?? {}) as RenderContext;
  const shown = context.renderEmbed?.({ target: meta.target, size: meta.size, block: true }, context);
  return shown ?? `<p>${wikiLinkHtml(meta.target, meta.shown, context)}</p>\n`;
};
// Table cells carry their alignment as a class: no note text ever reaches a style attribute.
for (const name of ['th_open', 'td_open']) {
  parser.renderer.rules[name] = (tokens, index, options, _env, renderer) => {
    const token = tokens[index];
    const align = /^text-align:(left|right|center)$/.exec(String(token.attrGet('style') ?? ''));
    token.attrs = (token.attrs ?? []).filter(([key]) => key !== 'style');
    if (align) token.attrJoin('class', `align-${align[1]}`);
    return renderer.renderToken(tokens, index, options);
  };
}
// An image from the web is not fetched on its own: it keeps its address aside,
// unloaded, until the reader asks for web images. A relative one is a vault
// file, shown through the vault-file address, or nothing.
parser.renderer.rules.image = (tokens, index, options, env, renderer) => {
  const token = tokens[index];
  const context = (env ?? {}) as RenderContext;
  const source = String(token.attrGet('src') ?? '');
  if (isOutsideAddress(source)) {
    if (!context.remoteImages) {
      token.attrs = (token.attrs ?? []).filter(([key]) => key !== 'src');
      token.attrSet('data-remote-src', source);
    }
  } else if (context.localImage) {
    const url = context.localImage(source, context);
    token.attrs = (token.attrs ?? []).filter(([key]) => key !== 'src');
    if (url) token.attrSet('src', url);
  }
  token.attrSet('alt', renderer.renderInlineAsText(token.children ?? [], options, env));
  return renderer.renderToken(tokens, index, options);
};
parser.renderer.rules.tag = (tokens, index) => `<span class="tag">${escapeHtml(tokens[index].content)}</span>`;
parser.renderer.rules.task_box = (tokens, index, _options, env) => {
  const { checked, line } = tokens[index].meta as { checked: boolean; line: number };
  const context = (env ?? {}) as RenderContext;
  // Only the shown note's own boxes toggle, each naming its line; embedded ones stay still.
  const state = context.tasks ? ` data-task-line="${line}"` : ' disabled';
  return `<input type="checkbox" class="task-box"${state}${checked ? ' checked' : ''}> `;
};
// Where each top-level block starts, for keeping the place when the mode changes.
for (const name of ['paragraph_open', 'heading_open', 'bullet_list_open', 'ordered_list_open', 'blockquote_open', 'table_open', 'hr']) {
  const own = parser.renderer.rules[name];
  parser.renderer.rules[name] = (tokens, index, options, env, renderer) => {
    const token = tokens[index];
    const context = (env ?? {}) as RenderContext;
    if (context.lines && token.level === 0 && token.map) token.attrSet('data-line', String(token.map[0] + (context.lineOffset ?? 0)));
    return own ? own(tokens, index, options, env, renderer) : renderer.renderToken(tokens, index, options);
  };
}
for (const name of ['fence', 'code_block'] as const) {
  const own = parser.renderer.rules[name]!;
  parser.renderer.rules[name] = (tokens, index, options, env, renderer) => {
    const token = tokens[index];
    const context = (env ?? {}) as RenderContext;
    const html = own(tokens, index, options, env, renderer);
    if (!context.lines || token.level !== 0 || !token.map) return html;
    return html.replace(/^<pre/, `<pre data-line="${token.map[0] + (context.lineOffset ?? 0)}"`);
  };
}

interface WikiMeta {
  target: string;
  shown: string;
  embed: boolean;
  size: string;
}

function wikiLinkHtml(target: string, shown: string, context: RenderContext): string {
  const unresolved = context.resolves && target !== '' && !context.resolves(target) ? ' unresolved' : '';
  return `<a href="#" class="wiki-link${unresolved}" data-wiki="${escapeHtml(target)}">${escapeHtml(shown)}</a>`;
}

/** An embed `![[target|size]]` to show, inline or as a block of its own. */
export interface EmbedRequest {
  target: string;
  /** "300" or "300x200" from the embed, else "". */
  size: string;
  /** Whether the embed stands alone in its paragraph (a frame may take its place). */
  block: boolean;
}

export interface RenderContext {
  /** Whether a wiki link's target names a file; one that does not is drawn as unresolved. */
  resolves?: (target: string) => boolean;
  /** The markup of an embed, or undefined to show it as its link. */
  renderEmbed?: (embed: EmbedRequest, context: RenderContext) => string | undefined;
  /** The address a relative image loads from (null: nothing). Without it the address is kept. */
  localImage?: (source: string, context: RenderContext) => string | null;
  /** Web images load (after the reader asked); otherwise they keep their address aside. */
  remoteImages?: boolean;
  /** Task boxes toggle: each carries its line (plus `lineOffset`) instead of being disabled. */
  tasks?: boolean;
  /** Top-level blocks carry their first line (plus `lineOffset`) as `data-line`. */
  lines?: boolean;
  lineOffset?: number;
}

/** A note's markdown as the HTML of its read mode. */
export function renderMarkdown(text: string, context: RenderContext = {}): string {
  return parser.render(text, { ...context });
}

/** `[[target|label]]` (and an embed's `![[…]]`, shown as its link for now): a link of its own, never inside code. */
function wikiLinkRule(state: StateInline, silent: boolean): boolean {
  const embed = state.src.charCodeAt(state.pos) === 0x21; /* ! */
  const start = state.pos + (embed ? 1 : 0);
  if (state.src.charCodeAt(start) !== 0x5b || state.src.charCodeAt(start + 1) !== 0x5b) return false;
  const close = state.src.indexOf(']]', start + 2);
  if (close < 0) return false;
  const [link] = findWikiLinks(state.src.slice(start, close + 2));
  if (!link || link.index !== 0) return false;
  if (!silent) {
    const bar = link.raw.indexOf('|');
    const label = bar >= 0 ? link.raw.slice(bar + 1, -2).trim() : '';
    // ![[image.png|300]] and |300x200 give an embed's size, not a label.
    const size = embed && /^\d{1,5}(?:x\d{1,5})?$/.test(label);
    const token = state.push('wiki_link', '', 0);
    token.meta = { target: link.target, shown: label && !size ? label : link.target, embed, size: size ? label : '' } satisfies WikiMeta;
  }
  state.pos = close + 2;
  return true;
}

const TAG_AT = /^#([A-Za-z][A-Za-z0-9_-]{1,40})/;

/** `#tag` after a space or at the start of a text run: shown as a tag. */
function tagRule(state: StateInline, silent: boolean): boolean {
  if (state.src.charCodeAt(state.pos) !== 0x23 /* # */) return false;
  const before = state.pos > 0 ? state.src[state.pos - 1] : ' ';
  if (!/\s/.test(before)) return false;
  const match = TAG_AT.exec(state.src.slice(state.pos));
  if (!match) return false;
  if (!silent) state.push('tag', '', 0).content = match[0];
  state.pos += match[0].length;
  return true;
}

/** `- [ ] item` and `- [x] item`: a list item opening with a box shows one. */
function taskListRule(state: StateCore): void {
  const tokens = state.tokens;
  for (let i = 2; i < tokens.length; i++) {
    const inline = tokens[i];
    if (inline.type !== 'inline' || tokens[i - 1].type !== 'paragraph_open' || tokens[i - 2].type !== 'list_item_open') continue;
    const first = inline.children?.[0];
    const box = first?.type === 'text' ? /^\[([ xX])\](?=\s|$)/.exec(first.content) : null;
    if (!first || !box) continue;
    first.content = first.content.slice(box[0].length).replace(/^\s/, '');
    const token = new state.Token('task_box', 'input', 0);
    token.meta = { checked: box[1] !== ' ', line: tokens[i - 2].map?.[0] ?? 0 };
    inline.children!.unshift(token);
    tokens[i - 2].attrJoin('class', 'task-item');
  }
}

/** A paragraph that is one embed and nothing else: the embed as a block, which may be a frame. */
function embedBlockRule(state: StateCore): void {
  const tokens = state.tokens;
  for (let i = 0; i + 2 < tokens.length; i++) {
    if (tokens[i].type !== 'paragraph_open' || tokens[i + 2].type !== 'paragraph_close') continue;
    const children = (tokens[i + 1].children ?? []).filter((child) => !(child.type === 'text' && child.content.trim() === ''));
    if (children.length !== 1 || children[0].type !== 'wiki_link' || !(children[0].meta as unknown as WikiMeta).embed) continue;
    const block = new state.Token('embed_block', '', 0);
    block.meta = children[0].meta;
    block.map = tokens[i].map;
    block.level = tokens[i].level;
    tokens.splice(i, 3, block);
  }
}

/** A block id at the end of a paragraph or item ("… ^b15695"): hidden, and kept as the block's `data-block`. */
const BLOCK_ID = /(?:^|\s)\^([A-Za-z0-9-]+)\s*$/;

function blockIdRule(state: StateCore): void {
  const tokens = state.tokens;
  for (let i = 1; i < tokens.length; i++) {
    const inline = tokens[i];
    const last = inline.type === 'inline' ? inline.children?.at(-1) : undefined;
    const id = last?.type === 'text' ? BLOCK_ID.exec(last.content) : null;
    if (!last || !id || tokens[i - 1].type !== 'paragraph_open') continue;
    last.content = last.content.slice(0, id.index).trimEnd();
    // The item holding a paragraph is the block a link names, as in the editor.
    const owner = i >= 2 && tokens[i - 2].type === 'list_item_open' ? tokens[i - 2] : tokens[i - 1];
    owner.attrSet('data-block', id[1]);
  }
}

const CALLOUT = /^\[!([A-Za-z][\w-]*)\]([+-]?)[ \t]*(.*)$/;
const CALLOUT_KINDS = new Set(['note', 'tip', 'warning', 'danger', 'info']);

/**
 * "> [!tip] Title" opens a callout: a styled box (note, tip, warning, danger,
 * info; any other word a plain one) with its title; "+" or "-" after the
 * word makes it fold, open or closed.
 */
function calloutRule(state: StateCore): void {
  const tokens = state.tokens;
  for (let i = 0; i + 2 < tokens.length; i++) {
    const open = tokens[i];
    const inline = tokens[i + 2];
    if (open.type !== 'blockquote_open' || tokens[i + 1].type !== 'paragraph_open' || inline.type !== 'inline') continue;
    const firstLine = inline.content.split('\n', 1)[0];
    const callout = CALLOUT.exec(firstLine);
    if (!callout) continue;
    const kind = callout[1].toLowerCase();
    const folds = callout[2] !== '';
    const close = tokens.findIndex((token, at) => at > i && token.type === 'blockquote_close' && token.level === open.level);
    open.attrJoin('class', CALLOUT_KINDS.has(kind) ? `callout callout-${kind}` : 'callout');
    if (folds) {
      open.tag = 'details';
      if (close >= 0) tokens[close].tag = 'details';
      if (callout[2] === '+') open.attrSet('open', '');
    }
    const title = new state.Token('callout_title', folds ? 'summary' : 'div', 0);
    title.content = callout[3].trim() || kind.charAt(0).toUpperCase() + kind.slice(1);
    // The title line leaves the paragraph; a paragraph left empty goes.
    const children = inline.children ?? [];
    const lineEnd = children.findIndex((child) => child.type === 'softbreak' || child.type === 'hardbreak');
    inline.children = lineEnd < 0 ? [] : children.slice(lineEnd + 1);
    if (inline.children.length === 0) tokens.splice(i + 1, 3, title);
    else tokens.splice(i + 1, 0, title);
  }
}

interface Property {
  key: string;
  value: string | string[];
}

/** YAML front matter between "---" lines at the very top: its simple keys and values, never paragraphs. */
function frontMatterRule(state: StateBlock, startLine: number, endLine: number, silent: boolean): boolean {
  if (startLine !== 0 || state.blkIndent !== 0 || state.sCount[startLine] !== 0) return false;
  const lineText = (line: number) => state.src.slice(state.bMarks[line] + state.tShift[line], state.eMarks[line]);
  if (lineText(startLine).trimEnd() !== '---') return false;
  let close = startLine + 1;
  while (close < endLine && !/^(---|\.\.\.)\s*$/.test(lineText(close))) close++;
  if (close >= endLine) return false;
  if (silent) return true;
  const lines: string[] = [];
  for (let line = startLine + 1; line < close; line++) lines.push(state.src.slice(state.bMarks[line], state.eMarks[line]));
  const token = state.push('front_matter', '', 0);
  token.meta = { properties: parseProperties(lines) };
  token.map = [startLine, close + 1];
  state.line = close + 1;
  return true;
}

/** Keys with a value, an inline list "[a, b]" or the "- item" lines under them; quotes taken off. */
export function parseProperties(lines: readonly string[]): Property[] {
  const properties: Property[] = [];
  const unquote = (text: string) => text.trim().replace(/^(["'])(.*)\1$/, '$2');
  for (const line of lines) {
    const item = /^\s*-\s+(.*)$/.exec(line);
    const last = properties.at(-1);
    if (item && last) {
      last.value = [...(Array.isArray(last.value) ? last.value : last.value ? [last.value] : []), unquote(item[1])];
      continue;
    }
    const pair = /^([^:#\s][^:]*):(?:\s+(.*))?$/.exec(line);
    if (!pair) continue;
    const value = (pair[2] ?? '').trim();
    const list = /^\[(.*)\]$/.exec(value);
    properties.push({ key: pair[1].trim(), value: list ? list[1].split(',').map(unquote).filter(Boolean) : unquote(value) });
  }
  return properties;
}

function renderProperties(properties: readonly Property[]): string {
  const rows = properties.map(({ key, value }) => {
    const shown = Array.isArray(value) ? value.map((item) => `<span class="property-chip">${escapeHtml(item)}</span>`).join('') : escapeHtml(value);
    return `<div class="property"><dt>${escapeHtml(key)}</dt><dd>${shown}</dd></div>`;
  });
  return `<dl class="properties">${rows.join('')}</dl>\n`;
}

/**
 * Whether an address may become a link or an image: a web or mail address,
 * or one without a scheme (relative). The scheme is judged as the web view
 * will read it (see `addressAsSeen`).
 */
export function isAllowedLinkAddress(address: string): boolean {
  return schemeOf(address) === null || isOutsideAddress(address);
}

/** The link a click landed on or inside, when that link lies within `area` (when given). */
function linkFromClick(target: EventTarget | null, area?: EventTarget | null): Element | null {
  const node = target as (Node & Partial<Element>) | null;
  const element = node && typeof node.closest === 'function' ? (node as Element) : (node?.parentElement ?? null);
  const link = element?.closest('a') ?? null;
  if (!link) return null;
  if (area && typeof (area as Node).contains === 'function' && !(area as Node).contains(link)) return null;
  return link;
}

/**
 * The wiki target of a click in the rendered area: the data-wiki value of the
 * link the click landed on or inside ("" for a blank target), or null when
 * the click was not on a wiki link (within `area`, when given).
 */
export function wikiTargetFromClick(target: EventTarget | null, area?: EventTarget | null): string | null {
  const link = linkFromClick(target, area);
  return link?.hasAttribute('data-wiki') ? (link.getAttribute('data-wiki') ?? '') : null;
}

interface ClickLike {
  target: EventTarget | null;
  currentTarget: EventTarget | null;
  preventDefault(): void;
}

export interface ReadingLinkHandlers {
  /** A wiki link's non-blank target, as written. */
  onWikiNavigate(target: string): void;
  /** An ordinary link's address that is neither a web nor a mail address (a relative one, as a rule). */
  onLocalLink(href: string): void;
}

/**
 * The rendered area's click handler. The page itself must never navigate:
 * a click on a wiki link or a local link is cancelled and handed over; only
 * a web or mail address keeps its default action, which the host turns into
 * the system browser. Clicks elsewhere are left alone. Answers whether the
 * click was on a link.
 */
export function handleReadingClick(event: ClickLike, handlers: ReadingLinkHandlers): boolean {
  const link = linkFromClick(event.target, event.currentTarget);
  if (!link) return false;
  if (link.hasAttribute('data-wiki')) {
    event.preventDefault();
    const target = link.getAttribute('data-wiki') ?? '';
    if (target !== '') handlers.onWikiNavigate(target);
    return true;
  }
  const href = link.getAttribute('href');
  if (href !== null && isOutsideAddress(href)) return true;
  event.preventDefault();
  if (href !== null) handlers.onLocalLink(href);
  return true;
}
