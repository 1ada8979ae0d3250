import { ChevronDown, ChevronRight, FilePlus, FolderPlus, PanelLeft, Search, Settings, Trash2 } from 'lucide-react';
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import type { TreeNode } from '../../core-client/types';
import { BrandMark } from '../../views/BrandMark';
import { baseName, parentFolder } from '../../model/file-kinds';
import { FileIcon } from '../../views/FileIcon';
import { formatChord, matchesChord, type Chord } from '../../commands/chords';
import { ConfirmDialog } from '../../widgets/ConfirmDialog';
import { DragRegion } from '../../widgets/DragRegion';
import { IconButton } from '../../widgets/IconButton';
import { missingExtensionNote } from '../../model/item-names';
import { ContextMenu, type MenuEntry } from '../../widgets/ContextMenu';
import { MessageBox } from '../../widgets/MessageBox';
import {
  dropDestination,
  dropHighlight,
  expandMapAfterMove,
  findNode,
  isValidDestination,
  planCreate,
  planRename,
  rebaseExpandMap,
  splitExtension,
  type DropTarget,
  type ItemKind,
} from '../../model/tree-logic';
import { edgeScrollStep, RowBuilder, toggleFolderRows, rowFolder, rowHeight, rowKey, rowOffsets, scrollToReveal, visibleRange, type TreeRow } from '../../model/tree-rows';
import { WorkspaceSwitcher } from './WorkspaceSwitcher';
import { AI_DROP_HOVER_EVENT, AI_TAG_FILE_EVENT } from '../../ai/model/chat-drop';

const DRAG_START_DISTANCE = 12;
const CHAT_BAND_HEIGHT = 140;

type CreateResult = boolean;
export type RenameResult = { ok: true } | { ok: false; message: string };

export interface VaultSidebarProps {
  tree: TreeNode[];
  activePath: string | null;
  collapsed: boolean;
  settingsActive: boolean;
  overlayTitleBar?: boolean;
  pendingCreate: { kind: ItemKind; parent: string; nonce: number } | null;
  /** A rename asked for from outside (the "Rename file" action), told apart by its nonce. */
  pendingRename?: { path: string; nonce: number } | null;
  /** The rename action's chord: it renames the tree row that has the focus, and the context menu shows it. */
  renameChord?: Chord;
  onToggleCollapsed: () => void;
  onSelect: (path: string, pin?: boolean) => void;
  onCreateFile: (path: string) => Promise<CreateResult>;
  onCreateFolder: (path: string) => Promise<CreateResult>;
  onDelete: (path: string, kind: ItemKind) => void;
  onMove: (from: string, to: string) => void;
  /** Gives the item `name` in its own folder; a refusal says why. */
  onRename: (path: string, name: string) => Promise<RenameResult>;
  onOpenSettings: () => void;
  onSearch: () => void;
  onRevealPath: (path: string) => void;
  onCopyPath: (path: string) => void;
  onSwitchWorkspace: (id: string) => void;
  onManageWorkspaces: () => void;
  onNotice: (text: string) => void;
}

interface DragCandidate {
  path: string;
  kind: ItemKind;
  name: string;
  x: number;
  y: number;
  started: boolean;
  pointerId: number;
}

const notify = (name: string, detail: unknown) => window.dispatchEvent(new CustomEvent(name, { detail }));

/** Is the pointer where a dropped file becomes a chat tag? */
function chatTest(x: number, y: number, kind: ItemKind): boolean {
  const element = document.elementFromPoint(x, y);
  if (element?.closest('[data-chat-drop-area]')) return true;
  if (kind !== 'file') return false;
  const column = document.querySelector('[data-main-column]');
  if (!column) return false;
  const box = column.getBoundingClientRect();
  const inside = x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
  // The band counts whether the chat panel shows or not: a drop there opens it.
  return inside && y >= box.bottom - CHAT_BAND_HEIGHT;
}

/**
 * The drop target under the pointer: a row or a folder's children block, the
 * root anywhere else in the sidebar, and none outside it (a note let go over
 * the editor stays where it is).
 */
