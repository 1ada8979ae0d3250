import { ChevronDown, ChevronRight, FilePlus, FolderPlus, Trash2 } from 'lucide-react';
import { memo, type PointerEvent as ReactPointerEvent } from 'react';
import { splitExtension, type ItemKind } from '../../model/tree-logic';
import { rowHeight, type TreeRow } from '../../model/tree-rows';
import { FileIcon } from '../../views/FileIcon';
import { useTooltip, useTooltipsShown } from '../../widgets/open-menus';
import { InlineNameField } from './InlineNameField';

/** What rows may do, given once: rows compare their props to skip drawing. */
export interface RowActions {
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
export const TreeRowView = memo(function TreeRowView({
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
  // While a menu is open the rows keep no tooltip that could cover it.
  const tips = useTooltipsShown();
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
              opensEditor={row.itemKind === 'file'}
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
        title={renaming || !tips ? undefined : 'Double-click to keep this note in a tab'}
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
            title={tips ? 'Delete' : undefined}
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
  const tooltip = useTooltip(title);
  return (
    <button
      type="button"
      className="row-action"
      title={tooltip}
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
