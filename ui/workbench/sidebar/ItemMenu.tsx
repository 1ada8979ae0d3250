import { useCallback, useMemo, useState } from 'react';
import { formatChord, type Chord } from '../../commands/chords';
import { baseName } from '../../model/file-kinds';
import type { ItemKind } from '../../model/tree-logic';
import { ConfirmDialog } from '../../widgets/ConfirmDialog';
import { ContextMenu, type MenuEntry } from '../../widgets/ContextMenu';

interface Item {
  path: string;
  kind: ItemKind;
}

/** A tree item's context menu and the delete confirmation, as the sidebar holds them. */
export interface ItemMenuState {
  menu: (Item & { x: number; y: number }) | null;
  pendingDelete: Item | null;
  open(event: React.MouseEvent, path: string, kind: ItemKind): void;
  close(): void;
  askDelete(path: string, kind: ItemKind): void;
  cancelDelete(): void;
}

export function useItemMenu(): ItemMenuState {
  const [menu, setMenu] = useState<ItemMenuState['menu']>(null);
  const [pendingDelete, setPendingDelete] = useState<Item | null>(null);
  const open = useCallback((event: React.MouseEvent, path: string, kind: ItemKind) => {
    event.preventDefault();
    setMenu({ x: event.clientX, y: event.clientY, path, kind });
  }, []);
  const close = useCallback(() => setMenu(null), []);
  const askDelete = useCallback((path: string, kind: ItemKind) => setPendingDelete({ path, kind }), []);
  const cancelDelete = useCallback(() => setPendingDelete(null), []);
  return useMemo(() => ({ menu, pendingDelete, open, close, askDelete, cancelDelete }), [menu, pendingDelete, open, close, askDelete, cancelDelete]);
}

function deleteQuestion({ path, kind }: Item): string {
  return kind === 'folder'
    ? `Delete folder “${baseName(path)}” and everything inside it? Notes, folders, and files in it will be permanently removed.`
    : `Delete note “${baseName(path)}”? This cannot be undone.`;
}

/** The open context menu of a tree item and the confirmation its Delete entry (or a row's delete button) asks for. */
export function ItemMenu({
  state,
  renameChord,
  onStartCreate,
  onStartRename,
  onRevealPath,
  onCopyPath,
  onDelete,
}: {
  state: ItemMenuState;
  /** Shown beside Rename: the key that renames the focused row. */
  renameChord?: Chord;
  onStartCreate: (parent: string, kind: ItemKind) => void;
  onStartRename: (path: string) => void;
  onRevealPath: (path: string) => void;
  onCopyPath: (path: string) => void;
  onDelete: (path: string, kind: ItemKind) => void;
}) {
  const { menu, pendingDelete } = state;
  const entries = ({ path, kind }: Item): MenuEntry[] => [
    ...(kind === 'folder'
      ? [
          { label: 'New note', run: () => onStartCreate(path, 'file') },
          { label: 'New folder', run: () => onStartCreate(path, 'folder') },
        ]
      : [{ label: 'Show in Files', run: () => onRevealPath(path) }]),
    { label: 'Copy path', run: () => onCopyPath(path) },
    { label: 'Rename', hint: renameChord && formatChord(renameChord), run: () => onStartRename(path) },
    { label: `Delete ${kind}`, danger: true, run: () => state.askDelete(path, kind) },
  ];
  return (
    <>
      {menu && <ContextMenu x={menu.x} y={menu.y} entries={entries(menu)} onClose={state.close} />}
      {pendingDelete && (
        <ConfirmDialog
          request={{ message: deleteQuestion(pendingDelete), confirmLabel: 'Delete', danger: true }}
          onConfirm={() => {
            state.cancelDelete();
            onDelete(pendingDelete.path, pendingDelete.kind);
          }}
          onCancel={state.cancelDelete}
        />
      )}
    </>
  );
}
