import { describe, expect, it } from 'vitest';
import { linkAt, linkDecorations } from './link-decorations';

describe('link decorations', () => {
  it('marks each link with its resolution and the hover text word for word', () => {
    const text = 'a [[Plan]] b [[New idea|label]] c [[ ]]';
    const decorations = linkDecorations(text, ['ideas/Plan.md'], 'journal/today.md');
    expect(decorations.map(({ start, end, resolved, hover }) => ({ start, end, resolved, hover }))).toEqual([
      { start: 2, end: 10, resolved: 'ideas/Plan.md', hover: 'Open **ideas/Plan.md**\n\nCtrl-click to follow' },
      { start: 13, end: 31, resolved: null, hover: 'Create **journal/New idea.md**\n\nCtrl-click to create' },
      { start: 34, end: 39, resolved: null, hover: 'Create ****\n\nCtrl-click to create' },
    ]);
    expect(decorations[2].createPath).toBe('');  // a blank target creates nothing
    expect(linkAt(decorations, 9)?.target).toBe('Plan');
    expect(linkAt(decorations, 10)).toBeNull();
  });
});
