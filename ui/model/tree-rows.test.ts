import { describe, expect, it } from 'vitest';
import type { TreeNode } from '../core-client/types';
import {
  drawnRows,
  edgeScrollStep,
  fieldRowIndex,
  flattenRows,
  inLitBlock,
  nextRows,
  openTest,
  RowBuilder,
  toggleFolderRows,
  rowAt,
  rowFolder,
  rowKey,
  rowOffsets,
  scrollToReveal,
  visibleRange,
  type TreeRow,
} from './tree-rows';

const file = (path: string): TreeNode => ({ name: path.split('/').pop()!, path, type: 'file' });
const folder = (path: string, children: TreeNode[]): TreeNode => ({ name: path.split('/').pop()!, path, type: 'folder', children });

const tree = [folder('a', [folder('a/b', [file('a/b/x.md')]), folder('a/empty', []), file('a/y.md')]), file('z.md')];
const describeRow = (r: TreeRow) => `${'  '.repeat(r.depth)}${r.kind === 'folder' ? (r.open ? 'v ' : '> ') : ''}${rowKey(r)}${r.firstInBlock ? ' ^' : ''}`;

describe('flattenRows', () => {
  it.each([
    [
      'everything open',
      () => true,
      null,
      ['v a ^', '  v a/b ^', '    a/b/x.md ^', '  v a/empty', '    empty:a/empty ^', '  a/y.md', 'z.md'],
    ],
    ['a closed folder hides its rows', (p: string) => p !== 'a/b', null, ['v a ^', '  > a/b ^', '  v a/empty', '    empty:a/empty ^', '  a/y.md', 'z.md']],
    [
      'the inline field leads its folder, in place of the empty line',
      () => true,
      { parent: 'a/empty', kind: 'file' as const },
      ['v a ^', '  v a/b ^', '    a/b/x.md ^', '  v a/empty', '    create:a/empty ^', '  a/y.md', 'z.md'],
    ],
    ['a field at the root comes first', (p: string) => p !== 'a', { parent: '', kind: 'folder' as const }, ['create: ^', '> a', 'z.md']],
  ])('%s', (_name, isOpen, creating, expected) => {
    expect(flattenRows(tree, isOpen, creating).map(describeRow)).toEqual(expected);
  });

  it('names each row\'s folder as its drop target', () => {
    const rows = flattenRows(tree, () => true, { parent: 'a/b', kind: 'file' });
    expect(rows.map(rowFolder)).toEqual(['a', 'a/b', 'a/b', 'a/b', 'a/empty', 'a/empty', 'a', '']);
  });
});

describe('RowBuilder', () => {
  it('builds what flattenRows builds, and rebuilds only the folders a new listing changed', () => {
    const isOpen = (p: string) => p !== 'a/e';
    const builder = new RowBuilder(isOpen, { parent: 'a/b', kind: 'file' });
    const first = builder.rows(tree);
    expect(first).toEqual(flattenRows(tree, isOpen, { parent: 'a/b', kind: 'file' }));
    // A new top-level file; folder "a" is the same object as before.
    const next = [tree[0], file('m.md'), tree[1]];
    const second = builder.rows(next);
    expect(second).toEqual(flattenRows(next, isOpen, { parent: 'a/b', kind: 'file' }));
    const rowOf = (rows: TreeRow[], key: string) => rows.find((r) => rowKey(r) === key);
    expect(rowOf(second, 'a/b/x.md')).toBe(rowOf(first, 'a/b/x.md'));
  });
});

describe('nextRows', () => {
  const build = (expand: Record<string, boolean>, creating: { parent: string; kind: 'file' | 'folder' } | null = null) =>
    new RowBuilder(openTest(expand, creating), creating);
  const first = nextRows(null, tree, {}, build({}));

  it('keeps the same rows when nothing changed, and equals flattening afresh after each change', () => {
    expect(nextRows(first, tree, {}, build({})).rows).toBe(first.rows);
    const changes = [
      ['one folder closed', tree, { 'a/b': false }, null],
      ['two folders closed', tree, { 'a/b': false, a: false }, null],
      ['a new listing', [tree[0], file('m.md'), tree[1]], {}, null],
      ['a field in a closed folder, which shows it open', tree, { 'a/b': false }, { parent: 'a/b', kind: 'file' as const }],
    ] as const;
    for (const [name, listing, expand, creating] of changes) {
      const next = nextRows(first, listing, expand, build(expand, creating));
      expect(next.rows.map(describeRow), name).toEqual(flattenRows(listing, openTest(expand, creating), creating).map(describeRow));
      expect(next).toMatchObject({ tree: listing, expand, creating });
    }
  });

  it('rebuilds only the part of a folder opened or closed alone', () => {
    const next = nextRows(first, tree, { 'a/b': false }, build({ 'a/b': false }));
    const rowOf = (rows: TreeRow[], key: string) => rows.find((r) => rowKey(r) === key);
    expect(rowOf(next.rows, 'a/y.md')).toBe(rowOf(first.rows, 'a/y.md'));
  });
});

