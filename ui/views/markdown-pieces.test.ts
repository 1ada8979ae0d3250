import commonmark from 'commonmark-spec';
import { describe, expect, it } from 'vitest';
import { renderMarkdown } from './markdown';
import { firstScreenPieces, markdownChunks } from './markdown-pieces';

const withTabs = (text: string) => text.replace(/→/g, '\t');
const inPieces = (text: string) => markdownChunks(text).map((piece) => renderMarkdown(piece.text)).join('');

describe('a note rendered in pieces', () => {
  it('renders every CommonMark example as the whole does, alone and between headings', () => {
    // Between headings, a cut falls after each example unless the example
    // (an open fence, say) runs on over the heading after it.
    const texts = commonmark.tests.flatMap((example) => {
      const markdown = withTabs(example.markdown);
      return [markdown, `# Before\n${markdown}\n# After\ntext\n`];
    });
    expect(texts.filter((text) => inPieces(text) !== renderMarkdown(text))).toEqual([]);
    expect(texts.filter((text) => markdownChunks(text).length >= 2).length).toBeGreaterThan(commonmark.tests.length * 0.8);
  });

  it.each([
    ['a list, a quote and a table end at a heading', '- a\n  - b\n# H\n> q\n# I\n| a |\n|---|\n| 1 |\n# J\ntext', 4],
    ['front matter holding a heading-like line', '---\n# not cut: a comment\n---\n# A\nx', 2],
    ['a fence holding headings', '```\n# no\n```\n# Yes\n~~~~\n# no\n~~~\n# still no\n~~~~', 2],
    ['a fence indented into a list item, its closer at the margin opening another', '- item\n  ```\n# inside or not\n```\n# inside a fence\n```\n# Yes', 2],
    ['a deeply indented line is no closer', '```\n    ```\n# inside\n```\n# Yes', 2],
    ['a note with reference definitions stays whole', '[a]\n# H\n[a]: /u', 1],
    ['CRLF lines', '# A\r\nx\r\n# B\r\ny', 2],
    ['a heading with no space is text', '#tag\n#no', 1],
  ])('%s', (_, text, count) => {
    const pieces = markdownChunks(text);
    expect(pieces).toHaveLength(count);
    expect(pieces.map((piece) => piece.text).join('\n')).toBe(text);
    expect(pieces.map((piece) => text.split('\n').slice(0, piece.line).length)).toEqual(pieces.map((piece) => piece.line));
    expect(inPieces(text)).toBe(renderMarkdown(text));
  });

  it('takes pieces for the first screenful up to its size, at least one', () => {
    const pieces = [{ text: 'a'.repeat(10), line: 0 }, { text: 'b'.repeat(10), line: 1 }, { text: 'c', line: 2 }];
    expect(firstScreenPieces(pieces, 15)).toBe(2);
    expect(firstScreenPieces(pieces, 5)).toBe(1);
    expect(firstScreenPieces(pieces, 1000)).toBe(3);
  });
});
