import { describe, expect, it } from 'vitest';
import { folderOfOutsideFile, normaliseFolder, placeOpenedPath, type OpenedPath } from './opened-paths';

const workspaces = [
  { id: 'notes', vaultPath: '/home/ann/Notes' },
  { id: 'work', vaultPath: '/home/ann/Notes/work/' },
  { id: 'notes2', vaultPath: '/home/ann/Notes2' },
];

describe('where an opened path goes', () => {
  it.each<[OpenedPath, ReturnType<typeof placeOpenedPath>]>([
    [{ path: '/home/ann/Notes/', kind: 'folder' }, { kind: 'workspace', id: 'notes', file: null }],
    [{ path: '/home/ann/Notes/work', kind: 'folder' }, { kind: 'workspace', id: 'work', file: null }],
    [{ path: '/home/ann/Notes/ideas', kind: 'folder' }, { kind: 'new', folder: '/home/ann/Notes/ideas' }],
    [{ path: '/home/ann/', kind: 'folder' }, { kind: 'new', folder: '/home/ann' }],
    [{ path: '/home/ann/Notes/ideas/a.md', kind: 'file' }, { kind: 'workspace', id: 'notes', file: 'ideas/a.md' }],
    [{ path: '/home/ann/Notes/work/plan.md', kind: 'file' }, { kind: 'workspace', id: 'work', file: 'plan.md' }],
    [{ path: '/home/ann/Notes2/x.md', kind: 'file' }, { kind: 'workspace', id: 'notes2', file: 'x.md' }],
    // A file in no workspace is shown where it is: its folder (the whole home, say) never becomes one by itself.
    [{ path: '/home/ann/todo.txt', kind: 'file' }, { kind: 'outside', path: '/home/ann/todo.txt' }],
    [{ path: '/home/ann/Notes2x/y.md', kind: 'file' }, { kind: 'outside', path: '/home/ann/Notes2x/y.md' }],
    [{ path: '/top.md', kind: 'file' }, { kind: 'outside', path: '/top.md' }],
  ])('%j', (opened, placement) => {
    expect(placeOpenedPath(opened, workspaces)).toEqual(placement);
  });

  it('refuses what is not there or cannot be read, saying so', () => {
    expect(placeOpenedPath({ path: '/nope/x.md', kind: 'missing' }, workspaces)).toEqual({
      kind: 'refuse',
      message: 'Cannot open /nope/x.md: there is no file or folder there.',
    });
    expect(placeOpenedPath({ path: '/root/secret', kind: 'unreadable' }, workspaces).kind).toBe('refuse');
    // An address with no file on this computer is refused in words, not dropped.
    expect(placeOpenedPath({ path: 'https://example.com/notes/a.md', kind: 'not-local' }, workspaces)).toEqual({
      kind: 'refuse',
      message: 'Cannot open https://example.com/notes/a.md: Quorvane opens only files and folders on this computer.',
    });
  });

  it('makes the folder of a file shown from outside the workspace to open it in, when asked', () => {
    expect(folderOfOutsideFile('/home/ann/todo.txt')).toEqual({ folder: '/home/ann', file: 'todo.txt' });
    expect(folderOfOutsideFile('/top.md')).toEqual({ folder: '/', file: 'top.md' });
  });

  it('keeps "/" as the root folder', () => {
    expect([normaliseFolder('/'), normaliseFolder('/a//'), normaliseFolder('a')]).toEqual(['/', '/a', 'a']);
  });
});
