// The CommonMark 0.31.2 examples that hold no raw HTML (a note's HTML is shown
// as text on purpose), rendered by the read mode. The few that differ do so
// by design, each named below with why.
import commonmark from 'commonmark-spec';
import { describe, expect, it } from 'vitest';
import { renderMarkdown } from './markdown';

/** The examples write tabs as "→". */
const withTabs = (text: string) => text.replace(/→/g, '\t');

const DIFFER_BY_DESIGN: Record<number, string> = {
  64: '"#hashtag" is a tag',
  96: 'lines between "---" lines at the very top are front matter',
  98: 'lines between "---" lines at the very top are front matter',
  218: 'an empty block quote is written without a line break inside (the same element)',
  239: 'an empty block quote is written without a line break inside (the same element)',
  240: 'an empty block quote is written without a line break inside (the same element)',
  548: '[[…]] is a wiki link',
  559: '[[…]] is a wiki link',
  590: '![[…]] is an embed',
  608: 'a bare web address is a link (GitHub autolinks)',
  611: 'a bare web address is a link (GitHub autolinks)',
  612: 'a bare mail address is a link (GitHub autolinks)',
};

describe('the CommonMark examples without raw HTML', () => {
  const examples = commonmark.tests.filter((example) => !/<[A-Za-z/!?]/.test(example.markdown));
  const outcomes = examples.map((example) => ({
    number: example.number,
    same: renderMarkdown(withTabs(example.markdown)) === withTabs(example.html),
  }));

  it('render as their expected HTML, but for the differences by design', () => {
    const differing = outcomes.filter((outcome) => !outcome.same).map((outcome) => outcome.number);
    expect(differing).toEqual(Object.keys(DIFFER_BY_DESIGN).map(Number));
    const share = (examples.length - differing.length) / examples.length;
    console.log(`CommonMark examples without raw HTML rendered as given: ${examples.length - differing.length} of ${examples.length} (${(share * 100).toFixed(1)}%)`);
    expect(share).toBeGreaterThanOrEqual(0.97);
  });
});
