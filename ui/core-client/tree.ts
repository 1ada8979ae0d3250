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
