import { useCallback, useMemo, useState } from 'react';
import { formatChord, type Chord } from '../../commands/chords';
import type { ItemKind } from '../../model/tree-logic';
import { ContextMenu, type MenuEntry } from '../../widgets/ContextMenu';

interface Item {
  /** "" is the vault itself: the tree's empty area. */
  path: string;
  kind: ItemKind;
}

/** A tree item's context menu, as the sidebar holds it. */
export interface ItemMenuState {
  menu: (Item & { x: number; y: number }) | null;
  open(event: React.MouseEvent, path: string, kind: ItemKind): void;
  close(): void;
}

export function useItemMenu(): ItemMenuState {
  const [menu, setMenu] = useState<ItemMenuState['menu']>(null);
  const open = useCallback((event: React.MouseEvent, path: string, kind: ItemKind) => {
    event.preventDefault();
    setMenu({ x: event.clientX, y: event.clientY, path, kind });
  }, []);
  const close = useCallback(() => setMenu(null), []);
  return useMemo(() => ({ menu, open, close }), [menu, open, close]);
}

/** The open context menu of a tree item or of the vault (the tree's empty area). Delete asks its question elsewhere. */
export function ItemMenu({
  state,
  renameChord,
  onStartCreate,
  onStartRename,
  onRevealPath,
  onCopyPath,
  onDelete,
  onShowDeleted,
}: {
  state: ItemMenuState;
  /** Shown beside Rename: the key that renames the focused row. */
  renameChord?: Chord;
  onStartCreate: (parent: string, kind: ItemKind) => void;
  onStartRename: (path: string) => void;
  onRevealPath: (path: string) => void;
  onCopyPath: (path: string) => void;
  onDelete: (path: string, kind: ItemKind) => void;
  onShowDeleted: () => void;
}) {
  const { menu } = state;
  const creating = (path: string): MenuEntry[] => [
    { label: 'New note', run: () => onStartCreate(path, 'file') },
    { label: 'New folder', run: () => onStartCreate(path, 'folder') },
  ];
  const recentlyDeleted: MenuEntry = { label: 'Recently deleted', run: onShowDeleted };
  const entries = ({ path, kind }: Item): MenuEntry[] =>
    path === ''
      ? [...creating(''), recentlyDeleted]
      : [
          ...(kind === 'folder' ? creating(path) : [{ label: 'Show in Files', run: () => onRevealPath(path) }]),
          { label: 'Copy path', run: () => onCopyPath(path) },
          { label: 'Rename', hint: renameChord && formatChord(renameChord), run: () => onStartRename(path) },
          ...(kind === 'folder' ? [recentlyDeleted] : []),
          { label: `Delete ${kind}`, danger: true, run: () => onDelete(path, kind) },
        ];
  return menu && <ContextMenu x={menu.x} y={menu.y} entries={entries(menu)} onClose={state.close} />;
}
