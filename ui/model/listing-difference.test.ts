import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { flattenTree, ListingReader } from '../core-client/tree';
import type { ListingDifference, TreeNode } from '../core-client/types';
import { applyListingDifference } from './listing-difference';
import { VaultTree, type TreeClient } from './vault-tree';
import { resolveWikiTarget, prepareWikiResolver, wikiResolverReady } from './wiki-links';

const read = (lines: string): TreeNode[] => {
  const reader = new ListingReader(lines);
  reader.read(Infinity);
  return reader.tree();
};

const folders = (nodes: readonly TreeNode[], out = new Map<string, TreeNode>()): Map<string, TreeNode> => {
  for (const node of nodes) {
    if (node.type !== 'folder') continue;
    out.set(node.path, node);
    folders(node.children ?? [], out);
  }
  return out;
};

// The differences the core answers between these listings (its tests check that it does).
const table = JSON.parse(readFileSync(new URL('../../tests/cases/listing-differences.json', import.meta.url), 'utf8')) as {
  cases: { what: string; before: string; after: string; difference: ListingDifference }[];
};

describe('applyListingDifference', () => {
  it.each(table.cases)('turns the listing before into the one after: $what', ({ before, after, difference }) => {
    const tree = read(before);
    const allFiles = flattenTree(tree);
    const applied = applyListingDifference(tree, allFiles, difference);
    expect(applied).not.toBeNull();
    // Items where a fresh listing has them, files in its order.
    expect(applied!.tree).toEqual(read(after));
    expect(applied!.allFiles).toEqual(flattenTree(read(after)));
    const kept = new Set(allFiles);
    for (const file of applied!.removedFiles) kept.delete(file);
    for (const file of applied!.addedFiles) kept.add(file);
    expect([...kept].sort()).toEqual([...applied!.allFiles].sort());
    // A folder the change did not reach is the same object as before.
    const old = folders(tree);
    for (const [path, folder] of folders(applied!.tree)) {
      const was = old.get(path);
      if (was && JSON.stringify(was) === JSON.stringify(folder)) expect(folder).toBe(was);
    }
  });

  it('keeps every folder out of the change as it was, even among thousands', () => {
    const lines = Array.from({ length: 2000 }, (_, i) => `d0 f${String(i).padStart(4, '0')}\nf1 n.md\n`).join('');
    const tree = read(lines);
    const applied = applyListingDifference(tree, flattenTree(tree), {
      removed: [],
      added: [{ folder: 'f1000', index: 1, at: 1001, entries: 'f0 o.md\n' }],
    })!;
    expect(applied.tree.filter((node, i) => node !== tree[i]).map((n) => n.path)).toEqual(['f1000']);
    expect(applied.tree[1000].children!.map((n) => n.path)).toEqual(['f1000/n.md', 'f1000/o.md']);
    expect(applied.allFiles.slice(1000, 1003)).toEqual(['f1000/n.md', 'f1000/o.md', 'f1001/n.md']);
  });

  it.each<[string, ListingDifference]>([
    ['an item not at the place named', { removed: [{ path: 'a/y.md', index: 0, at: 1, files: 1 }], added: [] }],
    ['a file not at its place in the file list', { removed: [{ path: 'a/y.md', index: 1, at: 0, files: 1 }], added: [] }],
    ['a folder that is not there', { removed: [], added: [{ folder: 'nowhere', index: 0, at: 0, entries: 'f0 n.md\n' }] }],
    ['a place past the folder', { removed: [], added: [{ folder: 'a', index: 5, at: 0, entries: 'f0 n.md\n' }] }],
    ['a place past the file list', { removed: [], added: [{ folder: '', index: 2, at: 9, entries: 'f0 n.md\n' }] }],
  ])('answers null for a difference that does not fit: %s', (_, difference) => {
    const tree = read('d0 a\nf1 x.md\nf1 y.md\nf0 top.md\n');
    expect(applyListingDifference(tree, flattenTree(tree), difference)).toBeNull();
  });
});

describe('VaultTree with differences', () => {
  const client = (answers: { stamp: string; entries: string | null; parts: number; difference?: ListingDifference }[]) => {
    const asked: [string, boolean][] = [];
    const fake: TreeClient = {
      isDesktop: () => true,
      listTree: async () => [],
      listTreeIfChanged: async (since: string, difference = false) => {
        asked.push([since, difference]);
        return answers.shift()!;
      },
      listTreePart: async () => '',
      onVaultChanged: () => () => {},
    };
    return { fake, asked };
  };

  it('takes a difference into the tree, its file list and the link table, and lists whole when it does not fit', async () => {
    const many = Array.from({ length: 6000 }, (_, i) => `f1 note ${String(i).padStart(4, '0')}.md\n`).join('');
    const { fake, asked } = client([
      { stamp: 's1', entries: `d0 notes\n${many}f0 top.md\n`, parts: 1 },
      {
        stamp: 's2',
        entries: null,
        parts: 0,
        difference: {
          removed: [{ path: 'top.md', index: 1, at: 6000, files: 1 }],
          added: [{ folder: 'notes', index: 6000, at: 6000, entries: 'f0 zebra.md\n' }],
        },
      },
      // Does not fit (nothing is at that place): listed whole.
      { stamp: 's3', entries: null, parts: 0, difference: { removed: [{ path: 'gone.md', index: 7, at: 0, files: 1 }], added: [] } },
      { stamp: 's3', entries: 'f0 only.md\n', parts: 1 },
    ]);
    const tree = new VaultTree(fake, () => '/vault');
    await tree.refresh();
    const first = tree.get();
    await prepareWikiResolver(first.allFiles);
    await tree.refresh();
    const { allFiles, tree: nodes } = tree.get();
    expect(allFiles.slice(-2)).toEqual(['notes/note 5999.md', 'notes/zebra.md']);
    expect(allFiles).toHaveLength(6001);
    expect(nodes.map((n) => n.path)).toEqual(['notes']);
    // The link table of the old list was changed, not built again: ready at once for the new one.
    expect(wikiResolverReady(allFiles)).toBe(true);
    expect(resolveWikiTarget('zebra', allFiles)).toBe('notes/zebra.md');
    expect(resolveWikiTarget('top', allFiles)).toBeNull();
    await tree.refresh();
    expect(tree.get().allFiles).toEqual(['only.md']);
    expect(asked).toEqual([
      ['', false],
      ['s1', true],
      ['s2', true],
      ['', false],
    ]);
  });
});
