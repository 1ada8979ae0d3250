import { describe, expect, it } from 'vitest';
import { ListingReader, shareUnchangedInParts } from './tree';
import type { TreeNode } from './types';

const file = (path: string): TreeNode => ({ name: path.split('/').pop()!, path, type: 'file' });
const folder = (path: string, children: TreeNode[]): TreeNode => ({ name: path.split('/').pop()!, path, type: 'folder', children });
const base = () => [folder('a', [file('a/x.md'), folder('a/b', [file('a/b/y.md')])]), file('z.md')];

const share = (old: TreeNode[], next: TreeNode[]) => shareUnchangedInParts(old, next, async () => undefined);

describe('shareUnchangedInParts', () => {
  it.each([
    ['an identical listing', base(), true],
    ['a file added deep down', [folder('a', [file('a/x.md'), folder('a/b', [file('a/b/y.md'), file('a/b/w.md')])]), file('z.md')], false],
    ['a rename', [folder('a', [file('a/x.md'), folder('a/b', [file('a/b/Y.md')])]), file('z.md')], false],
    ['another order', [file('z.md'), folder('a', [file('a/x.md'), folder('a/b', [file('a/b/y.md')])])], false],
    ['an empty folder in place of a file', [folder('a', [file('a/x.md'), folder('a/b', [file('a/b/y.md')])]), folder('z.md', [])], false],
  ])('%s: the old listing itself is %s', async (_name, other, same) => {
    const old = base();
    const shared = await share(old, other);
    expect(shared === old).toBe(same);
    expect(shared).toEqual(other);
  });

  it('answers the old listing itself when nothing changed, and keeps unchanged folders when something did', async () => {
    const old = base();
    expect(await share(old, base())).toBe(old);
    const next = [folder('a', [file('a/x.md'), folder('a/b', [file('a/b/y.md')])]), file('z.md'), file('new.md')];
    const shared = await share(old, next);
    expect(shared).toEqual(next);
    expect(shared[0]).toBe(old[0]);
    const deeper = await share(old, [folder('a', [file('a/x.md'), folder('a/b', [file('a/b/y.md'), file('a/b/w.md')])]), file('z.md')]);
    expect(deeper[0]).not.toBe(old[0]);
    expect(deeper[0].children![0]).toBe(old[0].children![0]);
    expect(deeper[1]).toBe(old[1]);
  });

  it('answers the same whatever the size of its parts, pausing as it goes', async () => {
    const old = base();
    const variants = [
      base(),
      [folder('a', [file('a/x.md'), folder('a/b', [file('a/b/y.md'), file('a/b/w.md')])]), file('z.md')],
      [file('z.md'), folder('a', [file('a/x.md')])],
      [],
    ];
    for (const next of variants) {
      let pauses = 0;
      const parts = await shareUnchangedInParts(old, next, async () => void pauses++, 2);
      const whole = await share(old, next);
      expect(parts).toEqual(whole);
      expect(parts === old).toBe(whole === old);
      if (next.length > 1) expect(pauses).toBeGreaterThan(0);
    }
  });
});

describe('ListingReader', () => {
  it('builds the listing the lines describe, read in parts of any size', () => {
    const lines = 'd0 a\nf1 x.md\nd1 b\nf2 y.md\nd1 empty\nf1 w.md\nf0 z.md\nf0 odd\\\\name\\nline.md\n';
    const expected = [
      folder('a', [file('a/x.md'), folder('a/b', [file('a/b/y.md')]), folder('a/empty', []), file('a/w.md')]),
      file('z.md'),
      file('odd\\name\nline.md'),
    ];
    for (const step of [1, 3, 100]) {
      const reader = new ListingReader(lines);
      let parts = 0;
      while (reader.read(step)) parts++;
      expect(reader.tree()).toEqual(expected);
      expect(parts).toBe(Math.ceil(8 / step) - 1);
    }
    expect(new ListingReader('').tree()).toEqual([]);
    // Sent as several texts, each of whole lines: the same items, whatever the cuts.
    const cut = lines.split(/(?<=\n)/);
    for (const texts of [[cut.slice(0, 2).join(''), cut.slice(2, 5).join(''), cut.slice(5).join('')], cut, [lines, '']]) {
      const reader = new ListingReader(texts);
      while (reader.read(2));
      expect(reader.tree()).toEqual(expected);
    }
  });
});
