import { describe, expect, it } from 'vitest';
import { linksFor } from './links-record';

const vault: Record<string, string> = {
  'Welcome.md': 'Tags #ideas #Ideas #ideas. See [[Plan]], [[plan]] again, [[missing note]] and [[Welcome]].',
  'notes/Plan.md': 'Back to [[welcome]].',
  'notes/other.md': 'Twice: [[Welcome.md]] and [[welcome]].',
  'notes/unrelated.md': 'No links.',
  'broken.md': 'unreadable: [[Welcome]]',
  'pic.png': '[[Welcome]] inside an image',
};
const files = Object.keys(vault);
const readFile = async (path: string) => {
  if (path === 'broken.md') throw new Error('stream did not contain valid UTF-8');
  return vault[path];
};

describe('linksFor', () => {
  it('answers tags once each in order, every outgoing occurrence and the backlinks once each in list order', async () => {
    expect(await linksFor('Welcome.md', files, readFile)).toEqual({
      tags: ['ideas', 'Ideas'],
      outgoing: [
        { label: 'Plan', path: 'notes/Plan.md' },
        { label: 'plan', path: 'notes/Plan.md' },
        { label: 'missing note', path: null },
        { label: 'Welcome', path: 'Welcome.md' },
      ],
      // not the file itself, not an unreadable file, not an image
      backlinks: ['notes/Plan.md', 'notes/other.md'],
    });
  });

  it.each([
    ['a file that is not listed', 'gone.md'],
    ['a file that cannot be read', 'broken.md'],
    ['an image', 'pic.png'],
  ])('has no tags or outgoing links for %s', async (_name, path) => {
    const record = await linksFor(path, files, readFile);
    expect(record.tags).toEqual([]);
    expect(record.outgoing).toEqual([]);
  });
});
