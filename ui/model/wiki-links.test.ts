import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { closerCandidate } from './link-resolution';
import { findTags, findWikiLinks, newNotePath, prepareWikiResolver, resolveWikiTarget, rewriteLinksForMove, stripExtension, WikiIndex, wikiResolverFor } from './wiki-links';

describe('the link grammar', () => {
  it('finds links left to right with their targets, offsets and lengths', () => {
    const text = 'See [[a|b|c]] and [[ spaced \n target ]], not [[a|]] or [[]]; [[ ]] is blank.';
    expect(findWikiLinks(text).map(({ raw, target, index, length }) => ({ raw, target, index, length }))).toEqual([
      { raw: '[[a|b|c]]', target: 'a', index: 4, length: 9 },
      { raw: '[[ spaced \n target ]]', target: 'spaced \n target', index: 18, length: 21 },
      { raw: '[[ ]]', target: '', index: 61, length: 5 },
    ]);
  });

  it.each([
    ['#ideas #project-x #To_do', ['ideas', 'project-x', 'To_do']],
    ['#a alone, #1st', []],
    ['color: #C97A4A;', ['C97A4A']],
    ['word#tag', ['tag']],
    [`#${'x'.repeat(45)}`, ['x'.repeat(41)]],
  ])('tags in %j', (text, tags) => {
    expect(findTags(text)).toEqual(tags);
  });
});

