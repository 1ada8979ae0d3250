// The vault tree as a flat list of rows, so that only the rows in view need
// to exist in the page whatever the vault's size. The list is derived once
// per listing, expand/collapse or inline create, never per render; the
// window of rows to draw and where to scroll come from plain arithmetic.
import type { TreeNode } from '../core-client/types';
import { isExpanded, type ExpandMap, type ItemKind } from './tree-logic';

export const ROW_HEIGHT = 26;
/** The line an open, empty folder shows. */
export const EMPTY_ROW_HEIGHT = 20;

export type TreeRow =
  | { kind: 'file'; node: TreeNode; depth: number; firstInBlock: boolean }
  | { kind: 'folder'; node: TreeNode; depth: number; open: boolean; firstInBlock: boolean }
  /** An open folder without children: an empty line that is still its drop target. */
  | { kind: 'empty'; parent: string; depth: number; firstInBlock: boolean }
  /** The inline name field of a new item, at the top of its folder. */
  | { kind: 'create'; parent: string; depth: number; itemKind: ItemKind; firstInBlock: boolean };

/** The new item's field, shown at the top of its folder. */
export type CreateField = { parent: string; kind: ItemKind } | null;

/** The folder a row belongs to as a drop target ("" for the root). */
export function rowFolder(row: TreeRow): string {
  if (row.kind === 'folder') return row.node.path;
  if (row.kind === 'file') {
    const slash = row.node.path.lastIndexOf('/');
    return slash < 0 ? '' : row.node.path.slice(0, slash);
  }
  return row.parent;
}

export const rowKey = (row: TreeRow): string =>
  row.kind === 'file' || row.kind === 'folder' ? row.node.path : `${row.kind}:${row.parent}`;

export const rowHeight = (row: TreeRow): number => (row.kind === 'empty' ? EMPTY_ROW_HEIGHT : ROW_HEIGHT);

/**
 * Every row shown, top to bottom: a folder's children follow it at depth + 1
 * while it is open; the inline field leads its folder's children; an open
 * folder with nothing in it shows its empty line.
 */
export function flattenRows(tree: readonly TreeNode[], isOpen: (path: string) => boolean, creating: CreateField): TreeRow[] {
  return new RowBuilder(isOpen, creating).rows(tree);
}

/**
 * Rows built for one expand state and inline field, remembering each folder's
 * block of rows by the folder's listing object: a new listing that keeps most
 * folders as they were (see `shareUnchangedInParts`) builds rows only for the
 * folders that changed.
 */
export class RowBuilder {
  private blocks = new WeakMap<TreeNode, TreeRow[]>();

  constructor(
    readonly isOpen: (path: string) => boolean,
    readonly creating: CreateField,
  ) {}

  rows(tree: readonly TreeNode[]): TreeRow[] {
    return this.level(tree, '', 0);
  }

  private level(nodes: readonly TreeNode[], parent: string, depth: number): TreeRow[] {
    const rows: TreeRow[] = [];
    let first = true;
    if (this.creating && this.creating.parent === parent) {
      rows.push({ kind: 'create', parent, depth, itemKind: this.creating.kind, firstInBlock: true });
      first = false;
    }
    for (const node of nodes) {
      if (node.type === 'folder') {
        const open = this.isOpen(node.path);
        rows.push({ kind: 'folder', node, depth, open, firstInBlock: first });
        if (open) for (const row of this.block(node, depth + 1)) rows.push(row);
      } else rows.push({ kind: 'file', node, depth, firstInBlock: first });
      first = false;
    }
    return rows;
  }

  /** An open folder's rows below its own row. */
  block(folder: TreeNode, depth: number): TreeRow[] {
    const cached = this.blocks.get(folder);
    if (cached) return cached;
    const children = folder.children ?? [];
    const rows: TreeRow[] =
      children.length === 0 && !(this.creating && this.creating.parent === folder.path)
        ? [{ kind: 'empty', parent: folder.path, depth, firstInBlock: true }]
        : this.level(children, folder.path, depth);
    this.blocks.set(folder, rows);
    return rows;
  }
}

/** Whether a folder shows its rows: as the expand map says, and always while it holds the new item's field. */
export function openTest(expand: ExpandMap, creating: CreateField): (path: string) => boolean {
  return (path) => isExpanded(expand, path) || creating?.parent === path;
}

/** Rows with what they were built from, so that the next build can start from them. */
export interface BuiltRows {
  tree: readonly TreeNode[];
  expand: ExpandMap;
  creating: CreateField;
  rows: TreeRow[];
}

/**
 * The rows for a listing, expand map and field (the builder's), from the
 * last ones built: the same rows when nothing changed, only one folder's part
 * built again when just that folder was opened or closed, the rows of every
 * folder the listing kept otherwise (the builder remembers them).
 */
export function nextRows(last: BuiltRows | null, tree: readonly TreeNode[], expand: ExpandMap, builder: RowBuilder): BuiltRows {
  const { creating, isOpen } = builder;
  let rows: TreeRow[] | null = null;
  if (last && last.tree === tree && last.creating === creating) {
    const toggled = [...new Set([...Object.keys(last.expand), ...Object.keys(expand)])].filter((p) => last.expand[p] !== expand[p]);
    if (toggled.length === 0) rows = last.rows;
    else if (toggled.length === 1) rows = toggleFolderRows(last.rows, toggled[0], isOpen, creating);
  }
  return { tree, expand, creating, rows: rows ?? builder.rows(tree) };
}

