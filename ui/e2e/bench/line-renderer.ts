// The read mode's renderer before markdown-it (line by line: headings, flat
// lists, fences, paragraphs, five inline forms), taken from the history and
// kept here only as the read-mode benchmark's baseline.
import { isOutsideAddress, schemeOf } from '../../views/link-targets';
import { findWikiLinks } from '../../model/wiki-links';

function escapeHtml(text: string): string {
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
function isAllowedLinkAddress(address: string): boolean {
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
function renderInline(line: string): string {
  const escaped = escapeHtml(line);
  const marker = freeMarker(escaped);
  // The data-wiki values must reach the output as written, so the later rules
  // see a marker in their place and the targets are put back at the end.
  const targets: string[] = [];
  let html = '';
  let last = 0;
  for (const link of findWikiLinks(escaped)) {
    const bar = link.raw.indexOf('|');
    const shown = bar >= 0 ? link.raw.slice(bar + 1, -2).trim() : link.target;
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

