// Where the window's open files went when another program renamed them.
// The watcher reports each rename it paired; a save that moves the note
// aside and writes a new one in its place (some editors do) looks like a
// rename too, so a rename is followed only when the disk agrees: nothing is
// left at the old path and something is at the new one.
import type { VaultMove } from '../core-client';
import { rebasePath } from './file-kinds';

/** Each of `paths` that the renames carried elsewhere, with where it ended after all of them in order. */
export function movedPaths(paths: Iterable<string>, moves: readonly VaultMove[]): Map<string, string> {
  const moved = new Map<string, string>();
  for (const path of new Set(paths)) {
    const end = moves.reduce((at, move) => rebasePath(at, move.from, move.to), path);
    if (end !== path) moved.set(path, end);
  }
  return moved;
}

/**
 * The moves to follow, given a stamp per path (null: nothing there), or all
 * of them when no stamps could be had. A file renamed onto a path that is
 * open itself is not followed: the open one meets it as an outside change,
 * and the other is found gone.
 */
export function movesToFollow(
  moved: ReadonlyMap<string, string>,
  stamps: Record<string, string | null> | null,
  open: Iterable<string>,
): [string, string][] {
  const taken = new Set(open);
  const free = [...moved].filter(([, to]) => !taken.has(to));
  if (stamps === null) return free;
  return free.filter(([from, to]) => (stamps[from] ?? null) === null && (stamps[to] ?? null) !== null);
}
