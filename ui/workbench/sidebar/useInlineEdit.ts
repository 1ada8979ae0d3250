// The tree's inline name field: creating an item in a folder or renaming one
// in place, one at a time, what Enter in the field does, and the message
// about a name that was refused.
import { useCallback, useEffect, useRef, useState, type Dispatch, type RefObject, type SetStateAction } from 'react';
import type { TreeNode } from '../../core-client/types';
import { findNode, foldersHolding, planCreate, planRename, rebaseExpandMap, withFoldersOpen, type ExpandMap, type ItemKind } from '../../model/tree-logic';
import type { CreateField } from '../../model/tree-rows';

export type RenameResult = { ok: true } | { ok: false; message: string };

export interface InlineEditOptions {
  tree: TreeNode[];
  /** A create asked for from outside, told apart by its nonce. */
  pendingCreate: { kind: ItemKind; parent: string; nonce: number } | null;
  /** A rename asked for from outside, told apart by its nonce. */
  pendingRename?: { path: string; nonce: number } | null;
  setExpand: Dispatch<SetStateAction<ExpandMap>>;
  /** The sidebar, where the field takes the focus back after a message about its name. */
  rootRef: RefObject<HTMLElement | null>;
  /** A rename begins: anything open over the row (its menu) goes. */
  onRenameStarts: () => void;
  onCreateFile: (path: string) => Promise<boolean>;
  onCreateFolder: (path: string) => Promise<boolean>;
  onRename: (path: string, name: string) => Promise<RenameResult>;
}

export interface InlineEdit {
  creating: CreateField;
  renaming: { path: string; kind: ItemKind } | null;
  /** Why the name typed was refused, shown until dismissed; the field stays for another try. */
  message: string | null;
  startCreate(parent: string, kind: ItemKind): void;
  startRename(path: string): void;
  submitCreate(typed: string): Promise<boolean>;
  submitRename(path: string, typed: string): Promise<boolean>;
  cancelCreate(): void;
  cancelRename(path: string): void;
  /** The message goes; the field stays for another try and has the keyboard again. */
  closeMessage(): void;
  /** The message goes and the field with it. */
  closeMessageAndField(): void;
}

export function useInlineEdit(options: InlineEditOptions): InlineEdit {
  const { tree, pendingCreate, pendingRename, setExpand, rootRef, onRenameStarts } = options;
  const [creating, setCreating] = useState<CreateField>(null);
  const [renaming, setRenaming] = useState<InlineEdit['renaming']>(null);
  const [message, setMessage] = useState<string | null>(null);
  // Nothing is tried while a message about a name shows: read at the moment of submitting.
  const messageShown = useRef(false);
  messageShown.current = message !== null;
  const lastNonce = useRef<number | null>(null);
  const lastRenameNonce = useRef<number | null>(null);

  // One name field at a time: starting a create ends a rename and the other way round.
  const startCreate = useCallback(
    (parent: string, kind: ItemKind) => {
      if (parent) setExpand((map) => withFoldersOpen(map, [parent]));
      setRenaming(null);
      setCreating({ parent, kind });
    },
    [setExpand],
  );

  const latestTree = useRef(tree);
  latestTree.current = tree;
  const startRename = useCallback(
    (path: string) => {
      const node = findNode(latestTree.current, path);
      if (!node) return;
      // Every folder on the way is opened, so the row is there to hold the field.
      const folders = foldersHolding(path);
      if (folders.length) setExpand((map) => withFoldersOpen(map, folders));
      setCreating(null);
      onRenameStarts();
      setRenaming({ path, kind: node.type === 'folder' ? 'folder' : 'file' });
    },
    [setExpand, onRenameStarts],
  );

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

  const submitCreate = async (typed: string): Promise<boolean> => {
    if (!creating) return true;
    if (messageShown.current) return false;
    const plan = planCreate(tree, creating.parent, typed);
    if (plan.kind === 'cancel') {
      setCreating(null);
      return true;
    }
    if (plan.kind === 'refused') {
      setMessage(plan.message);
      return false;
    }
    const ok = creating.kind === 'file' ? await options.onCreateFile(plan.path) : await options.onCreateFolder(plan.path);
    if (!ok) {
      setMessage(creating.kind === 'folder' ? `There is already a folder with name: ${plan.name}` : `Could not create “${plan.name}”.`);
      return false;
    }
    setCreating(null);
    return true;
  };

  // A field answers for its own item: one that is going away may still report after another rename began.
  const submitRename = async (path: string, typed: string): Promise<boolean> => {
    if (renaming?.path !== path) return true;
    if (messageShown.current) return false;
    const plan = planRename(tree, path, typed);
    if (plan.kind === 'cancel') {
      setRenaming(null);
      return true;
    }
    if (plan.kind === 'refused') {
      setMessage(plan.message);
      return false;
    }
    const result = await options.onRename(path, plan.name);
    if (!result.ok) {
      setMessage(result.message);
      return false;
    }
    // Folders below a renamed folder stay open or closed as they were.
    setExpand((map) => rebaseExpandMap(map, path, plan.to));
    setRenaming(null);
    return true;
  };

  const cancelCreate = useCallback(() => setCreating(null), []);
  const cancelRename = useCallback((path: string) => setRenaming((now) => (now?.path === path ? null : now)), []);
  const closeMessage = useCallback(() => {
    setMessage(null);
    // Back to the name field, which stays for another try.
    setTimeout(() => rootRef.current?.querySelector<HTMLInputElement>('.inline-input')?.focus(), 0);
  }, [rootRef]);
  const closeMessageAndField = useCallback(() => {
    setMessage(null);
    setCreating(null);
    setRenaming(null);
  }, []);

  return {
    creating,
    renaming,
    message,
    startCreate,
    startRename,
    submitCreate,
    submitRename,
    cancelCreate,
    cancelRename,
    closeMessage,
    closeMessageAndField,
  };
}
