import { describe, expect, it } from 'vitest';
import { commonFolder, entryName, groupDeleted, restoredPath, restoredSentence } from './deleted-items';

describe('grouping deleted files into entries', () => {
  it('makes one folder entry per delete and a file entry for a file deleted alone, newest first', () => {
    const entries = groupDeleted([
      { path: 'old/b.md', time: 200, version: 7 },
      { path: 'loose.md', time: 300, version: 9 },
      { path: 'old/sub/c.md', time: 200, version: 8 },
      { path: 'old/a.md', time: 200, version: 6 },
      { path: 'early.md', time: 100, version: 2 },
    ]);
    expect(entries).toEqual([
      { kind: 'file', path: 'loose.md', time: 300, version: 9 },
      {
        kind: 'folder',
        path: 'old',
        time: 200,
        files: [
          { path: 'old/a.md', time: 200, version: 6 },
          { path: 'old/b.md', time: 200, version: 7 },
          { path: 'old/sub/c.md', time: 200, version: 8 },
        ],
      },
      { kind: 'file', path: 'early.md', time: 100, version: 2 },
    ]);
    expect(entries.map(entryName)).toEqual(['loose.md', 'old', 'early.md']);
  });

  it.each([
    [['a/b/x.md', 'a/b/y.md'], 'a/b'],
    [['a/b/x.md', 'a/c/y.md'], 'a'],
    [['a/x.md', 'ab/y.md'], ''],
    [['top.md', 'a/y.md'], ''],
    [['a/b/c/x.md'], 'a/b/c'],
    [[], ''],
  ])('the folder %j have in common is %j', (paths, folder) => {
    expect(commonFolder(paths)).toBe(folder);
  });

  it('names a folder entry at the top of the vault "vault"', () => {
    const [entry] = groupDeleted([
      { path: 'a.md', time: 5, version: 1 },
      { path: 'b/c.md', time: 5, version: 2 },
    ]);
    expect(entry).toMatchObject({ kind: 'folder', path: '' });
    expect(entryName(entry)).toBe('vault');
  });
});

describe('the name of a file restored beside what took its place', () => {
  it.each([
    ['notes/plan.md', [], 'notes/plan (restored).md'],
    ['plan.md', ['plan (restored).md'], 'plan (restored 2).md'],
    ['plan.md', ['plan (restored).md', 'plan (restored 2).md'], 'plan (restored 3).md'],
    ['Makefile', [], 'Makefile (restored)'],
    ['.hidden', [], '.hidden (restored)'],
    ['archive.tar.gz', [], 'archive.tar (restored).gz'],
  ])('%s with %j taken goes to %s', (path, taken, target) => {
    expect(restoredPath(path, (candidate) => taken.includes(candidate))).toBe(target);
  });

  it.each([
    [12, 'projects/old', 'Restored 12 files to “old”.'],
    [1, 'old', 'Restored 1 file to “old”.'],
    [3, '', 'Restored 3 files to “vault”.'],
  ])('tells %d restored into %j', (count, folder, sentence) => {
    expect(restoredSentence(count, folder)).toBe(sentence);
  });
});
