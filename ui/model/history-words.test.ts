import { describe, expect, it } from 'vitest';
import { historySizeSentence, originWords, sizeWords, whenWords } from './history-words';

describe('what replaced a version, in words', () => {
  it.each([
    ['typed', 'Before a save'],
    ['outside', "Before another program's change"],
    ['ai-edit', 'Before an AI edit'],
    ['link-rewrite', 'Before links were rewritten'],
    ['restore', 'Before a restore'],
    ['deleted', 'Deleted'],
    ['something-newer', 'Before a save'],
  ])('%s reads %j', (origin, words) => {
    expect(originWords(origin)).toBe(words);
  });
});

describe('when, in words', () => {
  // 16 Dec 2026, 15:30 local time.
  const now = new Date(2026, 11, 16, 15, 30, 0).getTime();
  const at = (day: number, hour: number, minute: number, second = 0) => new Date(2026, 11, day, hour, minute, second).getTime();
  it.each([
    ['a moment ago', at(16, 15, 29, 40), 'just now'],
    ['a minute ago', at(16, 15, 29), '1 minute ago'],
    ['minutes ago', at(16, 15, 5), '25 minutes ago'],
    ['an hour ago', at(16, 14, 10), '1 hour ago'],
    ['hours ago today', at(16, 0, 1), '15 hours ago'],
    ['yesterday, late', at(15, 23, 59), '15 Dec 2026, 23:59'],
    ['another year', new Date(2025, 0, 3, 7, 5).getTime(), '3 Jan 2025, 07:05'],
    ['a clock a little ahead', now + 20_000, 'just now'],
  ])('%s', (_case, time, words) => {
    expect(whenWords(time, now)).toBe(words);
  });
});

describe('sizes, in words', () => {
  it.each([
    [0, '0 bytes'],
    [1, '1 byte'],
    [999, '999 bytes'],
    [1000, '1.0 kB'],
    [12_345_678, '12.3 MB'],
    [999_960, '1.0 MB'],
    [1_200_000_000, '1.2 GB'],
  ])('%d bytes read %j', (bytes, words) => {
    expect(sizeWords(bytes)).toBe(words);
  });

  it('makes the sentence Settings shows', () => {
    expect(historySizeSentence(12_300_000)).toBe('Local history uses 12.3 MB on this computer.');
  });
});
