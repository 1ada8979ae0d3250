import { describe, expect, it } from 'vitest';
import type { TreeNode } from '../core-client/types';
import {
  dropDestination,
  dropHighlight,
  expandMapAfterMove,
  findExisting,
  foldersHolding,
  isExpanded,
  isValidDestination,
  landingFolder,
  planCreate,
  planRename,
  rebaseExpandMap,
  splitExtension,
  toggledExpand,
  withFoldersOpen,
} from './tree-logic';

const tree: TreeNode[] = [
  {
    name: 'ideas',
    path: 'ideas',
    type: 'folder',
    children: [
      { name: 'Plan.md', path: 'ideas/Plan.md', type: 'file' },
      { name: 'old', path: 'ideas/old', type: 'folder', children: [{ name: 'x.md', path: 'ideas/old/x.md', type: 'file' }] },
    ],
  },
  { name: 'a.md', path: 'a.md', type: 'file' },
];

describe('names typed for a new item', () => {
  it.each([
    // parent, typed, plan
    ['', '  note.md ', { kind: 'create', path: 'note.md', name: 'note.md' }],
    ['', '\\sub\\new.md/', { kind: 'create', path: 'sub/new.md', name: 'sub/new.md' }],
    ['ideas', 'sub/new.md', { kind: 'create', path: 'ideas/sub/new.md', name: 'sub/new.md' }],
    ['', '   ', { kind: 'cancel' }],
    ['', '../x', { kind: 'refused', message: expect.stringMatching(/^A name cannot be “\.” or “\.\.”/) }],
    ['', './a', { kind: 'refused', message: expect.stringMatching(/^A name cannot be “\.” or “\.\.”/) }],
    ['', 'a//b', { kind: 'refused', message: expect.stringMatching(/^A name cannot contain “\/\/”/) }],
    ['', '/', { kind: 'refused', message: 'A name cannot be made of slashes only.' }],
    ['', 'Ideas', { kind: 'refused', message: 'There is already a folder with name: ideas' }],
    ['', 'IDEAS/plan.MD', { kind: 'refused', message: 'There is already a note with name: Plan.md' }],
    ['ideas', 'PLAN.md', { kind: 'refused', message: 'There is already a note with name: Plan.md' }],
    ['ideas', 'a.md', { kind: 'create', path: 'ideas/a.md', name: 'a.md' }],
  ])('in %j, %j plans %j', (parent, typed, plan) => {
    expect(planCreate(tree, parent, typed)).toEqual(plan);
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

describe('names typed for a renamed item', () => {
  it.each([
    // item, typed, plan
    ['ideas/Plan.md', 'Goal.md', { kind: 'rename', name: 'Goal.md', to: 'ideas/Goal.md' }],
    ['ideas/Plan.md', '  Goal.md  ', { kind: 'rename', name: 'Goal.md', to: 'ideas/Goal.md' }],
    ['ideas/old', 'archive', { kind: 'rename', name: 'archive', to: 'ideas/archive' }],
    ['a.md', 'b', { kind: 'rename', name: 'b', to: 'b' }],
    // Only the letter case changes: the item itself is no obstacle.
    ['ideas/Plan.md', 'plan.md', { kind: 'rename', name: 'plan.md', to: 'ideas/plan.md' }],
    ['ideas/Plan.md', 'Plan.md', { kind: 'cancel' }],
    ['ideas/Plan.md', ' Plan.md ', { kind: 'cancel' }],
    ['ideas/Plan.md', '', { kind: 'cancel' }],
    ['ideas/Plan.md', 'OLD', { kind: 'refused', message: 'There is already a folder with name: old' }],
    ['ideas/old', 'plan.md', { kind: 'refused', message: 'There is already a note with name: Plan.md' }],
    // The name of an item elsewhere is free here.
    ['ideas/old', 'a.md', { kind: 'rename', name: 'a.md', to: 'ideas/a.md' }],
    ['ideas/Plan.md', 'x/Plan.md', { kind: 'refused', message: expect.stringMatching(/^A name cannot contain “\/”/) }],
    ['ideas/Plan.md', '.Plan.md', { kind: 'refused', message: expect.stringMatching(/would be hidden/) }],
  ])('%j renamed to %j plans %j', (path, typed, plan) => {
    expect(planRename(tree, path, typed)).toEqual(plan);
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

  it('carries the expand map along a rename as it was', () => {
    expect(rebaseExpandMap({ notes: false, 'notes/sub': true, 'notes.d': false }, 'notes', 'journal')).toEqual({
      journal: false,
      'journal/sub': true,
      'notes.d': false,
    });
  });

  it.each([
    [{ kind: 'root' }, null],
    [{ kind: 'folder', path: '' }, null],
    [{ kind: 'folder', path: 'ideas/old' }, 'ideas/old'],
    [{ kind: 'file', path: 'ideas/Plan.md' }, 'ideas'],
    [{ kind: 'file', path: 'a.md' }, null],
  ] as const)('a drop onto %j opens %j', (target, folder) => {
    expect(landingFolder(target)).toBe(folder);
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

describe('the expand map', () => {
  it('takes a folder it does not name as open, and toggles one folder', () => {
    const map = { closed: false, opened: true };
    expect(['closed', 'opened', 'unnamed'].map((path) => isExpanded(map, path))).toEqual([false, true, true]);
    expect(toggledExpand(map, 'unnamed')).toEqual({ closed: false, opened: true, unnamed: false });
    expect(toggledExpand(map, 'closed')).toEqual({ closed: true, opened: true });
  });

  it.each([
    ['a.md', []],
    ['ideas/Plan.md', ['ideas']],
    ['a/b/c/x.md', ['a', 'a/b', 'a/b/c']],
  ])('opens the folders holding %j: %j', (path, folders) => {
    expect(foldersHolding(path)).toEqual(folders);
    expect(withFoldersOpen({ a: false, 'a/b': false, other: false }, foldersHolding(path))).toEqual({
      a: false,
      'a/b': false,
      other: false,
      ...Object.fromEntries(folders.map((folder) => [folder, true])),
    });
  });
});
