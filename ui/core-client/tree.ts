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

/**
 * The new listing, with every part equal to the old one replaced by the old
 * one's own objects: the whole old listing when nothing changed, so views and
 * derived lists keyed on it stay as they are. Listings come sorted the same
 * way, so items are matched by position, by path where they shifted; `pause`
 * is awaited after every `budget` items, so a large listing lets other work
 * run in between.
 */
export async function shareUnchangedInParts(
  previous: readonly TreeNode[],
  next: TreeNode[],
  pause: () => Promise<void>,
  budget = 5000,
): Promise<TreeNode[]> {
  let compared = 0;
  const level = async (before: readonly TreeNode[], after: TreeNode[]): Promise<{ nodes: TreeNode[]; changed: boolean }> => {
    let changed = before.length !== after.length;
    let byPath: Map<string, TreeNode> | null = null;
    const nodes: TreeNode[] = [];
    for (let i = 0; i < after.length; i++) {
      const node = after[i];
      if (++compared % budget === 0) await pause();
      let old: TreeNode | undefined = before[i];
      if (!old || old.path !== node.path) {
        byPath ??= new Map(before.map((n) => [n.path, n]));
        old = byPath.get(node.path);
        changed = true;
      }
      if (!old || old.type !== node.type || old.name !== node.name || Boolean(old.children) !== Boolean(node.children)) {
        changed = true;
        nodes.push(node);
      } else if (!node.children || !old.children) nodes.push(old);
      else {
        const children = await level(old.children, node.children);
        if (children.changed) changed = true;
        nodes.push(children.changed ? { ...node, children: children.nodes } : old);
      }
    }
    return { nodes, changed };
  };
  const shared = await level(previous, next);
  return shared.changed ? shared.nodes : (previous as TreeNode[]);
}

/**
 * Reads a listing sent as one line per item, depth first ("d0 notes",
 * "f1 a.md"; "\\" and line breaks in names escaped), in parts: `step` lines
 * at a time, so a caller can let other work run between parts. Builds the
 * same items `list_tree` answers.
 */
export class ListingReader {
  private lines: string[] = [];
  private next = 0;
  private readonly parts: string[];
  private readonly roots: TreeNode[] = [];
  private readonly open: TreeNode[] = [];

  /**
   * `parts` hold whole lines each; they are split only as reading reaches
   * them, so no step splits the whole listing. Items at depth 0 lie in
   * `folder` (the vault's top when "").
   */
  constructor(
    parts: string | readonly string[],
    private readonly folder = '',
  ) {
    this.parts = typeof parts === 'string' ? [parts] : [...parts];
    this.parts.reverse();
  }

  get done(): boolean {
    return !this.nextLines();
  }

  /** Makes the next lines ready; answers false at the end of the listing. */
  private nextLines(): boolean {
    while (this.next >= this.lines.length) {
      const part = this.parts.pop();
      if (part === undefined) return false;
      this.lines = part.split('\n');
      if (this.lines[this.lines.length - 1] === '') this.lines.pop();
      this.next = 0;
    }
    return true;
  }

  /** Reads up to `step` more lines; answers whether lines remain. */
  read(step = 20_000): boolean {
    for (let count = 0; count < step && this.nextLines(); count++, this.next++) {
      const line = this.lines[this.next];
      const space = line.indexOf(' ');
      const depth = Number(line.slice(1, space));
      const name = unescapeName(line.slice(space + 1));
      this.open.length = Math.min(this.open.length, depth);
      const parent = depth > 0 ? this.open[depth - 1] : undefined;
      const path = parent ? `${parent.path}/${name}` : this.folder ? `${this.folder}/${name}` : name;
      const node: TreeNode = line[0] === 'd' ? { name, path, type: 'folder', children: [] } : { name, path, type: 'file' };
      (parent ? parent.children! : this.roots).push(node);
      if (node.type === 'folder') this.open[depth] = node;
    }
    return !this.done;
  }

  /** The listing read so far (all of it once `done`). */
  tree(): TreeNode[] {
    return this.roots;
  }
}

function unescapeName(text: string): string {
  if (!text.includes('\\')) return text;
  return text.replace(/\\(.)/g, (_, c: string) => (c === 'n' ? '\n' : c));
}
