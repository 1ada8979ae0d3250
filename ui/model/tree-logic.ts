// What the vault tree decides without rendering: what a name typed for a new
// or renamed item does, existing items, drop destinations and which folders
// are open.
import type { TreeNode } from '../core-client/types';
import { baseName, joinPath, parentFolder, rebasePath } from './file-kinds';
import { checkTypedName, renameTarget } from './item-names';

export type ItemKind = 'file' | 'folder';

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

/** The tree's item at exactly `path`, or null. */
export function findNode(tree: readonly TreeNode[], path: string): TreeNode | null {
  let level: readonly TreeNode[] = tree;
  let found: TreeNode | null = null;
  for (const segment of path.split('/')) {
    found = level.find((node) => node.name === segment) ?? null;
    if (!found) return null;
    level = found.children ?? [];
  }
  return found;
}

export function existingItemMessage(existing: TreeNode): string {
  return `There is already a ${existing.type === 'folder' ? 'folder' : 'note'} with name: ${existing.name}`;
}

/** What Enter in the new-item field does: give up (blank), refuse with a reason, or create at `path`. */
export type CreatePlan = { kind: 'cancel' } | { kind: 'refused'; message: string } | { kind: 'create'; path: string; name: string };

export function planCreate(tree: readonly TreeNode[], parent: string, typed: string): CreatePlan {
  const check = checkTypedName(typed, 'create');
  if (check.kind === 'blank') return { kind: 'cancel' };
  if (check.kind === 'refused') return check;
  const path = joinPath(parent, check.name);
  const existing = findExisting(tree, path);
  if (existing) return { kind: 'refused', message: existingItemMessage(existing) };
  return { kind: 'create', path, name: check.name };
}

/** What Enter in the rename field does: nothing (blank or the same name), refuse with a reason, or rename to `name` at `to`. */
export type RenamePlan = { kind: 'cancel' } | { kind: 'refused'; message: string } | { kind: 'rename'; name: string; to: string };

export function planRename(tree: readonly TreeNode[], path: string, typed: string): RenamePlan {
  // The old name stands even where today's rules would refuse it.
  if (typed.trim() === baseName(path)) return { kind: 'cancel' };
  const check = checkTypedName(typed, 'rename');
  if (check.kind === 'blank') return { kind: 'cancel' };
  if (check.kind === 'refused') return check;
  const to = renameTarget(path, check.name);
  const existing = findExisting(tree, to);
  // Only the letter case changing finds the item itself, which is no obstacle.
  if (existing && existing.path !== path) return { kind: 'refused', message: existingItemMessage(existing) };
  return { kind: 'rename', name: check.name, to };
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

/** Which folders were opened or closed by hand; a folder the map does not name is open. */
export type ExpandMap = Readonly<Record<string, boolean>>;

export const isExpanded = (map: ExpandMap, path: string): boolean => map[path] !== false;

/** The map with one folder closed if it was open, opened if it was closed. */
export function toggledExpand(map: ExpandMap, path: string): Record<string, boolean> {
  return { ...map, [path]: !isExpanded(map, path) };
}

/** The folders that hold `path`, outermost first. */
export function foldersHolding(path: string): string[] {
  const parts = path.split('/').slice(0, -1);
  return parts.map((_, i) => parts.slice(0, i + 1).join('/'));
}

/** The map with `folders` open. */
export function withFoldersOpen(map: ExpandMap, folders: readonly string[]): Record<string, boolean> {
  return { ...map, ...Object.fromEntries(folders.map((folder) => [folder, true])) };
}

/** The folder a drop onto `target` opens: the target folder, a target file's folder, none for the root. */
export function landingFolder(target: DropTarget): string | null {
  if (target.kind === 'folder') return target.path || null;
  if (target.kind === 'file') return parentFolder(target.path) || null;
  return null;
}

/** The expand map with every path carried along a move or rename, open or closed as it was. */
export function rebaseExpandMap(map: ExpandMap, from: string, to: string): Record<string, boolean> {
  const next: Record<string, boolean> = {};
  for (const [path, open] of Object.entries(map)) next[rebasePath(path, from, to)] = open;
  return next;
}

/** The expand map after a move: paths carried along, target and destination opened. */
export function expandMapAfterMove(
  map: ExpandMap,
  from: string,
  to: string,
  targetFolder: string | null,
): Record<string, boolean> {
  const next = rebaseExpandMap(map, from, to);
  if (targetFolder) next[targetFolder] = true;
  next[to] = true;
  return next;
}

/** The text before the extension, and the extension (from the last dot that is not the first character). */
export function splitExtension(name: string): [string, string] {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, ''];
}