function targetAt(x: number, y: number, sidebar: HTMLElement | null): DropTarget | null {
  const under = document.elementFromPoint(x, y);
  if (!under || !sidebar?.contains(under)) return null;
  const element = under.closest<HTMLElement>('[data-drop-path]');
  if (!element) return { kind: 'root' };
  const path = element.dataset.dropPath!;
  return element.dataset.dropKind === 'folder' ? { kind: 'folder', path } : { kind: 'file', path };
}

/** Until the tree's height is known (or where nothing measures it), assume a tall window. */
const FALLBACK_VIEWPORT = 1200;
/** Rows drawn beyond the view on each side, and the step in which the drawn window moves. */
const OVERSCAN = 8;
const RANGE_STEP = 16;

/**
 * The vault tree and its toolbar. Only the rows in view exist in the page,
 * whatever the vault's size; memoised, so that a change elsewhere in the
 * window (typing, a notice) does not draw it again.
 */
export const VaultSidebar = memo(function VaultSidebar(props: VaultSidebarProps) {
  const { tree, activePath, collapsed, pendingCreate, pendingRename } = props;
  const [expand, setExpand] = useState<Record<string, boolean>>({});
  const [creating, setCreating] = useState<{ parent: string; kind: ItemKind } | null>(null);
  const [renaming, setRenaming] = useState<{ path: string; kind: ItemKind } | null>(null);
  const [dragged, setDragged] = useState<string | null>(null);
  const [highlight, setHighlight] = useState<string | null>(null);
  const [ghost, setGhost] = useState<{ x: number; y: number; name: string } | null>(null);
  const [pendingDelete, setPendingDelete] = useState<{ path: string; kind: ItemKind } | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [menu, setMenu] = useState<{ x: number; y: number; path: string; kind: ItemKind } | null>(null);
  const candidate = useRef<DragCandidate | null>(null);
  const swallowClick = useRef(false);
  const rootRef = useRef<HTMLDivElement>(null);
  const treeRef = useRef<HTMLDivElement>(null);
  const lastNonce = useRef<number | null>(null);
  const lastRenameNonce = useRef<number | null>(null);
  // The scroll position lives in a ref: the sidebar draws again only when the window of rows moves.
  const scrollTop = useRef(0);
  const [, setShownRange] = useState('');
  const [viewport, setViewport] = useState(0);
  const pointer = useRef<{ x: number; y: number } | null>(null);
  const edgeScroll = useRef<number | null>(null);

  // One name field at a time: starting a create ends a rename and the other way round.
  const startCreate = useCallback((parent: string, kind: ItemKind) => {
    if (parent) setExpand((map) => ({ ...map, [parent]: true }));
    setRenaming(null);
    setCreating({ parent, kind });
  }, []);

  const latestTree = useRef(tree);
  latestTree.current = tree;
  const startRename = useCallback((path: string) => {
    const node = findNode(latestTree.current, path);
    if (!node) return;
    // Every folder on the way is opened, so the row is there to hold the field.
    const folders = path.split('/').slice(0, -1).map((_, i, parts) => parts.slice(0, i + 1).join('/'));
    if (folders.length) setExpand((map) => ({ ...map, ...Object.fromEntries(folders.map((folder) => [folder, true])) }));
    setCreating(null);
    setMenu(null);
    setRenaming({ path, kind: node.type === 'folder' ? 'folder' : 'file' });
  }, []);

  useEffect(() => {
    if (!pendingCreate || pendingCreate.nonce === lastNonce.current) return;
    lastNonce.current = pendingCreate.nonce;
    startCreate(pendingCreate.parent, pendingCreate.kind);
  }, [pendingCreate, startCreate]);

  // An item that went away (deleted, moved elsewhere) takes its rename with it.
  useEffect(() => {
    if (renaming && !findNode(tree, renaming.path)) setRenaming(null);
  }, [tree, renaming]);

  useEffect(() => {
    if (!pendingRename || pendingRename.nonce === lastRenameNonce.current) return;
    lastRenameNonce.current = pendingRename.nonce;
    startRename(pendingRename.path);
  }, [pendingRename, startRename]);

  const isOpen = useCallback((path: string) => expand[path] !== false || creating?.parent === path, [expand, creating]);
  // Derived once per listing, expand or collapse, inline create; never per render. Opening or
  // closing one folder rebuilds only that folder's rows.
  // A new listing reuses the rows of every folder it kept as it was.
  const lastRows = useRef<{ tree: readonly TreeNode[]; creating: typeof creating; expand: typeof expand; rows: TreeRow[] } | null>(null);
  const builder = useMemo(() => new RowBuilder(isOpen, creating), [isOpen, creating]);
  const rows = useMemo(() => {
    const last = lastRows.current;
    let next: TreeRow[] | null = null;
    if (last && last.tree === tree && last.creating === creating) {
      const toggled = [...new Set([...Object.keys(last.expand), ...Object.keys(expand)])].filter((p) => last.expand[p] !== expand[p]);
      if (toggled.length === 0) next = last.rows;
      else if (toggled.length === 1) next = toggleFolderRows(last.rows, toggled[0], isOpen, creating);
    }
    next ??= builder.rows(tree);
    lastRows.current = { tree, creating, expand, rows: next };
    return next;
  }, [tree, isOpen, creating, expand, builder]);
  const offsets = useMemo(() => rowOffsets(rows), [rows]);
  const createIndex = useMemo(() => rows.findIndex((row) => row.kind === 'create'), [rows]);
  const renameIndex = useMemo(
    () => (renaming ? rows.findIndex((row) => (row.kind === 'file' || row.kind === 'folder') && row.node.path === renaming.path) : -1),
    [rows, renaming],
  );
  const fieldIndex = createIndex >= 0 ? createIndex : renameIndex;

  // The tree's scroll position and height, for the rows in view.
  useLayoutEffect(() => {
    const element = treeRef.current;
    if (!element) return;
    setViewport(element.clientHeight);
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setViewport(element.clientHeight));
    observer.observe(element);
    return () => observer.disconnect();
  }, [collapsed]);

  // The first frame with rows, as a mark on the page's timeline (start-up figures read it).
  const marked = useRef(false);
  useEffect(() => {
    if (marked.current || rows.length === 0) return;
    marked.current = true;
    requestAnimationFrame(() => performance.mark?.('quorvane:tree-painted'));
  }, [rows]);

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
  }, [fieldIndex, collapsed]);

  // ---- inline create ----
  const submitCreate = async (typed: string): Promise<boolean> => {
    if (!creating) return true;
    const plan = planCreate(tree, creating.parent, typed);
    if (plan.kind === 'cancel') {
      setCreating(null);
      return true;
    }
    if (plan.kind === 'refused') {
      setMessage(plan.message);
      return false;
    }
    const ok = creating.kind === 'file' ? await props.onCreateFile(plan.path) : await props.onCreateFolder(plan.path);
    if (!ok) {
      setMessage(creating.kind === 'folder' ? `There is already a folder with name: ${plan.name}` : `Could not create “${plan.name}”.`);
      return false;
    }
    setCreating(null);
    return true;
  };

  // ---- inline rename ----
  // A field answers for its own item: one that is going away may still report after another rename began.
  const submitRename = async (path: string, typed: string): Promise<boolean> => {
    if (renaming?.path !== path) return true;
    const plan = planRename(tree, path, typed);
    if (plan.kind === 'cancel') {
      setRenaming(null);
      return true;
    }
    if (plan.kind === 'refused') {
      setMessage(plan.message);
      return false;
    }
    const result = await props.onRename(path, plan.name);
    if (!result.ok) {
      setMessage(result.message);
      return false;
    }
    // Folders below a renamed folder stay open or closed as they were.
    setExpand((map) => rebaseExpandMap(map, path, plan.to));
    setRenaming(null);
    return true;
  };

  // ---- drag and drop ----
  const stopEdgeScroll = () => {
    if (edgeScroll.current !== null) cancelAnimationFrame(edgeScroll.current);
    edgeScroll.current = null;
  };

  // While an item is dragged near the tree's top or bottom edge, the tree scrolls, so a folder out of view can be reached.
  const edgeScrollFrame = () => {
    edgeScroll.current = null;
    const element = treeRef.current;
    const drag = candidate.current;
    const at = pointer.current;
    if (!element || !drag?.started || !at) return;
    const box = element.getBoundingClientRect();
    const step = at.x >= box.left && at.x <= box.right ? edgeScrollStep(at.y, box.top, box.bottom) : 0;
    if (step === 0) return;
    element.scrollTop += step;
    const target = targetAt(at.x, at.y, rootRef.current);
    setHighlight(target && dropHighlight(drag.path, drag.kind, target));
    edgeScroll.current = requestAnimationFrame(edgeScrollFrame);
  };

  const cleanUp = () => {
    stopEdgeScroll();
    pointer.current = null;
    candidate.current = null;
    setDragged(null);
    setHighlight(null);
    setGhost(null);
    document.body.classList.remove('dragging-item');
    notify(AI_DROP_HOVER_EVENT, { active: false });
  };

  const onRowPointerDown = (event: ReactPointerEvent, path: string, kind: ItemKind) => {
    if (event.button !== 0 || (event.target as HTMLElement).closest('.row-action')) return;
    candidate.current = { path, kind, name: baseName(path), x: event.clientX, y: event.clientY, started: false, pointerId: event.pointerId };
  };

  const onPointerMove = (event: ReactPointerEvent) => {
    const drag = candidate.current;
    if (!drag || drag.pointerId !== event.pointerId) return;
    if (!drag.started) {
      if (Math.hypot(event.clientX - drag.x, event.clientY - drag.y) < DRAG_START_DISTANCE) return;
      drag.started = true;
      setDragged(drag.path);
      document.body.classList.add('dragging-item');
      window.getSelection()?.removeAllRanges();
      rootRef.current?.setPointerCapture?.(event.pointerId);
    }
    setGhost({ x: event.clientX + 12, y: event.clientY + 8, name: drag.name });
    pointer.current = { x: event.clientX, y: event.clientY };
    if (edgeScroll.current === null) edgeScroll.current = requestAnimationFrame(edgeScrollFrame);
    const chat = chatTest(event.clientX, event.clientY, drag.kind);
    notify(AI_DROP_HOVER_EVENT, { active: drag.kind === 'file' && chat });
    const target = targetAt(event.clientX, event.clientY, rootRef.current);
    setHighlight(target && dropHighlight(drag.path, drag.kind, target));
  };

  const onPointerUp = (event: ReactPointerEvent) => {
    const drag = candidate.current;
    if (!drag || drag.pointerId !== event.pointerId) return;
    if (rootRef.current?.hasPointerCapture?.(event.pointerId)) rootRef.current.releasePointerCapture(event.pointerId);
    if (!drag.started) {
      cleanUp();
      return;
    }
    swallowClick.current = true;
    setTimeout(() => (swallowClick.current = false), 0);
    if (drag.kind === 'file' && event.type === 'pointerup' && chatTest(event.clientX, event.clientY, drag.kind)) {
      notify(AI_TAG_FILE_EVENT, { path: drag.path });
    } else if (event.type === 'pointerup') {
      const target = targetAt(event.clientX, event.clientY, rootRef.current);
      const destination = target && dropDestination(drag.path, target);
      if (target && destination && isValidDestination(drag.path, drag.kind, destination)) {
        props.onMove(drag.path, destination);
        const targetFolder = target.kind === 'folder' ? target.path : target.kind === 'file' ? parentFolder(target.path) : null;
        setExpand((map) => expandMapAfterMove(map, drag.path, destination, targetFolder || null));
      }
    }
    cleanUp();
  };

  const swallowed = () => {
    if (!swallowClick.current) return false;
    swallowClick.current = false;
    return true;
  };

  // ---- menus and confirmations ----
  const menuEntries = (path: string, kind: ItemKind): MenuEntry[] => [
    ...(kind === 'folder'
      ? [
          { label: 'New note', run: () => startCreate(path, 'file') },
          { label: 'New folder', run: () => startCreate(path, 'folder') },
        ]
      : [{ label: 'Show in Files', run: () => props.onRevealPath(path) }]),
    { label: 'Copy path', run: () => props.onCopyPath(path) },
    { label: 'Rename', hint: props.renameChord && formatChord(props.renameChord), run: () => startRename(path) },
    { label: `Delete ${kind}`, danger: true, run: () => setPendingDelete({ path, kind }) },
  ];

  const overlays = (
    <>
      {menu && <ContextMenu x={menu.x} y={menu.y} entries={menuEntries(menu.path, menu.kind)} onClose={() => setMenu(null)} />}
      {pendingDelete && (
        <ConfirmDialog
          request={{
            message:
              pendingDelete.kind === 'folder'
                ? `Delete folder “${baseName(pendingDelete.path)}” and everything inside it? Notes, folders, and files in it will be permanently removed.`
                : `Delete note “${baseName(pendingDelete.path)}”? This cannot be undone.`,
            confirmLabel: 'Delete',
            danger: true,
          }}
          onConfirm={() => {
            const { path, kind } = pendingDelete;
            setPendingDelete(null);
            props.onDelete(path, kind);
          }}
          onCancel={() => setPendingDelete(null)}
        />
      )}
      {message && (
        <MessageBox
          text={message}
          onClose={() => {
            setMessage(null);
            // Back to the name field, which stays for another try.
            setTimeout(() => rootRef.current?.querySelector<HTMLInputElement>('.inline-input')?.focus(), 0);
          }}
        />
      )}
      {ghost && (
        <div className="drag-ghost" style={{ left: ghost.x, top: ghost.y }}>
          {ghost.name}
        </div>
      )}
    </>
  );

  const switcher = (placement: 'footer' | 'rail') => (
    <WorkspaceSwitcher
      placement={placement}
      onSwitchWorkspace={props.onSwitchWorkspace}
      onManageWorkspaces={props.onManageWorkspaces}
      onNotice={props.onNotice}
    />
  );
  const settingsButton = (
    <IconButton label="Settings" accent={props.settingsActive} onClick={props.onOpenSettings}>
      <Settings size={16} aria-hidden="true" />
    </IconButton>
  );

  // One stable set of row actions, so rows that did not change skip drawing when the window of rows moves.
  const current = {
    onRowPointerDown,
    swallowed,
    submitCreate,
    submitRename,
    startCreate,
    startRename,
    onSelect: props.onSelect,
    renameChord: props.renameChord,
  };
  const latest = useRef(current);
  latest.current = current;
  const rowActions = useMemo<RowActions>(
    () => ({
      pointerDown: (event, path, kind) => latest.current.onRowPointerDown(event, path, kind),
      contextMenu: (event, path, kind) => {
        event.preventDefault();
        setMenu({ x: event.clientX, y: event.clientY, path, kind });
      },
      select: (path, pin) => {
        if (pin) latest.current.onSelect(path, true);
        else if (!latest.current.swallowed()) latest.current.onSelect(path);
      },
      toggle: (path) => !latest.current.swallowed() && setExpand((map) => ({ ...map, [path]: !(map[path] !== false) })),
      startCreate: (path, kind) => latest.current.startCreate(path, kind),
      askDelete: (path, kind) => setPendingDelete({ path, kind }),
      submitCreate: (name) => latest.current.submitCreate(name),
      cancelCreate: () => setCreating(null),
      keyDown: (event, path) => {
        // The rename key on the focused row itself (not on a field or button inside it) renames that row's item.
        const chord = latest.current.renameChord;
        if (event.target !== event.currentTarget || !chord || !matchesChord(event, chord) || event.repeat) return;
        event.preventDefault();
        event.stopPropagation();
        latest.current.startRename(path);
      },
      submitRename: (path, name) => latest.current.submitRename(path, name),
      cancelRename: (path) => setRenaming((now) => (now?.path === path ? null : now)),
    }),
    [],
  );

  if (collapsed) {
    return (
      <div className="vault-rail" style={{ paddingTop: props.overlayTitleBar ? 36 : 0 }}>
        <DragRegion className="rail-drag" />
        <IconButton label="Show vault" onClick={props.onToggleCollapsed}>
          <PanelLeft size={16} aria-hidden="true" />
        </IconButton>
        <IconButton label="Search" onClick={props.onSearch}>
          <Search size={16} aria-hidden="true" />
        </IconButton>
        <div className="flex-space" />
        {switcher('rail')}
        {settingsButton}
        {overlays}
      </div>
    );
  }

  const renderRow = (row: TreeRow, index: number) => {
    const folder = rowFolder(row);
    // The open folder's block a dragged item would land in is lit as a whole.
    const lit = highlight !== null && highlight !== '' && dragged !== highlight && (folder === highlight || folder.startsWith(`${highlight}/`));
    const path = row.kind === 'file' || row.kind === 'folder' ? row.node.path : null;
    return (
      <TreeRowView
        key={rowKey(row)}
        row={row}
        top={offsets[index]}
        active={row.kind === 'file' && path === activePath}
        renaming={path !== null && renaming?.path === path}
        dragged={path !== null && dragged === path}
        dropTarget={row.kind === 'folder' && highlight === path}
        lit={lit}
        paused={message !== null}
        actions={rowActions}
      />
    );
  };

  const range = visibleRange(offsets, scrollTop.current, viewport || FALLBACK_VIEWPORT, OVERSCAN, RANGE_STEP);
  const shown: number[] = [];
  for (let i = range.start; i < range.end; i++) shown.push(i);
  // The name field stays in the page even when scrolled away: it holds the focus and the typed name.
  if (fieldIndex >= 0 && (fieldIndex < range.start || fieldIndex >= range.end)) shown.push(fieldIndex);

  return (
    <div
      ref={rootRef}
      className="vault-sidebar"
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerUp}
    >
      <div className="sidebar-title" style={{ paddingLeft: props.overlayTitleBar ? 88 : 10 }}>
        <BrandMark size={18} />
        <span className="sidebar-product">Quorvane</span>
        <DragRegion className="flex-space" />
      </div>
      <div className={`sidebar-toolbar${highlight === '' ? ' drop-highlight' : ''}`} data-drop-root="">
        <IconButton label="New note" onClick={() => startCreate('', 'file')}>
          <FilePlus size={16} aria-hidden="true" />
        </IconButton>
        <IconButton label="New folder" onClick={() => startCreate('', 'folder')}>
          <FolderPlus size={16} aria-hidden="true" />
        </IconButton>
        <IconButton label="Search" onClick={props.onSearch}>
          <Search size={16} aria-hidden="true" />
        </IconButton>
        <div className="flex-space" />
        <IconButton label="Hide vault" onClick={props.onToggleCollapsed}>
          <PanelLeft size={16} aria-hidden="true" />
        </IconButton>
      </div>
      <div
        ref={treeRef}
        className="tree"
        role="tree"
        aria-label="Vault"
        onScroll={(event) => {
          scrollTop.current = event.currentTarget.scrollTop;
          const next = visibleRange(offsets, scrollTop.current, viewport || FALLBACK_VIEWPORT, OVERSCAN, RANGE_STEP);
          setShownRange(`${next.start}:${next.end}`);
        }}
      >
        <div className="tree-rows" style={{ height: offsets[offsets.length - 1] }}>
          {shown.map((index) => renderRow(rows[index], index))}
        </div>
      </div>
      <div className="sidebar-footer">
        {switcher('footer')}
        {settingsButton}
      </div>
      {overlays}
    </div>
  );
});

