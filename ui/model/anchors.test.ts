import { describe, expect, it } from 'vitest';
import { anchorLine } from './anchors';

const NOTE = ['# Title', '', 'Intro text ^intro', '## Getting  Started ##', 'body', '### Inner', 'a block line ^b-2', '#not-a-heading'].join('\n');

describe('the line an anchor points at', () => {
  it.each([
    ['#Title', 1],
    ['#getting started', 4],  // any case, runs of spaces as one, closing hashes dropped
    ['#Getting Started#Inner', 6],  // nested headings: the last one named
    ['#^intro', 3],
    ['#^b-2', 7],
    ['#Missing', null],
    ['#^nowhere', null],
    ['#not-a-heading', null],
  ])('%j is line %j', (anchor, line) => {
    expect(anchorLine(NOTE, anchor)).toBe(line);
  });
});
