// Takes a change of the vault's listing into the tree and file list the page
// holds, as the core sends it (what went, what came, and where), instead of
// reading the whole listing again. Folders the change does not reach keep
// their objects, so the views showing them do not draw again.
import { flattenTree, ListingReader } from '../core-client/tree';
import type { ListingDifference, TreeNode } from '../core-client/types';

export interface AppliedDifference {
  tree: TreeNode[];
  allFiles: string[];
  /** The files that went and those that came, for tables kept beside the file list. */
  removedFiles: string[];
  addedFiles: string[];
}

const folderOf = (path: string): string => {
  const slash = path.lastIndexOf('/');
  return slash < 0 ? '' : path.slice(0, slash);
};

interface FolderChange {
  removed: { index: number; path: string }[];
  added: { index: number; node: TreeNode }[];
}

/**
 * The tree and file list `difference` makes of `tree` and `allFiles` (the
 * listing it was computed from); null when it does not fit them, and the
 * listing is then to be read whole.
 */
export function applyListingDifference(
  tree: readonly TreeNode[],
  allFiles: readonly string[],
  difference: ListingDifference,
): AppliedDifference | null {
  const changes = new Map<string, FolderChange>();
  const changeOf = (folder: string): FolderChange => {
    let change = changes.get(folder);
    if (!change) changes.set(folder, (change = { removed: [], added: [] }));
    return change;
  };
  for (const item of difference.removed) changeOf(folderOf(item.path)).removed.push(item);
  const addedFiles: { at: number; files: string[] }[] = [];
  for (const item of difference.added) {
    const reader = new ListingReader(item.entries, item.folder);
    reader.read(Infinity);
    const nodes = reader.tree();
    if (nodes.length !== 1) return null;
    changeOf(item.folder).added.push({ index: item.index, node: nodes[0] });
    addedFiles.push({ at: item.at, files: flattenTree(nodes) });
  }
  // Each folder on the way down to a changed one, with the folders below it to go into.
  const below = new Map<string, Set<string>>();
  for (const folder of changes.keys()) {
    for (let child = folder; child !== ''; ) {
      const parent = folderOf(child);
      const children = below.get(parent) ?? new Set<string>();
      if (children.has(child)) break;
      below.set(parent, children.add(child));
      child = parent;
    }
  }

  const rebuild = (nodes: readonly TreeNode[], folder: string): TreeNode[] | null => {
    let out = nodes as TreeNode[];
    const change = changes.get(folder);
    if (change) {
      const merged = mergeFolder(nodes, change);
      if (!merged) return null;
      out = merged;
    }
    const inner = below.get(folder);
    if (!inner) return out;
    if (out === nodes) out = nodes.slice();
    for (const path of inner) {
      const i = out.findIndex((node) => node.path === path && node.type === 'folder');
      if (i < 0) return null;
      const children = rebuild(out[i].children ?? [], path);
      if (!children) return null;
      out[i] = { ...out[i], children };
    }
    return out;
  };
  const next = rebuild(tree, '');
  if (!next) return null;

  const files = mergeFiles(allFiles, difference.removed, addedFiles);
  if (!files) return null;
  return { tree: next, ...files };
}

/** A folder's items without those gone and with those come, each where the new listing has it. */
function mergeFolder(nodes: readonly TreeNode[], change: FolderChange): TreeNode[] | null {
  const gone = new Set<number>();
  for (const { index, path } of change.removed) {
    if (nodes[index]?.path !== path) return null;
    gone.add(index);
  }
  const out = gone.size > 0 ? nodes.filter((_, i) => !gone.has(i)) : nodes.slice();
  // In the order of their new places, so each goes in where the new listing has it.
  const added = [...change.added].sort((a, b) => a.index - b.index);
  for (const { index, node } of added) {
    if (index > out.length) return null;
    out.splice(index, 0, node);
  }
  return out;
}

/** The file list in one pass: runs gone are passed over at their old places, those come put in at their new ones. */
function mergeFiles(
  allFiles: readonly string[],
  removed: ListingDifference['removed'],
  added: { at: number; files: string[] }[],
): { allFiles: string[]; removedFiles: string[]; addedFiles: string[] } | null {
  const holds = (item: ListingDifference['removed'][number], file: string | undefined) =>
    file !== undefined && (file === item.path || file.startsWith(`${item.path}/`));
  const gone = [...removed].sort((a, b) => a.at - b.at);
  const come = [...added].sort((a, b) => a.at - b.at);
  const out: string[] = [];
  const removedFiles: string[] = [];
  const addedFiles: string[] = [];
  let i = 0;
  let r = 0;
  let a = 0;
  for (;;) {
    if (a < come.length && out.length === come[a].at) {
      for (const file of come[a].files) {
        out.push(file);
        addedFiles.push(file);
      }
      a++;
      continue;
    }
    if (r < gone.length && i === gone[r].at) {
      const item = gone[r];
      if (item.files > 0 && !(holds(item, allFiles[i]) && holds(item, allFiles[i + item.files - 1]))) return null;
      for (let k = i; k < i + item.files; k++) removedFiles.push(allFiles[k]);
      i += item.files;
      r++;
      continue;
    }
    if (i >= allFiles.length) break;
    out.push(allFiles[i++]);
  }
  if (a < come.length || r < gone.length) return null;
  return { allFiles: out, removedFiles, addedFiles };
}
