import { describe, expect, it } from 'vitest';
import { revealTabScroll, wheelTabScroll, type StripBox } from './tab-strip';

// A 300-pixel strip over 1000 pixels of tabs.
const strip = (scrollLeft: number, viewWidth = 300, contentWidth = 1000): StripBox => ({ scrollLeft, viewWidth, contentWidth });

describe('revealing the active tab', () => {
  it.each<[string, StripBox, number, number, number]>([
    ['a tab already in view stays put', strip(200), 250, 120, 200],
    ['a tab touching both edges of the view stays put', strip(200), 200, 300, 200],
    ['a tab cut at the right edge scrolls just enough', strip(200), 450, 120, 270],
    ['a tab past the right edge', strip(0), 880, 120, 700],
    ['a tab cut at the left edge aligns with it', strip(200), 150, 120, 150],
    ['a tab before the view', strip(600), 0, 120, 0],
    ['a tab wider than the strip shows its start', strip(0), 400, 350, 400],
    ['a wider tab already at the left edge stays', strip(400), 400, 350, 400],
    ['everything fits: no scrolling', strip(0, 300, 250), 130, 120, 0],
    ['a position past the end after tabs closed comes back', strip(900, 300, 600), 100, 120, 100],
  ])('%s', (_, box, left, width, expected) => {
    expect(revealTabScroll(box, left, width)).toBe(expected);
  });
});

describe('the mouse wheel over the strip', () => {
  it.each<[string, StripBox, { deltaX: number; deltaY: number; deltaMode: number }, number | null]>([
    ['a wheel turned down scrolls right', strip(100), { deltaX: 0, deltaY: 53, deltaMode: 0 }, 153],
    ['a wheel turned up scrolls left', strip(100), { deltaX: 0, deltaY: -53, deltaMode: 0 }, 47],
    ['a sideways swipe scrolls by its own delta', strip(100), { deltaX: 30, deltaY: 4, deltaMode: 0 }, 130],
    ['the larger delta wins', strip(100), { deltaX: -5, deltaY: 20, deltaMode: 0 }, 120],
    ['lines count as 40 pixels', strip(100), { deltaX: 0, deltaY: 3, deltaMode: 1 }, 220],
    ['a page is the width of the strip', strip(100), { deltaX: 0, deltaY: 1, deltaMode: 2 }, 400],
    ['stops at the end', strip(650), { deltaX: 0, deltaY: 120, deltaMode: 0 }, 700],
    ['stops at the start', strip(20), { deltaX: 0, deltaY: -120, deltaMode: 0 }, 0],
    ['at the end already: the event is left alone', strip(700), { deltaX: 0, deltaY: 120, deltaMode: 0 }, null],
    ['at the start already', strip(0), { deltaX: 0, deltaY: -120, deltaMode: 0 }, null],
    ['tabs that fit never scroll', strip(0, 300, 280), { deltaX: 0, deltaY: 120, deltaMode: 0 }, null],
    ['no movement at all', strip(100), { deltaX: 0, deltaY: 0, deltaMode: 0 }, null],
  ])('%s', (_, box, wheel, expected) => {
    expect(wheelTabScroll(box, wheel)).toBe(expected);
  });
});