describe('resolving targets', () => {
  const files = ['a/Note.md', 'b/note.txt', 'dir.v2/readme', 'notes/Idea.md'];
  it.each([
    ['Note', 'a/Note.md'],
    ['note', 'a/Note.md'],
    ['b/note', 'b/note.txt'],
    ['Note.txt', 'b/note.txt'],
    ['c/Note', 'a/Note.md'],
    ['  NOTES\\IDEA  ', 'notes/Idea.md'],
    ['dir', null],  // a bare name is a name: this file is named readme
    [' ', null],
    ['missing', null],
  ])('%j resolves to %j', (target, path) => {
    expect(resolveWikiTarget(target, files)).toBe(path);
  });

  // The rules one by one over the whole list, as they read: the one table must answer the same.
  function resolveByRules(target: string, list: readonly string[], from?: string): string | null {
    const t = target.trim().toLowerCase().replace(/\\/g, '/');
    if (!t) return null;
    const last = (p: string) => p.slice(p.lastIndexOf('/') + 1);
    const n = last(t);
    type Match = { level: number; namedWhole: boolean } | null;
    const rules: ((file: string) => Match)[] = [
      (f) => (t.includes('/') && f.toLowerCase() === t ? { level: 0, namedWhole: true } : null),
      (f) => (t.includes('/') && stripExtension(f.toLowerCase()) === t ? { level: 0, namedWhole: false } : null),
      (f) => {
        if (!t.includes('/')) return null;
        if (f.toLowerCase().endsWith(`/${t}`)) return { level: 0, namedWhole: true };
        return stripExtension(f.toLowerCase()).endsWith(`/${t}`) ? { level: 0, namedWhole: false } : null;
      },
      (f) => {
        const name = last(f.toLowerCase());
        if (name === n) return { level: 0, namedWhole: true };
        if (stripExtension(name) === n) return { level: 0, namedWhole: false };
        return stripExtension(name) === stripExtension(n) ? { level: 1, namedWhole: false } : null;
      },
    ];
    for (const rule of rules) {
      const found = list.flatMap((path) => {
        const match = rule(path);
        return match ? [{ path, ...match }] : [];
      });
      if (found.length) return found.reduce((a, b) => closerCandidate(a, b, from)).path;
    }
    return null;
  }

  it('answers as the rules do on lists with repeated names, dotted folders and odd extensions', async () => {
    const parts = ['a', 'A', 'b.c', 'b.c.md', 'note', 'Note', 'note.md', 'note.txt', 'note.png', 'x.', '.md', 'v1.2', 'V1.2.txt'];
    let seed = 7;
    const pick = () => parts[(seed = (seed * 1103515245 + 12345) % 2147483648) % parts.length];
    for (let round = 0; round < 60; round++) {
      const list = round === 0 ? ['x/b.c', 'B.c.md', 'b.c.txt'] : Array.from({ length: 30 }, () => Array.from({ length: 1 + (seed % 3) }, pick).join('/'));
      const targets = [...parts, ...list.slice(0, 10), ...list.slice(0, 10).map((p) => stripExtension(p)), 'a/note', 'B.C/NOTE.MD', 'v1'];
      const prepared = [...list];
      await prepareWikiResolver(prepared, 7);
      const from = round % 3 === 0 ? undefined : list[round % list.length];
      for (const target of targets) {
        const expected = resolveByRules(target, list, from);
        expect(resolveWikiTarget(target, list, from), `${target} from ${from} in ${list.join(', ')}`).toBe(expected);
        expect(wikiResolverFor(prepared)(target, from)).toBe(expected);
        // The answer is the same whatever order the files are listed in.
        expect(resolveWikiTarget(target, [...list].reverse(), from)).toBe(expected);
      }
    }
  });

  // The same table the core's tests read.
  const table = JSON.parse(readFileSync(new URL('../../tests/cases/link-resolution.json', import.meta.url), 'utf8')) as {
    files: string[];
    cases: [string, string | null, string | null][];
  };
  it.each(table.cases)('%s written in %j opens %j', (text, from, path) => {
    const [link] = findWikiLinks(text);
    for (const files of [table.files, [...table.files].reverse()]) {
      expect(resolveWikiTarget(link.target, files, from ?? undefined)).toBe(path);
    }
  });

  it('a table changed by a difference answers as one built for the new list', () => {
    // Every other file goes, and each that stays gets a namesake in another folder and a file with a dot in its folder.
    const removed = table.files.filter((_, i) => i % 2 === 1);
    const kept = table.files.filter((_, i) => i % 2 === 0);
    const added = kept.flatMap((file) => [`moved/${file}`, `v1.2/${file.slice(file.lastIndexOf('/') + 1)}`]);
    const files = [...kept, ...added];
    const index = new WikiIndex(table.files);
    index.add();
    index.update(files, removed, added);
    const fresh = new WikiIndex(files);
    fresh.add();
    for (const [text, from] of table.cases) {
      const [link] = findWikiLinks(text);
      for (const note of [from ?? undefined, files[3], 'moved/x.md']) {
        expect(index.resolveLink(link.target, note)).toEqual(fresh.resolveLink(link.target, note));
      }
    }
  });

  it.each([
    ['My first note', 'Welcome.md', 'My first note.md'],
    ['My first note', 'journal/2024.md', 'journal/My first note.md'],
    ['ideas/New idea', 'journal/2024.md', 'ideas/New idea.md'],
    ['/ideas\\Deep', 'x.md', 'ideas/Deep.md'],
    ['report.sql', 'a/b.md', 'a/report.sql'],
    ['release 2.0', 'x.md', 'release 2.0'],
    ['v1.', 'x.md', 'v1..md'],
    ['   ', 'x.md', ''],
  ])('a missing %j from %j is created at %j', (target, from, path) => {
    expect(newNotePath(target, from)).toBe(path);
  });
});

// A vault in memory, with a switch to make writes fail.
function memoryVault(texts: Record<string, string>, failWritesTo?: string) {
  const disk = new Map(Object.entries(texts));
  return {
    disk,
    files: [...disk.keys()],
    readFile: async (path: string) => {
      if (!disk.has(path)) throw new Error('No such file or directory (os error 2)');
      return disk.get(path)!;
    },
    writeFile: async (path: string, text: string) => {
      if (path === failWritesTo) throw new Error('No space left on device (os error 28)');
      disk.set(path, text);
    },
  };
}

