import type { TreeNode } from './types';

/** All file paths of a tree in display order, depth first; folders contribute only their contents. */
export function flattenTree(nodes: readonly TreeNode[]): string[] {
  const out: string[] = [];
  const walk = (list: readonly TreeNode[]) => {
    for (const node of list) {
      if (node.type === 'file') out.push(node.path);
      if (node.children) walk(node.children);
    }
  };
  walk(nodes);
  return out;
}

/** Whether two listings show the same items in the same order (names, paths, kinds, nesting). */
export function sameTree(a: readonly TreeNode[], b: readonly TreeNode[]): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    const x = a[i];
    const y = b[i];
    if (x.name !== y.name || x.path !== y.path || x.type !== y.type) return false;
    if (Boolean(x.children) !== Boolean(y.children)) return false;
    if (x.children && y.children && !sameTree(x.children, y.children)) return false;
  }
  return true;
}

/**
 * The new listing, with every part equal to the old one replaced by the old
 * one's own objects: the whole old listing when nothing changed, so views and
 * derived lists keyed on it stay as they are.
 */
export function shareUnchanged(previous: readonly TreeNode[], next: TreeNode[]): TreeNode[] {
  const shared = shareLevel(previous, next);
  return shared.changed ? shared.nodes : (previous as TreeNode[]);
}

/** One level: listings come sorted the same way, so items are matched by position, by path where they shifted. */
function shareLevel(previous: readonly TreeNode[], next: TreeNode[]): { nodes: TreeNode[]; changed: boolean } {
  let changed = previous.length !== next.length;
  let byPath: Map<string, TreeNode> | null = null;
  const nodes = next.map((node, i) => {
    let old: TreeNode | undefined = previous[i];
    if (!old || old.path !== node.path) {
      byPath ??= new Map(previous.map((n) => [n.path, n]));
      old = byPath.get(node.path);
      changed = true;
    }
    if (!old || old.type !== node.type || old.name !== node.name || Boolean(old.children) !== Boolean(node.children)) {
      changed = true;
      return node;
    }
    if (!node.children || !old.children) return old;
    const children = shareLevel(old.children, node.children);
    if (!children.changed) return old;
    changed = true;
    return { ...node, children: children.nodes };
  });
  return { nodes, changed };
}
