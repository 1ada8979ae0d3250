// The quick switcher's order among hits of equal score. Vaults often hold
// one name many times (a page per language, a "Notes" per project); the one
// meant is most likely the one named exactly, then one opened lately, then
// one near the note being read. Only then the paths' collation decides.
import { baseName, parentFolder } from './file-kinds';
import { collationOrder, type SearchHit } from './note-search';
import { splitExtension } from './tree-logic';

export interface SwitcherContext {
  /** Notes opened lately, latest first. */
  recent: readonly string[];
  /** The note being read, whose folder counts as near; null for none. */
  activePath: string | null;
}

/** Steps from folder `a` to folder `b` in the tree: up to the folder both lie in, then down. */
export function folderSteps(a: string, b: string): number {
  const from = a ? a.split('/') : [];
  const to = b ? b.split('/') : [];
  let shared = 0;
  while (shared < from.length && shared < to.length && from[shared] === to[shared]) shared += 1;
  return from.length - shared + (to.length - shared);
}

/** Whether the file's name, with or without its extension, is the query (both in lower case). */
function namedExactly(path: string, q: string): boolean {
  const name = baseName(path).toLowerCase();
  return name === q || splitExtension(name)[0] === q;
}

/** The tie order for hits of `query`; ranks no differently from the score, only among equal scores. */
export function switcherTieOrder(query: string, context: SwitcherContext): (a: SearchHit, b: SearchHit) => number {
  const q = query.trim().toLowerCase();
  const recency = new Map(context.recent.map((path, index) => [path, index]));
  const here = context.activePath === null ? null : parentFolder(context.activePath);
  // A one-letter query may tie thousands of hits: each key is worked out once per path.
  const keys = new Map<string, [number, number, number]>();
  const keyOf = (path: string) => {
    let key = keys.get(path);
    if (!key) {
      key = [namedExactly(path, q) ? 0 : 1, recency.get(path) ?? Infinity, here === null ? 0 : folderSteps(here, parentFolder(path))];
      keys.set(path, key);
    }
    return key;
  };
  return (a, b) => {
    const ka = keyOf(a.path);
    const kb = keyOf(b.path);
    return ka[0] - kb[0] || compareNumbers(ka[1], kb[1]) || ka[2] - kb[2] || collationOrder(a, b);
  };
}

// Infinity - Infinity is NaN: two notes never opened are equal here.
const compareNumbers = (a: number, b: number) => (a === b ? 0 : a < b ? -1 : 1);
