import { describe, expect, it } from 'vitest';
import type { TreeNode } from '../core-client/types';
import { openTest, RowBuilder, nextRows } from './tree-rows';
import { fileRowIndex, withPathRevealed } from './tree-reveal';

const file = (path: string): TreeNode => ({ name: path.split('/').pop()!, path, type: 'file' });
const folder = (path: string, children: TreeNode[]): TreeNode => ({ name: path.split('/').pop()!, path, type: 'folder', children });
const tree = [folder('a', [folder('a/b', [file('a/b/deep.md')]), file('a/top.md')]), folder('c', [file('c/other.md')]), file('root.md')];
const rowsOf = (map: Record<string, boolean>) => nextRows(null, tree, map, new RowBuilder(openTest(map, null), null)).rows;

describe('revealing a note in the tree', () => {
  it.each<[string, Record<string, boolean>, string, Record<string, boolean>]>([
    ['opens every closed folder on the way, and only those', { a: false, 'a/b': false, c: false }, 'a/b/deep.md', { a: true, 'a/b': true, c: false }],
    ['a folder without an entry is open already', { c: false }, 'a/b/deep.md', { c: false }],
    ['a note at the root needs no folder', { a: false }, 'root.md', { a: false }],
  ])('%s', (_name, map, path, expected) => {
    const revealed = withPathRevealed(map, path);
    expect(revealed).toEqual(expected);
    // Where nothing changes the map stays the same object: the tree is not drawn again for it.
    if (JSON.stringify(map) === JSON.stringify(expected)) expect(revealed).toBe(map);
    expect(fileRowIndex(rowsOf(revealed), path)).toBeGreaterThanOrEqual(0);
  });

  it('finds the row only once its folders are open', () => {
    const closed = { a: false };
    expect(fileRowIndex(rowsOf(closed), 'a/b/deep.md')).toBe(-1);
    const rows = rowsOf(withPathRevealed(closed, 'a/b/deep.md'));
    const index = fileRowIndex(rows, 'a/b/deep.md');
    expect(rows[index]).toMatchObject({ kind: 'file', depth: 2 });
    expect(fileRowIndex(rows, 'no/such.md')).toBe(-1);
  });
});