/** What rows may do, given once: rows compare their props to skip drawing. */
interface RowActions {
  pointerDown(event: ReactPointerEvent, path: string, kind: ItemKind): void;
  contextMenu(event: React.MouseEvent, path: string, kind: ItemKind): void;
  select(path: string, pin: boolean): void;
  toggle(path: string): void;
  startCreate(path: string, kind: ItemKind): void;
  askDelete(path: string, kind: ItemKind): void;
  submitCreate(name: string): Promise<boolean>;
  cancelCreate(): void;
  keyDown(event: React.KeyboardEvent, path: string): void;
  submitRename(path: string, name: string): Promise<boolean>;
  cancelRename(path: string): void;
}

/** One row of the tree, placed at its offset; drawn again only when its own props change. */
const TreeRowView = memo(function TreeRowView({
  row,
  top,
  active,
  renaming,
  dragged,
  dropTarget,
  lit,
  paused,
  actions,
}: {
  row: TreeRow;
  top: number;
  active: boolean;
  /** The row shows the rename field in place of its name. */
  renaming: boolean;
  dragged: boolean;
  dropTarget: boolean;
  lit: boolean;
  paused: boolean;
  actions: RowActions;
}) {
  const depth = row.depth;
  const guides = Array.from({ length: depth }, (_, level) => (
    <span
      key={level}
      className="guide-line"
      style={{ left: 12 + 14 * level, top: level === depth - 1 && row.firstInBlock ? 4 : 0 }}
      aria-hidden="true"
    />
  ));
  const place = { position: 'absolute' as const, top, left: 0, right: 0, height: rowHeight(row) };
  if (row.kind === 'empty' || row.kind === 'create') {
    return (
      <div
        className={`tree-slot${lit ? ' drop-highlight-block' : ''}`}
        style={place}
        data-drop-path={row.parent}
        data-drop-kind="folder"
      >
        {guides}
        {row.kind === 'create' && (
          <div className="tree-row inline-create" style={{ paddingLeft: 6 + 14 * depth }}>
            <span className="chevron-space" />
            <InlineNameField
              kind={row.itemKind}
              initial=""
              label={row.itemKind === 'folder' ? 'New folder name' : 'New note name'}
              paused={paused}
              onSubmit={actions.submitCreate}
              onCancel={actions.cancelCreate}
            />
          </div>
        )}
      </div>
    );
  }
  const node = row.node;
  const kind: ItemKind = row.kind;
  const rowClass = `tree-row${active ? ' active' : ''}${renaming ? ' renaming' : ''}${dragged ? ' dragged' : ''}${dropTarget ? ' drop-highlight' : ''}${
    kind === 'file' && lit ? ' drop-highlight-block' : ''
  }`;
  const common = {
    className: rowClass,
    style: { ...place, paddingLeft: 6 + 14 * depth },
    'data-drop-path': node.path,
    'data-drop-kind': kind,
    'aria-level': depth + 1,
    // Focusable by a click, not by Tab: the rename key acts on the focused row.
    tabIndex: -1,
    onKeyDown: (event: React.KeyboardEvent) => actions.keyDown(event, node.path),
    onPointerDown: (event: ReactPointerEvent) => actions.pointerDown(event, node.path, kind),
    onContextMenu: (event: React.MouseEvent) => actions.contextMenu(event, node.path, kind),
  };
  const field = renaming && (
    <InlineNameField
      kind={kind}
      initial={node.name}
      label={`New name for ${node.name}`}
      paused={paused}
      onSubmit={(name) => actions.submitRename(node.path, name)}
      onCancel={() => actions.cancelRename(node.path)}
    />
  );
  if (row.kind === 'file') {
    const [stem, extension] = splitExtension(node.name);
    return (
      <div
        {...common}
        role="treeitem"
        aria-selected={active}
        title={renaming ? undefined : 'Double-click to keep this note in a tab'}
        onClick={() => actions.select(node.path, false)}
        onDoubleClick={() => actions.select(node.path, true)}
      >
        {guides}
        <span className="chevron-space" />
        {field || (
          <>
            <FileIcon name={node.name} />
            <span className="row-name">
              {stem}
              <span className="row-extension">{extension}</span>
            </span>
          </>
        )}
        <span className="row-actions">
          <button
            type="button"
            className="row-action"
            title="Delete"
            aria-label={`Delete ${node.name}`}
            onClick={(event) => {
              event.stopPropagation();
              actions.askDelete(node.path, kind);
            }}
          >
            <Trash2 size={13} aria-hidden="true" />
          </button>
        </span>
      </div>
    );
  }
  const open = row.open;
  return (
    <div
      {...common}
      role="treeitem"
      aria-expanded={open}
      onClick={() => actions.toggle(node.path)}
    >
      {guides}
      {open ? <ChevronDown size={14} className="chevron" aria-hidden="true" /> : <ChevronRight size={14} className="chevron" aria-hidden="true" />}
      {field || (
        <>
          <FileIcon name={node.name} kind="folder" open={open} />
          <span className="row-name">{node.name}</span>
        </>
      )}
      <span className="row-actions">
        <RowAction title="New note" onClick={() => actions.startCreate(node.path, 'file')}>
          <FilePlus size={13} aria-hidden="true" />
        </RowAction>
        <RowAction title="New folder" onClick={() => actions.startCreate(node.path, 'folder')}>
          <FolderPlus size={13} aria-hidden="true" />
        </RowAction>
        <RowAction title="Delete folder" onClick={() => actions.askDelete(node.path, 'folder')}>
          <Trash2 size={13} aria-hidden="true" />
        </RowAction>
      </span>
    </div>
  );
});

