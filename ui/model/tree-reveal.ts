// Showing a note in the tree: the folders that hold it opened, and the
// place of its row once the rows hold it.
import { foldersHolding, type ExpandMap } from './tree-logic';
import type { TreeRow } from './tree-rows';

/** The expand map with every folder that holds `path` open; the same map when they all are already. */
export function withPathRevealed(map: ExpandMap, path: string): ExpandMap {
  const closed = foldersHolding(path).filter((folder) => map[folder] === false);
  if (closed.length === 0) return map;
  return { ...map, ...Object.fromEntries(closed.map((folder) => [folder, true])) };
}

/** The index of the file row of `path`, or -1 while the rows do not hold it (not listed yet, or in a closed folder). */
export function fileRowIndex(rows: readonly TreeRow[], path: string): number {
  return rows.findIndex((row) => row.kind === 'file' && row.node.path === path);
}