describe('rows and the name field, the drag and the window drawn', () => {
  const rows = flattenRows(tree, () => true, { parent: 'a/empty', kind: 'file' });
  const plain = flattenRows(tree, () => true, null);

  it.each([
    ['the new item\'s field', rows, 'a/y.md', 4],
    ['the renamed item', plain, 'a/y.md', 5],
    ['no field', plain, null, -1],
    ['a renamed item without a row', plain, 'gone.md', -1],
  ])('finds the row of %s', (_name, list, renaming, index) => {
    expect(fieldRowIndex(list, renaming)).toBe(index);
  });

  it.each([
    // highlight, dragged, the rows lit
    ['a/b', 'z.md', ['a/b', 'a/b/x.md']],
    ['a', 'z.md', ['a', 'a/b', 'a/b/x.md', 'a/empty', 'empty:a/empty', 'a/y.md']],
    ['a', 'a', []],
    ['', 'a/y.md', []],
    [null, 'z.md', []],
  ])('lights the block of %j while %j is dragged', (highlight, dragged, lit) => {
    expect(plain.filter((row) => inLitBlock(row, highlight, dragged)).map(rowKey)).toEqual(lit);
  });

  it.each([
    [{ start: 2, end: 5 }, -1, [2, 3, 4]],
    [{ start: 2, end: 5 }, 3, [2, 3, 4]],
    [{ start: 2, end: 5 }, 9, [2, 3, 4, 9]],
    [{ start: 2, end: 5 }, 0, [2, 3, 4, 0]],
  ])('draws the window %j and the field at %d', (range, field, drawn) => {
    expect(drawnRows(range, field)).toEqual(drawn);
  });
});

describe('toggleFolderRows', () => {
  const deep = [folder('a', [folder('a/b', [file('a/b/x.md'), folder('a/b/c', [file('a/b/c/y.md')])]), folder('a/e', [])]), folder('d', [file('d/z.md')])];
  it.each([
    // open before, the folder toggled, the inline field
    ['closing a folder with open folders inside', [] as string[], 'a/b', null],
    ['opening it again, its inner folder closed', ['a/b', 'a/b/c'], 'a/b', null],
    ['opening an empty folder', ['a/e'], 'a/e', null],
    ['closing the top folder', [], 'a', null],
    ['with a field in another folder', ['d'], 'd', { parent: 'a/b/c', kind: 'file' as const }],
  ])('%s equals flattening afresh', (_name, closedBefore, toggled, creating) => {
    const before = new Set(closedBefore);
    const after = new Set(closedBefore);
    if (after.has(toggled)) after.delete(toggled);
    else after.add(toggled);
    const openBefore = (p: string) => !before.has(p) || creating?.parent === p;
    const openAfter = (p: string) => !after.has(p) || creating?.parent === p;
    const rows = flattenRows(deep, openBefore, creating);
    expect(toggleFolderRows(rows, toggled, openAfter, creating)).toEqual(flattenRows(deep, openAfter, creating));
  });

  it('answers null for a folder without a row', () => {
    expect(toggleFolderRows(flattenRows(deep, (p) => p !== 'a', null), 'a/b', () => true, null)).toBeNull();
  });
});

describe('the window of rows', () => {
  // 100,000 rows of 26 pixels and one empty line of 20 at index 3.
  const rows = flattenRows([folder('f', []), ...Array.from({ length: 99_998 }, (_, i) => file(`n${i}.md`))], () => true, null);
  const offsets = rowOffsets(rows);

  it('measures rows', () => {
    expect(rows).toHaveLength(100_000);
    expect([offsets[1], offsets[2], offsets[3]]).toEqual([26, 46, 72]);
    expect(offsets[100_000]).toBe(26 * 99_999 + 20);
  });

  it.each([
    // scrollTop, viewport, expected [start, end)
    [0, 260, { start: 0, end: 19 }],
    [26 * 538 - 6, 520, { start: 530, end: 566 }],
    [offsets[100_000] - 260, 260, { start: 99_982, end: 100_000 }],
  ])('at %d with %d pixels shows %j', (top, height, expected) => {
    expect(visibleRange(offsets, top, height)).toEqual(expected);
  });

  it('moves in steps: the same window for every position within a step, and always covering the view', () => {
    const windows = new Set<string>();
    for (let top = 26 * 1000; top < 26 * 1016; top += 7) {
      const { start, end } = visibleRange(offsets, top, 520, 8, 16);
      windows.add(`${start}:${end}`);
      expect(start).toBeLessThanOrEqual(rowAt(offsets, top));
      expect(end).toBeGreaterThan(rowAt(offsets, top + 519));
    }
    expect(windows.size).toBeLessThanOrEqual(2);
  });

  it('finds the row at a height, at and past the ends', () => {
    expect([rowAt(offsets, 0), rowAt(offsets, 25.9), rowAt(offsets, 26), rowAt(offsets, 46), rowAt(offsets, 1e9)]).toEqual([0, 0, 1, 2, 99_999]);
    expect(visibleRange(new Float64Array([0]), 0, 500)).toEqual({ start: 0, end: 0 });
  });

  it.each([
    ['a row above the view scrolls up to its top', 10, 2600, 260, 26 * 10 - 6],
    ['a row below scrolls down just enough', 200, 0, 260, 26 * 200 - 6 + 26 - 260],
    ['a row in view stays', 5, 0, 260, null],
  ])('%s', (_name, index, top, height, expected) => {
    expect(scrollToReveal(offsets, index, top, height)).toBe(expected);
  });

  it('scrolls while dragging near an edge only, faster closer to it', () => {
    expect([edgeScrollStep(500, 100, 900), edgeScrollStep(101, 100, 900), edgeScrollStep(120, 100, 900), edgeScrollStep(899, 100, 900)]).toEqual([
      0, -18, -6, 18,
    ]);
  });
});