describe('links as real vaults write them: anchors, escaped pipes, folder-qualified names', () => {
  const files = ['docs/ui/Workspace.md', 'Workspace.md', 'docs/ui/Tabs.md', 'Note.md', 'Note#1.md', 'a/Note.md', 'b/note.txt', 'diagram.svg'];
  it.each([
    ['Note#Heading', 'docs/ui/Tabs.md', 'Note.md'],
    ['Note#^block-id', 'docs/ui/Tabs.md', 'Note.md'],
    ['note.md#Heading', 'docs/ui/Tabs.md', 'Note.md'],
    ['Note#1', 'docs/ui/Tabs.md', 'Note#1.md'],  // a file really named with "#" wins
    ['diagram.svg#icon', 'docs/ui/Tabs.md', 'diagram.svg'],
    ['#Heading', 'docs/ui/Tabs.md', 'docs/ui/Tabs.md'],  // the note it is written in
    ['#Heading', undefined, null],
    ['Missing#Heading', 'Note.md', null],
    ['ui/Workspace', 'docs/ui/Tabs.md', 'docs/ui/Workspace.md'],  // before the name anywhere
    ['ui/workspace.md', 'docs/ui/Tabs.md', 'docs/ui/Workspace.md'],
    ['Workspace', 'docs/ui/Tabs.md', 'docs/ui/Workspace.md'],  // a bare name: the nearest
    ['c/Note', 'x.md', 'Note.md'],
    ['b/note', 'x.md', 'b/note.txt'],
  ])('%j written in %j resolves to %j', (target, from, path) => {
    expect(resolveWikiTarget(target, files, from)).toBe(path);
  });

  it('reads [[Note\\|label]] as the link Note with a label', () => {
    expect(findWikiLinks('| [[Note\\|label]] | [[ a\\b\\|x]] | [[c\\]] |').map((l) => l.target)).toEqual(['Note', 'a\\b', 'c\\']);
  });

  it('creates the note of an unresolved anchored link without the anchor', () => {
    expect(newNotePath('New idea#Heading', 'journal/x.md')).toBe('journal/New idea.md');
    expect(newNotePath('#Heading', 'journal/x.md')).toBe('');
  });

  it('keeps anchors, labels and escaped pipes when a move rewrites the links', async () => {
    const vault = memoryVault({
      'notes/Idea.md': '[[#Own heading]] stays',
      'index.md': '[[Idea#Plan|the plan]] [[notes/Idea#^b1]] | [[Idea\\|in a table]] | [[Idea#1]]',
    });
    await rewriteLinksForMove('notes/Idea.md', 'archive/Thought.md', vault.files, vault.readFile, vault.writeFile);
    expect(vault.disk.get('index.md')).toBe('[[Thought#Plan|the plan]] [[Thought#^b1]] | [[Thought\\|in a table]] | [[Thought#1]]');
    expect(vault.disk.get('notes/Idea.md')).toBe('[[#Own heading]] stays');
  });
});

