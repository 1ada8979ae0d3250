import { describe, expect, it } from 'vitest';
import { mentionAt, mentionSuggestions, movedHighlight, withoutMention } from './chat-mentions';

describe('a mention before the caret', () => {
  it.each([
    ['@', { query: '', at: 0 }],
    ['see @pla', { query: 'pla', at: 4 }],
    ['(@pla', { query: 'pla', at: 1 }],
    ['line\n@x', { query: 'x', at: 5 }],
    ['mail me@home', null],
    ['@a b', null],
    ['@@x', null],
    ['a @x@y', null],
    ['', null],
  ])('%j', (text, expected) => {
    expect(mentionAt(text, text.length)).toEqual(expected);
  });

  it('looks only before the caret', () => {
    expect(mentionAt('see @plan and more', 9)).toEqual({ query: 'plan', at: 4 });
    expect(mentionAt('see @plan and more', 12)).toBeNull();
  });

  it('is taken out up to the caret, the caret going where the "@" stood', () => {
    const text = 'ask @pla about it';
    expect(withoutMention(text, 8, mentionAt(text, 8)!)).toEqual({ text: 'ask  about it', caret: 4 });
  });
});

describe('mention suggestions', () => {
  const files = ['plans/zeta.md', 'notes/plan.md', 'archive/old-plan.md', 'x/planet/readme.md', 'plan.png', 'b.md', 'A.md', 'c.md'];

  it('rank the file name start, the path start, the name, then the path, never an image', () => {
    expect(mentionSuggestions('PLAN ', files)).toEqual(['notes/plan.md', 'plans/zeta.md', 'archive/old-plan.md', 'x/planet/readme.md']);
  });

  it('with no query list every text file in the locale order, ten at most', () => {
    const many = Array.from({ length: 14 }, (_, i) => `n${i}.md`);
    expect(mentionSuggestions('', ['b.md', 'A.md', 'c.md', 'pic.jpg'])).toEqual(['A.md', 'b.md', 'c.md']);
    expect(mentionSuggestions('', many)).toHaveLength(10);
  });

  it('wrap the highlight at both ends', () => {
    expect([movedHighlight(2, 3, 1), movedHighlight(0, 3, -1), movedHighlight(0, 0, 1)]).toEqual([0, 2, 0]);
  });
});