function RowAction({ title, onClick, children }: { title: string; onClick: () => void; children: React.ReactNode }) {
  return (
    <button
      type="button"
      className="row-action"
      title={title}
      aria-label={title}
      onClick={(event) => {
        event.stopPropagation();
        onClick();
      }}
    >
      {children}
    </button>
  );
}

/**
 * The name field of an inline create or rename, with the icon of the name
 * typed so far: Enter submits, Escape cancels; leaving it submits a changed,
 * non-blank name and cancels otherwise. A rename's field starts with the old
 * name, its stem selected.
 */
function InlineNameField({
  kind,
  initial,
  label,
  paused,
  onSubmit,
  onCancel,
}: {
  kind: ItemKind;
  initial: string;
  label: string;
  /** A message about the name is showing: losing focus to it submits nothing. */
  paused: boolean;
  onSubmit: (name: string) => Promise<boolean>;
  onCancel: () => void;
}) {
  const pausedRef = useRef(paused);
  pausedRef.current = paused;
  const [value, setValue] = useState(initial);
  const [failed, setFailed] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const busy = useRef(false);
  // The name that was just refused: leaving the field does not offer it again.
  const refused = useRef<string | null>(null);
  useEffect(() => {
    const element = input.current;
    if (!element) return;
    element.focus();
    if (initial) element.setSelectionRange(0, kind === 'file' ? splitExtension(initial)[0].length : initial.length);
    // Only when the field appears.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const note = kind === 'file' && value.trim() && value !== initial ? missingExtensionNote(value) : null;

  const submit = async () => {
    if (busy.current) return;
    busy.current = true;
    const ok = await onSubmit(value);
    busy.current = false;
    if (!ok) {
      refused.current = value;
      setFailed(true);
      input.current?.focus();
    }
  };

  // Presses and clicks in the field are the field's: no drag, no selecting or folding the row.
  const keep = (event: React.SyntheticEvent) => event.stopPropagation();
  return (
    <span className="inline-field" onPointerDown={keep} onClick={keep} onDoubleClick={keep} onContextMenu={keep}>
      <FileIcon name={kind === 'folder' ? 'folder' : value || 'untitled'} kind={kind} />
      <input
        ref={input}
        className={`inline-input${failed ? ' failed' : ''}`}
        placeholder={kind === 'folder' ? 'folder name' : 'name.md (the extension sets the kind)'}
        title={kind === 'folder' ? undefined : 'The extension chooses the file’s kind: .md for a note'}
        aria-label={label}
        spellCheck={false}
        value={value}
        onChange={(event) => {
          setValue(event.target.value);
          setFailed(false);
        }}
        onKeyDown={(event) => {
          // Typing here never reaches the window's shortcuts.
          event.stopPropagation();
          if (event.key === 'Enter') {
            event.preventDefault();
            void submit();
          } else if (event.key === 'Escape') {
            event.preventDefault();
            onCancel();
          }
        }}
        onBlur={() => {
          setTimeout(() => {
            if (pausedRef.current || busy.current || document.activeElement === input.current) return;
            if (value === refused.current) return;
            if (value.trim() && value !== initial) void submit();
            else onCancel();
          }, 0);
        }}
      />
      {note && (
        <span className="inline-note" role="status">
          {note}
        </span>
      )}
    </span>
  );
}
