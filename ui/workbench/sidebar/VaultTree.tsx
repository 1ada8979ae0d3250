// The vault tree as a virtual list: the rows are derived from the listing, the
// expand map and the new item's field; only the rows in view (and the name
// field) exist in the page, whatever the vault's size.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject } from 'react';
import type { TreeNode } from '../../core-client/types';
import type { ExpandMap } from '../../model/tree-logic';
import {
  drawnRows,
  fieldRowIndex,
  inLitBlock,
  nextRows,
  openTest,
  RowBuilder,
  rowKey,
  rowOffsets,
  scrollToReveal,
  visibleRange,
  type BuiltRows,
  type CreateField,
  type TreeRow,
} from '../../model/tree-rows';
import { fileRowIndex } from '../../model/tree-reveal';
import { TreeRowView, type RowActions } from './TreeRow';

/** Until the tree's height is known (or where nothing measures it), assume a tall window. */
const FALLBACK_VIEWPORT = 1200;
/** Rows drawn beyond the view on each side, and the step in which the drawn window moves. */
const OVERSCAN = 8;
const RANGE_STEP = 16;

/**
 * The tree's rows, derived once per listing, expand or collapse, inline
 * create; never per render. Opening or closing one folder rebuilds only that
 * folder's rows; a new listing reuses the rows of every folder it kept as it
 * was. Held by the sidebar, so the rows outlive the tree folding to a rail.
 */
export function useTreeRows(tree: TreeNode[], expand: ExpandMap, creating: CreateField): TreeRow[] {
  const last = useRef<BuiltRows | null>(null);
  const builder = useMemo(() => new RowBuilder(openTest(expand, creating), creating), [expand, creating]);
  const rows = useMemo(() => {
    last.current = nextRows(last.current, tree, expand, builder);
    return last.current.rows;
  }, [tree, expand, builder]);

  // The first frame with rows, as a mark on the page's timeline (start-up figures read it).
  const marked = useRef(false);
  useEffect(() => {
    if (marked.current || rows.length === 0) return;
    marked.current = true;
    requestAnimationFrame(() => performance.mark?.('quorvane:tree-painted'));
  }, [rows]);
  return rows;
}

export interface VaultTreeProps {
  rows: TreeRow[];
  /** The scrolling element, which a drag scrolls near its edges. */
  treeRef: RefObject<HTMLDivElement | null>;
  activePath: string | null;
  /** A file to scroll into view once its row exists: once each time it becomes the one to reveal. */
  reveal?: string | null;
  renamingPath: string | null;
  dragged: string | null;
  /** The folder ("" for the root) a dragged item would land in. */
  highlight: string | null;
  /** A message about a typed name is showing. */
  paused: boolean;
  actions: RowActions;
  /** A context menu asked for on the tree's empty area, below or between the rows. */
  onEmptyContextMenu?: (event: React.MouseEvent) => void;
}

/** The scrolling tree, drawing the window of rows in view. */
export function VaultTree({ rows, treeRef, activePath, reveal = null, renamingPath, dragged, highlight, paused, actions, onEmptyContextMenu }: VaultTreeProps) {
  // The scroll position lives in a ref: the tree draws again only when the window of rows moves.
  const scrollTop = useRef(0);
  const [, setShownRange] = useState('');
  const [viewport, setViewport] = useState(0);
  const offsets = useMemo(() => rowOffsets(rows), [rows]);
  const fieldIndex = useMemo(() => fieldRowIndex(rows, renamingPath), [rows, renamingPath]);

  // The tree's height, for the rows in view.
  useLayoutEffect(() => {
    const element = treeRef.current;
    if (!element) return;
    setViewport(element.clientHeight);
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setViewport(element.clientHeight));
    observer.observe(element);
    return () => observer.disconnect();
  }, [treeRef]);

  // A name field scrolls into view: it must exist to keep the focus.
  useLayoutEffect(() => {
    const element = treeRef.current;
    if (!element || fieldIndex < 0) return;
    const to = scrollToReveal(offsets, fieldIndex, element.scrollTop, element.clientHeight || FALLBACK_VIEWPORT);
    if (to !== null) {
      element.scrollTop = to;
      scrollTop.current = to;
      setShownRange(`reveal:${to}`);
    }
    // Only when a field appears or moves (or the tree comes back from the rail), not on every listing.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [fieldIndex]);

  // The note to reveal scrolls into view as soon as the rows hold it (a new note, once it is listed).
  const revealed = useRef<string | null>(null);
  useLayoutEffect(() => {
    const element = treeRef.current;
    if (!element || reveal === revealed.current) return;
    if (reveal === null) {
      revealed.current = null;
      return;
    }
    const index = fileRowIndex(rows, reveal);
    if (index < 0) return;
    revealed.current = reveal;
    // The rows begin below the tree's own padding: the whole row comes into view, not all but its last pixels.
    const inset = element.querySelector<HTMLElement>('.tree-rows')?.offsetTop ?? 0;
    const to = scrollToReveal(offsets, index, element.scrollTop - inset, element.clientHeight || FALLBACK_VIEWPORT);
    if (to !== null) {
      element.scrollTop = to + inset;
      scrollTop.current = element.scrollTop;
      setShownRange(`reveal:${element.scrollTop}`);
    }
  }, [reveal, rows, offsets, treeRef]);

  const range = visibleRange(offsets, scrollTop.current, viewport || FALLBACK_VIEWPORT, OVERSCAN, RANGE_STEP);
  const renderRow = (index: number) => {
    const row = rows[index];
    const path = row.kind === 'file' || row.kind === 'folder' ? row.node.path : null;
    return (
      <TreeRowView
        key={rowKey(row)}
        row={row}
        top={offsets[index]}
        active={row.kind === 'file' && path === activePath}
        renaming={path !== null && renamingPath === path}
        dragged={path !== null && dragged === path}
        dropTarget={row.kind === 'folder' && highlight === path}
        lit={inLitBlock(row, highlight, dragged)}
        paused={paused}
        actions={actions}
      />
    );
  };

  return (
    <div
      ref={treeRef}
      className="tree"
      role="tree"
      aria-label="Vault"
      onContextMenu={(event) => {
        // A row's own menu has been asked for by the row; only the space around the rows is the vault's.
        if (event.target === event.currentTarget || (event.target as Element).classList?.contains('tree-rows')) onEmptyContextMenu?.(event);
      }}
      onScroll={(event) => {
        scrollTop.current = event.currentTarget.scrollTop;
        const next = visibleRange(offsets, scrollTop.current, viewport || FALLBACK_VIEWPORT, OVERSCAN, RANGE_STEP);
        setShownRange(`${next.start}:${next.end}`);
      }}
    >
      <div className="tree-rows" style={{ height: offsets[offsets.length - 1] }}>
        {drawnRows(range, fieldIndex).map(renderRow)}
      </div>
    </div>
  );
}
