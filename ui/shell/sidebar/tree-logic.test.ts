import { describe, expect, it } from 'vitest';
import type { TreeNode } from '../../core-client/types';
import {
  dropDestination,
  dropHighlight,
  expandMapAfterMove,
  findExisting,
  isValidDestination,
  normalizeNewName,
  splitExtension,
} from './tree-logic';

const tree: TreeNode[] = [
  { name: 'ideas', path: 'ideas', type: 'folder', children: [{ name: 'Plan.md', path: 'ideas/Plan.md', type: 'file' }] },
  { name: 'a.md', path: 'a.md', type: 'file' },
];

describe('names typed for a new item', () => {
  it.each([
    ['  note.md ', 'note.md'],
    ['\\sub\\new.md/', 'sub/new.md'],
    ['../x', null],
    ['a//b', null],
    ['./a', null],
    ['   ', null],
    ['/', null],
  ])('%j normalises to %j', (typed, name) => {
    expect(normalizeNewName(typed)).toBe(name);
  });

  it.each([
    ['Ideas', 'ideas'],
    ['IDEAS/plan.MD', 'Plan.md'],
    ['ideas/other.md', null],
    ['a.md/x', null],
  ])('an item at %j already exists as %j', (path, name) => {
    expect(findExisting(tree, path)?.name ?? null).toBe(name);
  });
});

describe('dropping', () => {
  it.each([
    // dragged, kind, target, destination, valid, highlight
    ['deep/x/n.md', 'file', { kind: 'root' }, 'n.md', true, ''],
    ['n.md', 'file', { kind: 'root' }, 'n.md', false, ''],
    ['n.md', 'file', { kind: 'folder', path: 'ideas' }, 'ideas/n.md', true, 'ideas'],
    ['n.md', 'file', { kind: 'file', path: 'ideas/Plan.md' }, 'ideas/n.md', true, 'ideas'],
    ['deep/n.md', 'file', { kind: 'file', path: 'a.md' }, 'n.md', true, ''],
    ['ideas', 'folder', { kind: 'folder', path: 'ideas/sub' }, 'ideas/sub/ideas', false, null],
    ['ideas', 'folder', { kind: 'folder', path: 'ideas' }, 'ideas/ideas', false, null],
    ['ideas', 'folder', { kind: 'file', path: 'ideas/Plan.md' }, 'ideas/ideas', false, null],
    ['ideas', 'folder', { kind: 'folder', path: 'other' }, 'other/ideas', true, 'other'],
  ] as const)('%s (%s) onto %j goes to %j', (dragged, kind, target, destination, valid, highlight) => {
    expect(dropDestination(dragged, target)).toBe(destination);
    expect(isValidDestination(dragged, kind, destination)).toBe(valid);
    expect(dropHighlight(dragged, kind, target)).toBe(highlight);
  });

  it('carries the expand map along a move and opens target and destination', () => {
    expect(expandMapAfterMove({ notes: false, 'notes/sub': false, other: false }, 'notes', 'archive/notes', 'archive')).toEqual({
      'archive/notes': true,
      'archive/notes/sub': false,
      other: false,
      archive: true,
    });
  });
});

it.each([
  ['note.md', ['note', '.md']],
  ['.gitkeep', ['.gitkeep', '']],
  ['archive.tar.gz', ['archive.tar', '.gz']],
  ['README', ['README', '']],
])('splits %j into name and extension', (name, parts) => {
  expect(splitExtension(name)).toEqual(parts);
});
