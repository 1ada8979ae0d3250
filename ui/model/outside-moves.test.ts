import { describe, expect, it } from 'vitest';
import { movedPaths, movesToFollow } from './outside-moves';

describe('where renames carried the open files', () => {
  it.each([
    ['a file', ['a.md', 'b.md'], [{ from: 'a.md', to: 'x/a.md' }], [['a.md', 'x/a.md']]],
    ['a folder holding them', ['f/a.md', 'f/g/b.md', 'fa.md'], [{ from: 'f', to: 'h' }], [['f/a.md', 'h/a.md'], ['f/g/b.md', 'h/g/b.md']]],
    ['one rename after another', ['a.md'], [{ from: 'a.md', to: 'b.md' }, { from: 'b.md', to: 'c/b.md' }], [['a.md', 'c/b.md']]],
    ['there and back', ['a.md'], [{ from: 'a.md', to: 'a.md~' }, { from: 'a.md~', to: 'a.md' }], []],
    ['nothing open among them', ['a.md'], [{ from: '.a.md.tmp', to: 'b.md' }], []],
  ])('%s', (_name, paths, moves, expected) => {
    expect([...movedPaths(paths, moves)]).toEqual(expected);
  });
});

describe('which of them to follow', () => {
  const moved = new Map([
    ['a.md', 'x/a.md'],
    ['b.md', 'b.md~'],
    ['c.md', 'gone.md'],
  ]);

  it('only where the old path is empty and the new one holds something', () => {
    // b.md was moved aside and written anew (a save by another editor); gone.md went again.
    const stamps = { 'a.md': null, 'x/a.md': '1', 'b.md': '2', 'b.md~': null, 'c.md': null, 'gone.md': null };
    expect(movesToFollow(moved, stamps, moved.keys())).toEqual([['a.md', 'x/a.md']]);
  });

  it('every one when the disk could not be asked', () => {
    expect(movesToFollow(moved, null, moved.keys())).toHaveLength(3);
  });

  it('none onto a path that is open itself', () => {
    const swapped = new Map([
      ['a.md', 'b.md'],
      ['b.md', 'a.md'],
      ['c.md', 'open.md'],
    ]);
    expect(movesToFollow(swapped, null, [...swapped.keys(), 'open.md'])).toEqual([]);
  });
});
