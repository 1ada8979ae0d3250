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
