import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { rankHits, searchNotes, snippetAround } from './note-search';

const vault: Record<string, string> = {
  'Welcome.md': '# Welcome\n\nwelcome to the vault. #ideas here and #ideas again, #project too.',
  'notes/ideas.md': 'A list of things.',
  'notes/plan.txt': 'Nothing about it.',
  'query.sql': 'select * from welcome_table;',
  'pic.png': 'binary',
  'doc.pdf': 'welcome inside a pdf',
  'broken welcome.md': 'unreadable',
};
const files = Object.keys(vault);
const readFile = async (path: string) => {
  if (path === 'broken welcome.md') throw new Error('stream did not contain valid UTF-8');
  return vault[path];
};
const scores = async (query: string) => (await searchNotes(query, files, readFile)).map((hit) => [hit.path, hit.score]);

describe('searchNotes', () => {
  it.each([
    // the path equals, ends with or contains the query (one of them), then content and tags
    ['welcome.md', [['Welcome.md', 100]]],
    ['welcome', [['Welcome.md', 40 + 25], ['query.sql', 25]]],
    ['  WELCOME ', [['Welcome.md', 40 + 25], ['query.sql', 25]]],
    ['md', [['notes/ideas.md', 80], ['Welcome.md', 80]]],
    ['#ideas', [['Welcome.md', 25 + 2 * 30]]],
    // "notes/ideas.md" ends with ".md", so its path only contains "ideas"; the tags' names contain it too
    ['ideas', [['Welcome.md', 25 + 2 * 30], ['notes/ideas.md', 40]]],
    ['proj', [['Welcome.md', 25 + 30]]],
    ['nothing like this', []],
  ])('scores %j', async (query, expected) => {
    expect(await scores(query)).toEqual(expected);
  });

  it('answers the first files as they are for an empty query, images and all', async () => {
    const hits = await searchNotes('   ', files, readFile, 3);
    expect(hits).toEqual(files.slice(0, 3).map((path) => ({ path, snippet: '', score: 0 })));
  });

  it('leaves out files that are not text or cannot be read, whatever their path scores', async () => {
    const paths = (await searchNotes('welcome', files, readFile)).map((hit) => hit.path);
    expect(paths).not.toContain('doc.pdf');
    expect(paths).not.toContain('broken welcome.md');
  });

  it('orders equal scores by path and cuts at the limit', async () => {
    const many = ['b.md', 'a.md', 'c.md'];
    const hits = await searchNotes('.md', many, async () => '', 2);
    expect(hits.map((hit) => hit.path)).toEqual(['a.md', 'b.md']);
  });

  it('reads one file at a time, in list order', async () => {
    const order: string[] = [];
    let reading = 0;
    await searchNotes('x', ['1.md', '2.md', '3.md'], async (path) => {
      if (reading++ !== 0) throw new Error('two reads at once');
      order.push(path);
      await new Promise((r) => setTimeout(r, 1));
      reading--;
      return 'x';
    });
    expect(order).toEqual(['1.md', '2.md', '3.md']);
  });
});

describe('snippetAround', () => {
  // The same table drives the core's snippets, so page and core cut alike.
  const table = JSON.parse(readFileSync(new URL('../../tests/cases/snippets.json', import.meta.url), 'utf8')) as {
    cases: [string, string, string, string][];
  };
  it.each(table.cases)('%s', (_name, content, q, expected) => {
    expect(snippetAround(content, q)).toBe(expected);
  });
});

describe('the final order', () => {
  it('picks what a full sort by score and collation would, for any limit', () => {
    const names = ['b', 'B', 'a', 'A', 'á', 'a\u0301', 'Z', '_x', '10', '9', 'ä', 'z'];
    const hits = names.flatMap((name, i) => [25, 65, 25].map((score, j) => ({ path: `${name}${j}.md`, snippet: '', score: score + (i % 3) })));
    const sorted = [...hits].sort((a, b) => b.score - a.score || a.path.localeCompare(b.path));
    for (const limit of [0, 1, 5, 17, hits.length, hits.length + 3]) expect(rankHits(hits, limit)).toEqual(sorted.slice(0, limit));
  });
});
