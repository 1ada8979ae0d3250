// The questions a delete asks: to the trash by default; for good when the
// user prefers that, or when the item's drive has no trash. Pure.
import { baseName } from './file-kinds';
import type { Question } from './questions';
import type { ItemKind } from './tree-logic';

/** The first question of a delete: moving to the trash, or (with the preference on) deleting for good. */
export function deleteQuestion(path: string, kind: ItemKind, permanently: boolean): Question {
  const name = baseName(path);
  if (permanently) {
    return {
      kind: 'delete',
      subject: path,
      message:
        kind === 'folder'
          ? `Delete folder “${name}” and everything inside it? Notes, folders, and files in it will be permanently removed.`
          : `Delete note “${name}”? This cannot be undone.`,
      confirmLabel: 'Delete',
      danger: true,
    };
  }
  return { kind: 'delete', subject: path, message: `Move “${name}” to the trash?`, confirmLabel: 'Move to Trash' };
}

/** Asked when the trash refused the item: its drive has none. */
export function noTrashQuestion(path: string): Question {
  return {
    kind: 'delete',
    subject: path,
    message: `“${baseName(path)}” cannot be moved to the trash: its drive has no trash. Delete it permanently?`,
    confirmLabel: 'Delete Permanently',
    danger: true,
  };
}
