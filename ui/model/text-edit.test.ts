import { describe, expect, it } from 'vitest';
import { applyEdits, applyReplacement, minimalReplacement, textEdits } from './text-edit';

describe('minimalReplacement', () => {
  it.each([
    // before, after, expected replacement
    ['abc', 'abc', null],
    ['hello world', 'hello brave world', { start: 6, end: 6, text: 'brave ' }],
    ['one\ntwo\nthree', 'one\nthree', { start: 5, end: 9, text: '' }],
    ['aaa', 'aaaa', { start: 3, end: 3, text: 'a' }],
    ['', 'new', { start: 0, end: 0, text: 'new' }],
    ['gone', '', { start: 0, end: 4, text: '' }],
    ['x\u{1F600}y', 'x\u{1F601}y', { start: 1, end: 3, text: '\u{1F601}' }],
  ])('%j → %j', (before, after, expected) => {
    const r = minimalReplacement(before, after);
    expect(r).toEqual(expected);
    if (r) expect(applyReplacement(before, r)).toBe(after);
  });

  it('round-trips random edits of a long text', () => {
    let seed = 7;
    const random = (n: number) => (seed = (seed * 1103515245 + 12345) % 2 ** 31) % n;
    const alphabet = 'ab \n\u{1F600}é';
    const word = (n: number) => Array.from({ length: n }, () => [...alphabet][random(6)]).join('');
    for (let i = 0; i < 200; i++) {
      const before = word(random(40));
      const cut = random(before.length + 1);
      const after = before.slice(0, cut) + word(random(5)) + before.slice(cut + random(5));
      const r = minimalReplacement(before, after);
      expect(r === null ? before : applyReplacement(before, r)).toBe(after);
    }
  });
});

describe('textEdits', () => {
  const lines = (n: number) => Array.from({ length: n }, (_, i) => `line ${i + 1}`).join('\n');

  it('keeps an unchanged line between two changes out of every replacement', () => {
    const before = lines(10);
    const after = before.replace('line 1\n', 'a new first line\nline 1\n').replace('line 9', 'line 9, changed');
    const edits = textEdits(before, after);
    expect(applyEdits(before, edits)).toBe(after);
    const line5 = before.indexOf('line 5');
    expect(edits.every((e) => e.end <= line5 || e.start >= line5 + 6)).toBe(true);
    expect(edits).toHaveLength(2);
  });

  it.each([
    ['', 'new'],
    ['old', ''],
    ['a\nb\nc', 'a\nb\nc\n'],
    ['a\r\nb\r\n', 'a\r\nB\r\nc\r\n'],
    ['x\ny\nx\ny', 'y\nx\ny\nx'],
  ])('%j → %j', (before, after) => {
    expect(applyEdits(before, textEdits(before, after))).toBe(after);
  });

  it('round-trips random line edits, and falls back to one replacement for a rewrite of everything', () => {
    let seed = 11;
    const random = (n: number) => (seed = (seed * 1103515245 + 12345) % 2 ** 31) % n;
    for (let i = 0; i < 100; i++) {
      const a = Array.from({ length: random(30) }, () => `w${random(6)}`);
      const b = [...a];
      for (let j = random(5); j > 0; j--) b.splice(random(b.length + 1), random(3), ...Array.from({ length: random(3) }, () => `n${random(6)}`));
      const before = a.join('\n');
      const after = b.join('\n');
      expect(applyEdits(before, textEdits(before, after))).toBe(after);
    }
    const before = Array.from({ length: 3000 }, (_, i) => `a${i}`).join('\n');
    const after = Array.from({ length: 3000 }, (_, i) => `b${i}`).join('\n');
    expect(textEdits(before, after)).toHaveLength(1);
    expect(applyEdits(before, textEdits(before, after))).toBe(after);
  });
});
