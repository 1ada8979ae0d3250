// How a link chooses among several files that answer to it. Paths are
// compared by code point (the order of their UTF-8 bytes), the one order the
// core computes the same way whatever order either side lists files in.
import { isTextPath } from './file-kinds';

/** -1, 0 or 1 as `a` comes before, with or after `b` in code point order. */
export function comparePaths(a: string, b: string): number {
  const length = Math.min(a.length, b.length);
  for (let i = 0; i < length; i++) {
    const x = a.charCodeAt(i);
    const y = b.charCodeAt(i);
    if (x === y) continue;
    // UTF-16 puts U+E000..U+FFFF after the surrogates that carry the higher planes; code points do not.
    const rank = (c: number) => (c >= 0xe000 ? c - 0x800 : c >= 0xd800 ? c + 0x2000 : c);
    return rank(x) < rank(y) ? -1 : 1;
  }
  return a.length === b.length ? 0 : a.length < b.length ? -1 : 1;
}

const foldersOf = (path: string): string[] => path.split('/').slice(0, -1);

/**
 * How far a candidate lies from the linking note, as numbers to compare in
 * turn (smaller is closer): fewer folders shared, then not the note's own
 * folder, then more steps down from the shared folder. So: the note's own
 * folder, its subfolders, its parent, the parent's other folders, and so on.
 */
export function distance(from: string | undefined, candidate: string): [number, number, number] {
  if (from === undefined) return [0, 0, 0];
  const mine = foldersOf(from);
  const theirs = foldersOf(candidate);
  let shared = 0;
  while (shared < mine.length && shared < theirs.length && mine[shared] === theirs[shared]) shared++;
  const ownFolder = shared === mine.length && shared === theirs.length ? 0 : 1;
  return [-shared, ownFolder, theirs.length - shared];
}

/**
 * Orders the candidates one rule found: `level` (how well the target named
 * it), then a text file over any other kind unless the target named this
 * file whole (its name with extension), then distance, then path order.
 */
export interface Candidate {
  path: string;
  level: number;
  /** The target named the file with its extension: no preference of kind applies. */
  namedWhole: boolean;
}

function kindRank(candidate: Candidate): number {
  return candidate.namedWhole || isTextPath(candidate.path) ? 0 : 1;
}

export function closerCandidate(a: Candidate, b: Candidate, from: string | undefined): Candidate {
  if (a.level !== b.level) return a.level < b.level ? a : b;
  const ka = kindRank(a);
  const kb = kindRank(b);
  if (ka !== kb) return ka < kb ? a : b;
  const da = distance(from, a.path);
  const db = distance(from, b.path);
  for (let i = 0; i < 3; i++) if (da[i] !== db[i]) return da[i] < db[i] ? a : b;
  // Side by side, the file the target names whole beats one it names by stem ("Note.md" over "NoTe.md.md").
  if (a.namedWhole !== b.namedWhole) return a.namedWhole ? a : b;
  return comparePaths(a.path, b.path) <= 0 ? a : b;
}