describe('rewriting links for a move', () => {
  it('writes the bare name where it leads to the moved file, else the shortest folder tail that does', async () => {
    const vault = memoryVault({
      'notes/Idea.md': 'the idea',
      'other/Idea.md': 'same name, elsewhere',
      'index.md': '[[Idea]] [[notes/Idea|see]] [[ idea.md ]] [[other/Idea]]',
      'other/list.md': '[[notes/Idea]] [[Idea]]',
      'page.htm': '[[notes/Idea]]',
      'data.JSON': '{"link": "[[notes/Idea]]"}',
    });
    const rewritten = await rewriteLinksForMove('notes/Idea.md', 'archive/Idea.md', vault.files, vault.readFile, vault.writeFile);
    expect(vault.disk.get('index.md')).toBe('[[Idea]] [[Idea|see]] [[Idea]] [[other/Idea]]');
    // From other/, "Idea" is other/Idea.md: the link to the moved note names its folder; the other stays.
    expect(vault.disk.get('other/list.md')).toBe('[[archive/Idea]] [[Idea]]');
    expect(vault.disk.get('page.htm')).toBe('[[notes/Idea]]');  // .htm is not rewritten
    expect(vault.disk.get('data.JSON')).toBe('{"link": "[[Idea]]"}');
    expect(rewritten.map((r) => r.path)).toEqual(['index.md', 'other/list.md', 'data.JSON']);
  });

  it('rewrites links into a moved folder only where their written form must change', async () => {
    const vault = memoryVault({
      'notes/Idea.md': '',
      'other/Idea.md': '',
      'a.md': '[[notes/Idea]] [[Idea]]',
      'other/b.md': '[[notes/Idea]] [[Idea]]',
    });
    const rewritten = await rewriteLinksForMove('notes', 'archive/notes', vault.files, vault.readFile, vault.writeFile);
    // From the top, "Idea" would now be other/Idea.md, the nearer: both links name the folder.
    expect(vault.disk.get('a.md')).toBe('[[notes/Idea]] [[notes/Idea]]');
    expect(vault.disk.get('other/b.md')).toBe('[[notes/Idea]] [[Idea]]');
    expect(rewritten.map((r) => r.path)).toEqual(['a.md']);
  });

  it('follows a note to the top of the vault and leaves the links to its namesakes', async () => {
    const vault = memoryVault({
      'en/Plugins/Canvas.md': '',
      'de/Plugins/Canvas.md': '',
      'en/Guide/Start.md': '[[Plugins/Canvas]] [[Canvas]] `[[Plugins/Canvas]]`',
      'de/Index.md': '[[Canvas]]',
    });
    // en/'s note goes to the top of the vault: en/'s links follow it (the one in code stays code), de/'s keep de/'s.
    await rewriteLinksForMove('en/Plugins/Canvas.md', 'Plugins/Canvas.md', vault.files, vault.readFile, vault.writeFile);
    expect(vault.disk.get('de/Index.md')).toBe('[[Canvas]]');
    const resolve = wikiResolverFor(['Plugins/Canvas.md', 'de/Plugins/Canvas.md', 'en/Guide/Start.md', 'de/Index.md']);
    const text = vault.disk.get('en/Guide/Start.md')!;
    expect(findWikiLinks(text).map((link) => resolve(link.target, 'en/Guide/Start.md'))).toEqual(['Plugins/Canvas.md', 'Plugins/Canvas.md']);
    expect(text.endsWith('`[[Plugins/Canvas]]`')).toBe(true);
  });

  it('rewrites a link the moved note would otherwise take from the note it meant', async () => {
    const vault = memoryVault({
      'fr/Plugins/Canvas.md': '',
      'nl/Guide/Canvas.md': '',
      'nl/Guide/Start.md': '[[Plugins/Canvas]] and [[Canvas]]',
    });
    await rewriteLinksForMove('nl/Guide/Canvas.md', 'nl/Plugins/Canvas.md', vault.files, vault.readFile, vault.writeFile);
    // "Plugins/Canvas" would now be the nearer nl/Plugins/Canvas.md: the link names fr/ to keep its note.
    expect(vault.disk.get('nl/Guide/Start.md')).toBe('[[fr/Plugins/Canvas]] and [[Canvas]]');
  });

  it('puts back every rewritten file when a later write fails', async () => {
    const vault = memoryVault(
      { 'x.md': 'target', 'a.md': 'to [[x]]', 'b.md': 'to [[x.md]]', 'c.md': 'to [[x|c]]' },
      'c.md',
    );
    await expect(
      rewriteLinksForMove('x.md', 'renamed.md', vault.files, vault.readFile, vault.writeFile),
    ).rejects.toThrow('No space left on device (os error 28)');
    expect(vault.disk.get('a.md')).toBe('to [[x]]');
    expect(vault.disk.get('b.md')).toBe('to [[x.md]]');
    expect(vault.disk.get('c.md')).toBe('to [[x|c]]');
  });
});

describe('links and tags come from prose, never from code', () => {
  // The same table the core's tests read.
  const table = JSON.parse(readFileSync(new URL('../../tests/cases/prose.json', import.meta.url), 'utf8')) as {
    cases: [string, string, string[], string[]][];
  };
  it.each(table.cases)('%s', (_, text, links, tags) => {
    expect(findWikiLinks(text).map((link) => link.target)).toEqual(links);
    expect(findTags(text)).toEqual(tags);
  });

  it('leaves a link in code alone when its note moves', async () => {
    const vault = memoryVault({
      'Idea.md': '',
      'a.md': 'See `[[Idea]]`:\n\n```\n[[Idea]]\n```\n\nand [[Idea]].',
    });
    await rewriteLinksForMove('Idea.md', 'Thought.md', vault.files, vault.readFile, vault.writeFile);
    expect(vault.disk.get('a.md')).toBe('See `[[Idea]]`:\n\n```\n[[Idea]]\n```\n\nand [[Thought]].');
  });
});
