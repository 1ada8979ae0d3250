// What the vault tree decides without rendering: names typed for a new item,
// existing items, drop destinations and the expand map after a move.
import type { TreeNode } from '../../core-client/types';
import { baseName, joinPath, parentFolder, rebasePath } from '../../views/file-kinds';

export type ItemKind = 'file' | 'folder';

/** The typed name as path segments, or null when it is not a usable name. */
export function normalizeNewName(typed: string): string | null {
  const cleaned = typed.trim().replace(/\\/g, '/').replace(/^\/+|\/+$/g, '');
  if (!cleaned) return null;
  const segments = cleaned.split('/');
  if (segments.some((s) => s === '' || s === '.' || s === '..')) return null;
  return segments.join('/');
}

/** The tree's item at `path`, comparing each segment without regard to case. */
export function findExisting(tree: readonly TreeNode[], path: string): TreeNode | null {
  let level: readonly TreeNode[] = tree;
  let found: TreeNode | null = null;
  for (const segment of path.toLowerCase().split('/')) {
    found = level.find((node) => node.name.toLowerCase() === segment) ?? null;
    if (!found) return null;
    level = found.children ?? [];
  }
  return found;
}

export type DropTarget = { kind: 'root' } | { kind: 'folder'; path: string } | { kind: 'file'; path: string };

/** Where a dragged item would land for a target. */
export function dropDestination(dragged: string, target: DropTarget): string {
  const name = baseName(dragged);
  if (target.kind === 'root') return name;
  if (target.kind === 'folder') return joinPath(target.path, name);
  return joinPath(parentFolder(target.path), name);
}

export function isValidDestination(dragged: string, draggedKind: ItemKind, destination: string): boolean {
  if (!destination || destination === dragged) return false;
  if (draggedKind === 'folder' && (destination === dragged || destination.startsWith(`${dragged}/`))) return false;
  return true;
}

/** Which folder ("" for the root) lights up for a target; null when the move is invalid. */
export function dropHighlight(dragged: string, draggedKind: ItemKind, target: DropTarget): string | null {
  if (target.kind === 'root') return '';
  if (!isValidDestination(dragged, draggedKind, dropDestination(dragged, target))) return null;
  return target.kind === 'folder' ? target.path : parentFolder(target.path);
}

/** The expand map after a move: paths carried along, target and destination opened. */
export function expandMapAfterMove(
  map: Readonly<Record<string, boolean>>,
  from: string,
  to: string,
  targetFolder: string | null,
): Record<string, boolean> {
  const next: Record<string, boolean> = {};
  for (const [path, open] of Object.entries(map)) next[rebasePath(path, from, to)] = open;
  if (targetFolder) next[targetFolder] = true;
  next[to] = true;
  return next;
}

/** The text before the extension, and the extension (from the last dot that is not the first character). */
export function splitExtension(name: string): [string, string] {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, ''];
}
