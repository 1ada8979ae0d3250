// Replacements that turn one text into another while touching as little as
// possible: an outside change applied this way leaves the cursor, the
// selection and the undo history of an open editor alone wherever the texts
// agree, also between two changed places far apart.

export interface Replacement {
  /** Offsets into the old text, in UTF-16 code units: [start, end) is replaced by `text`. */
  start: number;
  end: number;
  text: string;
}

const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;
const isLowSurrogate = (code: number) => code >= 0xdc00 && code <= 0xdfff;

/** Null when the texts are equal. Never cuts a surrogate pair in two. */
export function minimalReplacement(before: string, after: string): Replacement | null {
  if (before === after) return null;
  const limit = Math.min(before.length, after.length);
  let start = 0;
  while (start < limit && before.charCodeAt(start) === after.charCodeAt(start)) start++;
  if (start > 0 && isHighSurrogate(before.charCodeAt(start - 1))) start--;
  let end = before.length;
  let endAfter = after.length;
  while (end > start && endAfter > start && before.charCodeAt(end - 1) === after.charCodeAt(endAfter - 1)) {
    end--;
    endAfter--;
  }
  if (end < before.length && isLowSurrogate(before.charCodeAt(end))) {
    end++;
    endAfter++;
  }
  return { start, end, text: after.slice(start, endAfter) };
}

export function applyReplacement(text: string, r: Replacement): string {
  return text.slice(0, r.start) + r.text + text.slice(r.end);
}

/** Above this many changed lines a diff is not worth its cost: one replacement does. */
const MAX_CHANGED_LINES = 1000;

/** Lines with their line break, so that joining them gives the text back exactly. */
function splitLines(text: string): string[] {
  const lines = text.split('\n');
  const last = lines.pop()!;
  const chunks = lines.map((line) => `${line}\n`);
  if (last !== '') chunks.push(last);
  return chunks;
}

interface Hunk {
  aStart: number;
  aEnd: number;
  bStart: number;
  bEnd: number;
}

/**
 * The changed runs of lines between two line lists (Myers' O(ND) difference),
 * or null when more than `maxChanges` lines differ.
 */
function diffLines(a: readonly number[], b: readonly number[], maxChanges: number): Hunk[] | null {
  const n = a.length;
  const m = b.length;
  const offset = n + m + 1;
  const v = new Int32Array(2 * offset + 1);
  const trace: Int32Array[] = [];
  const limit = Math.min(n + m, maxChanges);
  let found = -1;
  for (let d = 0; d <= limit && found < 0; d++) {
    for (let k = -d; k <= d; k += 2) {
      let x = k === -d || (k !== d && v[offset + k - 1] < v[offset + k + 1]) ? v[offset + k + 1] : v[offset + k - 1] + 1;
      let y = x - k;
      while (x < n && y < m && a[x] === b[y]) {
        x++;
        y++;
      }
      v[offset + k] = x;
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
    trace.push(v.slice(offset - d, offset + d + 1));
  }
  if (found < 0) return null;
  // Walk back from the end, collecting the lines that are not shared.
  const hunks: Hunk[] = [];
  let x = n;
  let y = m;
  for (let d = found; d > 0; d--) {
    const prev = trace[d - 1];
    const at = (k: number) => prev[k + d - 1];
    const k = x - y;
    const prevK = k === -d || (k !== d && at(k - 1) < at(k + 1)) ? k + 1 : k - 1;
    const prevX = at(prevK);
    const prevY = prevX - prevK;
    while (x > prevX && y > prevY) {
      x--;
      y--;
    }
    // One line inserted (x stays) or deleted (y stays).
    const hunk = { aStart: prevX, aEnd: x, bStart: prevY, bEnd: y };
    const next = hunks[hunks.length - 1];
    if (next && next.aStart === hunk.aEnd && next.bStart === hunk.bEnd) {
      next.aStart = hunk.aStart;
      next.bStart = hunk.bStart;
    } else hunks.push(hunk);
    x = prevX;
    y = prevY;
  }
  return hunks.reverse();
}

/**
 * Replacements (ascending, not overlapping, offsets into `before`) that turn
 * `before` into `after`: one per changed run of lines, each cut down to the
 * characters that differ. Empty when the texts are equal.
 */
export function textEdits(before: string, after: string): Replacement[] {
  if (before === after) return [];
  const aLines = splitLines(before);
  const bLines = splitLines(after);
  const ids = new Map<string, number>();
  const id = (line: string) => {
    let value = ids.get(line);
    if (value === undefined) ids.set(line, (value = ids.size));
    return value;
  };
  const hunks = diffLines(aLines.map(id), bLines.map(id), MAX_CHANGED_LINES);
  if (!hunks) return [minimalReplacement(before, after)!];
  const aOffsets = [0];
  for (const line of aLines) aOffsets.push(aOffsets[aOffsets.length - 1] + line.length);
  const edits: Replacement[] = [];
  for (const h of hunks) {
    const start = aOffsets[h.aStart];
    const r = minimalReplacement(before.slice(start, aOffsets[h.aEnd]), bLines.slice(h.bStart, h.bEnd).join(''));
    if (r) edits.push({ start: start + r.start, end: start + r.end, text: r.text });
  }
  return edits;
}

/** Applies replacements given as `textEdits` answers them. */
export function applyEdits(text: string, edits: readonly Replacement[]): string {
  let result = text;
  for (let i = edits.length - 1; i >= 0; i--) result = applyReplacement(result, edits[i]);
  return result;
}
