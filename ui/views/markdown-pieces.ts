// A long note is rendered in pieces: cut before each heading at the margin
// (outside front matter and fences), each piece renders alone exactly as it
// would inside the whole, so the first screenful shows at once, the rest
// follows in small steps and an edit renders only the pieces it changed.

export interface MarkdownPiece {
  text: string;
  /** The piece's first line in the note (0-based). */
  line: number;
}

const HEADING_AT_MARGIN = /^#{1,6}(?:[ \t]|$)/;
const FENCE_LINE = /^([ \t]*)(`{3,}|~{3,})(.*)$/;
// A reference definition may be used anywhere in the note: such a note stays whole.
const REFERENCE_DEFINITION = /^ {0,3}\[(?:[^\]\\]|\\.)+\]:/m;

/** The columns of a line's leading blanks, a tab reaching the next multiple of four. */
function indentOf(blanks: string): number {
  let columns = 0;
  for (const blank of blanks) columns = blank === '\t' ? columns + 4 - (columns % 4) : columns + 1;
  return columns;
}

/**
 * The note cut before headings at the margin. A heading written at the
 * margin ends whatever block stood before it (lists, quotes, tables and
 * paragraphs alike), so each piece renders as it does inside the whole; in
 * front matter and inside fences no cut is made. A fence opened with an
 * indent may belong to a list item and end with it, so the closer of such a
 * fence may as well open a new one: it is read as both, keeping cuts out
 * until a fence opened at the margin has closed.
 */
export function markdownChunks(text: string): MarkdownPiece[] {
  if (REFERENCE_DEFINITION.test(text)) return [{ text, line: 0 }];
  const lines = text.split('\n');
  const pieces: MarkdownPiece[] = [];
  let start = 0;
  let at = 0;
  if (lines[0]?.replace(/\r$/, '') === '---') {
    const close = lines.findIndex((line, i) => i > 0 && /^(---|\.\.\.)\s*$/.test(line));
    if (close > 0) at = close + 1;
  }
  let fence: { marker: string; indent: number } | null = null;
  for (; at < lines.length; at++) {
    const line = lines[at];
    const found = FENCE_LINE.exec(line);
    if (fence) {
      if (!found || found[2][0] !== fence.marker[0] || found[2].length < fence.marker.length || found[3].trim() !== '') continue;
      const indent = indentOf(found[1]);
      if (indent > fence.indent + 3) continue;
      fence = fence.indent === 0 ? null : { marker: found[2], indent };
      continue;
    }
    if (found && !(found[2][0] === '`' && found[3].includes('`'))) {
      fence = { marker: found[2], indent: indentOf(found[1]) };
      continue;
    }
    if (at > start && HEADING_AT_MARGIN.test(line)) {
      pieces.push({ text: lines.slice(start, at).join('\n'), line: start });
      start = at;
    }
  }
  pieces.push({ text: lines.slice(start).join('\n'), line: start });
  return pieces;
}

/** About a screenful of text or more: the pieces rendered before the page shows. */
export const FIRST_SCREEN_CHARS = 24_000;

/** How many of the first pieces make up the first screenful (at least one). */
export function firstScreenPieces(pieces: readonly MarkdownPiece[], chars = FIRST_SCREEN_CHARS): number {
  let count = 0;
  let total = 0;
  while (count < pieces.length && (count === 0 || total < chars)) total += pieces[count++].text.length;
  return count;
}
