// The read-mode renderer for markdown notes. Deliberately small: headings,
// flat lists, fenced code, paragraphs and five inline forms. Each source line
// becomes at most one element, and every character of the note is escaped
// before any markup is added, so a note cannot bring its own elements,
// attributes or scripts into the page.
import { isOutsideAddress, schemeOf } from './link-targets';
import { findWikiLinks } from '../model/wiki-links';

export function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

const FENCE = '```';
const HEADING = /^(#{1,6})[ \t]+(.+)$/;
const BULLET_ITEM = /^[-*][ \t]+(.+)$/;
const NUMBERED_ITEM = /^\d+\.[ \t]+(.+)$/;
const BLANK = /^\s*$/;

export function renderMarkdown(text: string): string {
  const lines = text.replace(/\r\n/g, '\n').split('\n');
  // A final line break ends the last line; it does not start an empty one.
  if (lines.length > 1 && lines[lines.length - 1] === '') lines.pop();

  const out: string[] = [];
  let fenceOpen = false;
  let fenced: string[] = [];
  let list: 'ul' | 'ol' | null = null;

  const closeList = () => {
    if (list) out.push(`</${list}>`);
    list = null;
  };
  const openList = (kind: 'ul' | 'ol') => {
    if (list === kind) return;
    closeList();
    out.push(`<${kind}>`);
    list = kind;
  };
  const flushCode = () => {
    out.push(`<pre><code>${escapeHtml(fenced.join('\n'))}</code></pre>`);
    fenced = [];
  };

  for (const line of lines) {
    if (line.startsWith(FENCE)) {
      if (fenceOpen) {
        flushCode();
        fenceOpen = false;
      } else {
        closeList();
        fenceOpen = true;
      }
      continue;
    }
    if (fenceOpen) {
      fenced.push(line);
      continue;
    }
    let match: RegExpExecArray | null;
    if ((match = HEADING.exec(line))) {
      closeList();
      const level = match[1].length;
      out.push(`<h${level}>${renderInline(match[2])}</h${level}>`);
    } else if ((match = BULLET_ITEM.exec(line))) {
      openList('ul');
      out.push(`<li>${renderInline(match[1])}</li>`);
    } else if ((match = NUMBERED_ITEM.exec(line))) {
      openList('ol');
      out.push(`<li>${renderInline(match[1])}</li>`);
    } else if (BLANK.test(line)) {
      closeList();
    } else {
      closeList();
      out.push(`<p>${renderInline(line)}</p>`);
    }
  }
  if (fenceOpen && fenced.length > 0) flushCode();
  closeList();
  return out.join('\n');
}

/**
 * Whether an address may become a link: a web or mail address, or one
 * without a scheme (relative). The scheme is judged as the web view will
 * read it (see `addressAsSeen`).
 */
export function isAllowedLinkAddress(address: string): boolean {
  return schemeOf(address) === null || isOutsideAddress(address);
}

/** A private-use character absent from the text, to mark values held out of later rules. */
function freeMarker(text: string): string {
  for (let code = 0xe000; code <= 0xf8ff; code++) {
    const ch = String.fromCharCode(code);
    if (!text.includes(ch)) return ch;
  }
  throw new Error('no free marker character');
}

/** One line of text with its inline forms turned into markup. */
export function renderInline(line: string): string {
  const escaped = escapeHtml(line);
  const marker = freeMarker(escaped);
  // The data-wiki values must reach the output as written, so the later rules
  // see a marker in their place and the targets are put back at the end.
  const targets: string[] = [];
  let html = '';
  let last = 0;
  for (const link of findWikiLinks(escaped, true)) {
    const bar = link.raw.indexOf('|');
    const label = bar >= 0 ? link.raw.slice(bar + 1, -2).trim() : '';
    // ![[image.png|300]] and |300x200 give an embed's size, not a label.
    const size = escaped[link.index - 1] === '!' && /^\d+(?:x\d+)?$/.test(label);
    const shown = label && !size ? label : link.target;
    html += escaped.slice(last, link.index);
    html += `<a href="#" class="wiki-link" data-wiki="${marker}${targets.length}${marker}">${shown}</a>`;
    targets.push(link.target);
    last = link.index + link.length;
  }
  html += escaped.slice(last);

  html = html
    .replace(/`([^`]+)`/g, '<code>$1</code>')
    .replace(/\*\*([^*]+)\*\*/g, '<strong>$1</strong>')
    .replace(/\*([^*]+)\*/g, '<em>$1</em>')
    .replace(/\[([^\]]+)\]\(([^)]+)\)/g, (source, label: string, address: string) =>
      // A raw quote can only come from a wiki link's markup caught in the
      // address; putting it in an attribute would break the element apart.
      isAllowedLinkAddress(address) && !address.includes('"') ? `<a href="${address}">${label}</a>` : source,
    );

  return html.replace(new RegExp(`${marker}(\\d+)${marker}`, 'g'), (_, index: string) => targets[Number(index)]);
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
