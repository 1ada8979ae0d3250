// Splits a text around the places where a query occurs, for drawing the
// matched parts of a search row in another colour.

export interface TextPart {
  text: string;
  match: boolean;
}

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/**
 * The text in order, cut into parts that match the trimmed query (ignoring
 * letter case, every occurrence, none overlapping) and parts that do not.
 * An empty query matches nothing.
 */
export function matchParts(text: string, query: string): TextPart[] {
  const q = query.trim();
  if (!q || !text) return text ? [{ text, match: false }] : [];
  // A regular expression keeps the positions of the text itself, which lower-casing can shift.
  const pattern = new RegExp(escapeRegExp(q), 'giu');
  const parts: TextPart[] = [];
  let at = 0;
  for (const found of text.matchAll(pattern)) {
    const start = found.index;
    if (start > at) parts.push({ text: text.slice(at, start), match: false });
    parts.push({ text: found[0], match: true });
    at = start + found[0].length;
  }
  if (at < text.length) parts.push({ text: text.slice(at), match: false });
  return parts;
}
