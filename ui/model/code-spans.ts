// Where a note's prose is: everything but code. Links and tags are read only
// from prose, so an example in a code span or block ([[x]] or #tag shown as
// code) is neither a link nor a tag. The core reads the same ranges
// (core/vault/code_spans.cpp); every character looked at here is ASCII, so
// its byte offsets fall where these UTF-16 offsets do.
//
// The grammar, a small part of CommonMark's: fenced blocks (a line of three
// or more "`" or "~", indented less than four columns, closed by a line of
// at least as many of the same character, or by the end); indented blocks
// (lines indented four columns or more after a blank line, outside a list);
// code spans (a run of backticks closed by the next run of the same length
// before the paragraph ends). A paragraph ends at a blank line or a block.

/** A half-open range of offsets. */
export type Range = readonly [number, number];

const isSpace = (c: string | undefined) => c === ' ' || c === '\t' || c === '\r';
const LIST_ITEM = /^(?:[-*+]|\d{1,9}[.)])(?:[ \t]|\r?$)/;

function indentOf(line: string): { columns: number; end: number } {
  let columns = 0;
  let end = 0;
  for (; end < line.length; end++) {
    if (line[end] === ' ') columns += 1;
    else if (line[end] === '\t') columns += 4 - (columns % 4);
    else break;
  }
  return { columns, end };
}

function runAt(text: string, at: number, ch: string, end = text.length): number {
  let i = at;
  while (i < end && text[i] === ch) i++;
  return i - at;
}

/** The prose of one paragraph, [from, to), without its code spans, pushed onto `out`. */
function spanProse(text: string, from: number, to: number, out: Range[]): void {
  let start = from;
  let i = from;
  while (i < to) {
    const c = text[i];
    if (c === '\\' && text[i + 1] === '`') {
      i += 2;
    } else if (c === '`') {
      const k = runAt(text, i, '`', to);
      let j = i + k;
      let close = -1;
      while (j < to) {
        if (text[j] !== '`') {
          j++;
          continue;
        }
        const m = runAt(text, j, '`', to);
        if (m === k) {
          close = j;
          break;
        }
        j += m;
      }
      if (close < 0) {
        i += k;
        continue;
      }
      if (i > start) out.push([start, i]);
      i = close + k;
      start = i;
    } else {
      i++;
    }
  }
  if (to > start) out.push([start, to]);
}

/**
 * The prose ranges of a text, in order. `line` reads a single line of a
 * rendered paragraph, whose blocks were settled by the renderer: only code
 * spans count there.
 */
export function proseRanges(text: string, line = false): Range[] {
  const out: Range[] = [];
  if (line) {
    spanProse(text, 0, text.length, out);
    return out;
  }
  let fence: { ch: string; length: number } | null = null;
  let inList = false;
  let inIndented = false;
  let previousBlank = true;
  let paragraph = -1;  // where the open paragraph began
  const endParagraph = (at: number) => {
    if (paragraph >= 0) spanProse(text, paragraph, at, out);
    paragraph = -1;
  };
  for (let at = 0; at <= text.length; ) {
    const newline = text.indexOf('\n', at);
    const end = newline < 0 ? text.length : newline;
    const next = newline < 0 ? text.length + 1 : newline + 1;
    const line = text.slice(at, end);
    const { columns, end: body } = indentOf(line);
    let blank = true;
    for (let i = body; i < line.length; i++) if (!isSpace(line[i])) blank = false;
    if (fence) {
      const k = runAt(line, body, fence.ch);
      let rest = true;
      for (let i = body + k; i < line.length; i++) if (!isSpace(line[i])) rest = false;
      if (columns < 4 && k >= fence.length && rest) fence = null;
      previousBlank = blank;
      at = next;
      continue;
    }
    const ch = line[body];
    const k = ch === '`' || ch === '~' ? runAt(line, body, ch) : 0;
    if (columns < 4 && k >= 3 && !(ch === '`' && line.includes('`', body + k))) {
      endParagraph(at);
      fence = { ch, length: k };
      inIndented = false;
      previousBlank = false;
      at = next;
      continue;
    }
    if (!blank && columns >= 4 && (inIndented || (previousBlank && !inList))) {
      endParagraph(at);
      inIndented = true;
      previousBlank = false;
      at = next;
      continue;
    }
    if (blank) {
      endParagraph(at);
    } else {
      inIndented = false;
      if (columns < 4 && LIST_ITEM.test(line.slice(body))) inList = true;
      else if (columns === 0 && previousBlank) inList = false;
      if (paragraph < 0) paragraph = at;
    }
    previousBlank = blank;
    at = next;
  }
  endParagraph(text.length);
  return out;
}
