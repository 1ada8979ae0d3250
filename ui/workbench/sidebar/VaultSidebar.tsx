// The vault sidebar's frame: title, toolbar, the tree, the footer with the
// workspace switcher and settings, or the narrow rail when folded; it wires the
// tree's rows to the drag, the inline name field and the item menu.
import { FilePlus, FolderPlus, PanelLeft, Search, Settings } from 'lucide-react';
import { memo, useEffect, useMemo, useRef, useState } from 'react';
import type { ChatDropTarget } from '../../ai/model/chat-drop';
import { matchesChord, type Chord } from '../../commands/chords';
import type { TreeNode } from '../../core-client/types';
import { toggledExpand, type ExpandMap, type ItemKind } from '../../model/tree-logic';
import { withPathRevealed } from '../../model/tree-reveal';
import { BrandMark } from '../../views/BrandMark';
import { DragRegion } from '../../widgets/DragRegion';
import { IconButton } from '../../widgets/IconButton';
import { MessageBox } from '../../widgets/MessageBox';
import { ItemMenu, useItemMenu } from './ItemMenu';
import type { RowActions } from './TreeRow';
import { useInlineEdit, type RenameResult } from './useInlineEdit';
import { useTreeDrag } from './useTreeDrag';
import { useTreeRows, VaultTree } from './VaultTree';
import { WorkspaceSwitcher } from './WorkspaceSwitcher';

export type { RenameResult } from './useInlineEdit';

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
  /** The tree opens the folders of the note that becomes active and scrolls its row into view. */
  revealActive?: boolean;
  /** Where a dragged file may be let go to tag it for the chat. */
  chatDrop?: ChatDropTarget;
  onToggleCollapsed: () => void;
  onSelect: (path: string, pin?: boolean) => void;
  onCreateFile: (path: string) => Promise<boolean>;
  onCreateFolder: (path: string) => Promise<boolean>;
  /** Asks, then deletes (the question is the vault operations'). */
  onDelete: (path: string, kind: ItemKind) => void;
  /** Opens "Recently deleted". */
  onShowDeleted: () => void;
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

/**
 * The vault tree and its toolbar. Only the rows in view exist in the page,
 * whatever the vault's size; memoised, so that a change elsewhere in the
 * window (typing, a notice) does not draw it again.
 */
export const VaultSidebar = memo(function VaultSidebar(props: VaultSidebarProps) {
  const { tree, collapsed } = props;
  const rootRef = useRef<HTMLDivElement>(null);
  const treeRef = useRef<HTMLDivElement>(null);
  const [expand, setExpand] = useState<ExpandMap>({});
  const menu = useItemMenu();
  const edit = useInlineEdit({
    tree,
    pendingCreate: props.pendingCreate,
    pendingRename: props.pendingRename,
    setExpand,
    rootRef,
    onRenameStarts: menu.close,
    onCreateFile: props.onCreateFile,
    onCreateFolder: props.onCreateFolder,
    onRename: props.onRename,
  });
  const drag = useTreeDrag({ rootRef, treeRef, chat: props.chatDrop, onMove: props.onMove, setExpand });
  const rows = useTreeRows(tree, expand, edit.creating);

  // A note that becomes active, from wherever (the switcher, a link, a new note), is shown in the tree.
  const { activePath, revealActive = true } = props;
  const reveal = revealActive ? activePath : null;
  useEffect(() => {
    if (reveal) setExpand((map) => withPathRevealed(map, reveal));
  }, [reveal]);

  // One stable set of row actions, so rows that did not change skip drawing when the window of rows moves.
  const current = { drag, edit, menu, onSelect: props.onSelect, onDelete: props.onDelete, renameChord: props.renameChord };
  const latest = useRef(current);
  latest.current = current;
  const rowActions = useMemo<RowActions>(
    () => ({
      pointerDown: (event, path, kind) => latest.current.drag.rowPointerDown(event, path, kind),
      contextMenu: (event, path, kind) => latest.current.menu.open(event, path, kind),
      select: (path, pin) => {
        if (pin) latest.current.onSelect(path, true);
        else if (!latest.current.drag.swallowed()) latest.current.onSelect(path);
      },
      toggle: (path) => !latest.current.drag.swallowed() && setExpand((map) => toggledExpand(map, path)),
      startCreate: (path, kind) => latest.current.edit.startCreate(path, kind),
      askDelete: (path, kind) => latest.current.onDelete(path, kind),
      submitCreate: (name) => latest.current.edit.submitCreate(name),
      cancelCreate: () => latest.current.edit.cancelCreate(),
      keyDown: (event, path) => {
        // The rename key on the focused row itself (not on a field or button inside it) renames that row's item.
        const chord = latest.current.renameChord;
        if (event.target !== event.currentTarget || !chord || !matchesChord(event, chord) || event.repeat) return;
        event.preventDefault();
        event.stopPropagation();
        latest.current.edit.startRename(path);
      },
      submitRename: (path, name) => latest.current.edit.submitRename(path, name),
      cancelRename: (path) => latest.current.edit.cancelRename(path),
    }),
    [],
  );

  const overlays = (
    <>
      <ItemMenu
        state={menu}
        renameChord={props.renameChord}
        onStartCreate={edit.startCreate}
        onStartRename={edit.startRename}
        onRevealPath={props.onRevealPath}
        onCopyPath={props.onCopyPath}
        onDelete={props.onDelete}
        onShowDeleted={props.onShowDeleted}
      />
      {edit.message && <MessageBox text={edit.message} onClose={edit.closeMessage} onEscape={edit.closeMessageAndField} />}
      {drag.ghost && (
        <div className="drag-ghost" style={{ left: drag.ghost.x, top: drag.ghost.y }}>
          {drag.ghost.name}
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

  return (
    <div ref={rootRef} className="vault-sidebar" {...drag.handlers}>
      <div className="sidebar-title" style={{ paddingLeft: props.overlayTitleBar ? 88 : 10 }}>
        <BrandMark size={18} />
        <span className="sidebar-product">Quorvane</span>
        <DragRegion className="flex-space" />
      </div>
      <div className={`sidebar-toolbar${drag.highlight === '' ? ' drop-highlight' : ''}`} data-drop-root="">
        <IconButton label="New note" onClick={() => edit.startCreate('', 'file')}>
          <FilePlus size={16} aria-hidden="true" />
        </IconButton>
        <IconButton label="New folder" onClick={() => edit.startCreate('', 'folder')}>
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
      <VaultTree
        rows={rows}
        treeRef={treeRef}
        activePath={props.activePath}
        reveal={reveal}
        renamingPath={edit.renaming?.path ?? null}
        dragged={drag.dragged}
        highlight={drag.highlight}
        paused={edit.message !== null}
        actions={rowActions}
        onEmptyContextMenu={(event) => menu.open(event, '', 'folder')}
      />
      <div className="sidebar-footer">
        {switcher('footer')}
        {settingsButton}
      </div>
      {overlays}
    </div>
  );
});
