import { describe, expect, it } from 'vitest';
import { matchParts } from './match-parts';

/** The parts written with the matches in brackets. */
const marked = (text: string, query: string) => matchParts(text, query).map((p) => (p.match ? `[${p.text}]` : p.text)).join('');

describe('matchParts', () => {
  it.each([
    ['notes/Welcome.md', 'welcome', 'notes/[Welcome].md'],
    ['notes/Welcome.md', '  WELCOME ', 'notes/[Welcome].md'],
    ['a.md and b.md', '.md', 'a[.md] and b[.md]'],
    ['aaaa', 'aa', '[aa][aa]'],
    ['tags #ideas here', '#ideas', 'tags [#ideas] here'],
    ['(a+b)*c', 'a+b)*', '([a+b)*]c'],
    ['nothing here', 'zzz', 'nothing here'],
    ['no query', '   ', 'no query'],
    ['', 'x', ''],
  ])('%j for %j reads %j', (text, query, expected) => {
    expect(marked(text, query)).toBe(expected);
  });

  it('keeps the text whole, even where lower-casing would change its length', () => {
    const text = 'İstanbul notes';
    expect(matchParts(text, 'notes').map((p) => p.text).join('')).toBe(text);
    expect(marked(text, 'notes')).toBe('İstanbul [notes]');
  });
});
