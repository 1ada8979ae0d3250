import { describe, expect, it } from 'vitest';
import { normaliseFolder, placeOpenedPath, type OpenedPath } from './opened-paths';

const workspaces = [
  { id: 'notes', vaultPath: '/home/ann/Notes' },
  { id: 'work', vaultPath: '/home/ann/Notes/work/' },
  { id: 'notes2', vaultPath: '/home/ann/Notes2' },
];

describe('where an opened path goes', () => {
  it.each<[OpenedPath, ReturnType<typeof placeOpenedPath>]>([
    [{ path: '/home/ann/Notes/', kind: 'folder' }, { kind: 'workspace', id: 'notes', file: null }],
    [{ path: '/home/ann/Notes/work', kind: 'folder' }, { kind: 'workspace', id: 'work', file: null }],
    [{ path: '/home/ann/Notes/ideas', kind: 'folder' }, { kind: 'new', folder: '/home/ann/Notes/ideas', file: null }],
    [{ path: '/home/ann/Notes/ideas/a.md', kind: 'file' }, { kind: 'workspace', id: 'notes', file: 'ideas/a.md' }],
    [{ path: '/home/ann/Notes/work/plan.md', kind: 'file' }, { kind: 'workspace', id: 'work', file: 'plan.md' }],
    [{ path: '/home/ann/Notes2/x.md', kind: 'file' }, { kind: 'workspace', id: 'notes2', file: 'x.md' }],
    [{ path: '/tmp/loose/readme.txt', kind: 'file' }, { kind: 'new', folder: '/tmp/loose', file: 'readme.txt' }],
    [{ path: '/top.md', kind: 'file' }, { kind: 'new', folder: '/', file: 'top.md' }],
  ])('%j', (opened, placement) => {
    expect(placeOpenedPath(opened, workspaces)).toEqual(placement);
  });

  it('refuses what is not there or cannot be read, saying so', () => {
    expect(placeOpenedPath({ path: '/nope/x.md', kind: 'missing' }, workspaces)).toEqual({
      kind: 'refuse',
      message: 'Cannot open /nope/x.md: there is no file or folder there.',
    });
    expect(placeOpenedPath({ path: '/root/secret', kind: 'unreadable' }, workspaces).kind).toBe('refuse');
  });

  it('keeps "/" as the root folder', () => {
    expect([normaliseFolder('/'), normaliseFolder('/a//'), normaliseFolder('a')]).toEqual(['/', '/a', 'a']);
  });
});