/** The row holding the name field: the new item's, else the renamed item's; -1 when none shows. */
export function fieldRowIndex(rows: readonly TreeRow[], renamingPath: string | null): number {
  const create = rows.findIndex((row) => row.kind === 'create');
  if (create >= 0 || renamingPath === null) return create;
  return rows.findIndex((row) => (row.kind === 'file' || row.kind === 'folder') && row.node.path === renamingPath);
}

/**
 * Whether a row lies in the open folder's block a dragged item would land in
 * (`highlight`, the folder lit), so the block is lit as a whole. The root is
 * never lit this way, nor a folder dragged onto itself.
 */
export function inLitBlock(row: TreeRow, highlight: string | null, dragged: string | null): boolean {
  if (highlight === null || highlight === '' || dragged === highlight) return false;
  const folder = rowFolder(row);
  return folder === highlight || folder.startsWith(`${highlight}/`);
}

/** The rows to draw: those of the window, and the name field's wherever it is, since it holds the focus and the typed name. */
export function drawnRows(range: { start: number; end: number }, fieldIndex: number): number[] {
  const shown: number[] = [];
  for (let i = range.start; i < range.end; i++) shown.push(i);
  if (fieldIndex >= 0 && (fieldIndex < range.start || fieldIndex >= range.end)) shown.push(fieldIndex);
  return shown;
}

/**
 * The rows after one folder was opened or closed, from the rows before:
 * only that folder's part is built again, the rest is kept as it is, so
 * expanding in a vault of 100,000 notes costs what the folder holds. Answers
 * null when the folder has no row (the caller then flattens afresh).
 */
export function toggleFolderRows(
  rows: readonly TreeRow[],
  path: string,
  isOpen: (path: string) => boolean,
  creating: CreateField,
): TreeRow[] | null {
  const index = rows.findIndex((row) => row.kind === 'folder' && row.node.path === path);
  if (index < 0) return null;
  const row = rows[index] as Extract<TreeRow, { kind: 'folder' }>;
  const open = isOpen(path);
  if (row.open === open) return rows as TreeRow[];
  let end = index + 1;
  while (end < rows.length && rows[end].depth > row.depth) end++;
  const inner = open ? new RowBuilder(isOpen, creating).block(row.node, row.depth + 1) : [];
  return [...rows.slice(0, index), { ...row, open }, ...inner, ...rows.slice(end)];
}

/** The top of every row and, last, the height of them all. */
export function rowOffsets(rows: readonly TreeRow[]): Float64Array {
  const offsets = new Float64Array(rows.length + 1);
  for (let i = 0; i < rows.length; i++) offsets[i + 1] = offsets[i] + rowHeight(rows[i]);
  return offsets;
}

/** The index of the row at a height (the last row for heights past the end). */
export function rowAt(offsets: Float64Array, y: number): number {
  let low = 0;
  let high = offsets.length - 2;
  if (high < 0) return 0;
  while (low < high) {
    const mid = (low + high + 1) >> 1;
    if (offsets[mid] <= y) low = mid;
    else high = mid - 1;
  }
  return low;
}

/**
 * Rows to draw for a viewport: those in view plus `overscan` rows on each
 * side; [start, end). With a `step`, the window moves in steps of that many
 * rows and covers the view wherever it stands within one, so scrolling draws
 * the list again once per step rather than once per row.
 */
export function visibleRange(
  offsets: Float64Array,
  scrollTop: number,
  viewportHeight: number,
  overscan = 8,
  step = 1,
): { start: number; end: number } {
  const count = offsets.length - 1;
  if (count <= 0) return { start: 0, end: 0 };
  const first = rowAt(offsets, Math.max(0, scrollTop));
  if (step > 1) {
    const start = Math.max(0, Math.floor((first - overscan) / step) * step);
    // Enough rows for the view at the smallest row height, wherever it stands in the step.
    const span = Math.ceil(viewportHeight / EMPTY_ROW_HEIGHT) + 2 * overscan + step;
    return { start, end: Math.min(count, start + span) };
  }
  const last = rowAt(offsets, Math.max(0, scrollTop + viewportHeight - 1));
  return { start: Math.max(0, first - overscan), end: Math.min(count, last + overscan + 1) };
}

/** The scroll position that brings a row fully into view, moving as little as possible (null: already in view). */
export function scrollToReveal(offsets: Float64Array, index: number, scrollTop: number, viewportHeight: number): number | null {
  if (index < 0 || index >= offsets.length - 1) return null;
  const top = offsets[index];
  const bottom = offsets[index + 1];
  if (top < scrollTop) return top;
  if (bottom > scrollTop + viewportHeight) return Math.max(0, bottom - viewportHeight);
  return null;
}

/**
 * How far to scroll the tree while an item is dragged near its top or bottom
 * edge: faster the closer the pointer is, zero elsewhere (pixels per frame).
 */
export function edgeScrollStep(pointerY: number, top: number, bottom: number, band = 28, fastest = 18): number {
  if (pointerY < top + band) return -Math.ceil(fastest * Math.min(1, (top + band - pointerY) / band));
  if (pointerY > bottom - band) return Math.ceil(fastest * Math.min(1, (pointerY - (bottom - band)) / band));
  return 0;
}
