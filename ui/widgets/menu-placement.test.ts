import { describe, expect, it } from 'vitest';
import { MENU_MARGIN as m, placeMenu } from './menu-placement';

const window = { width: 1000, height: 800 };
const menu = { width: 180, height: 200 };

describe('where a menu goes', () => {
  it.each<[string, { x: number; y: number }, 'below' | 'above', { width: number; height: number }, [number, number, number | null]]>([
    ['below and right of the pointer where it fits', { x: 100, y: 100 }, 'below', menu, [100, 100, null]],
    ['flipped up at the bottom edge', { x: 100, y: 790 }, 'below', menu, [100, 590, null]],
    ['flipped left at the right edge', { x: 950, y: 100 }, 'below', menu, [770, 100, null]],
    ['flipped both ways in the bottom-right corner, kept off the edge', { x: 999, y: 799 }, 'below', menu, [1000 - m - 180, 800 - m - 200, null]],
    ['exactly fitting below stays below', { x: 100, y: 800 - m - 200 }, 'below', menu, [100, 596, null]],
    ['above when asked, where it fits', { x: 10, y: 700 }, 'above', menu, [10, 500, null]],
    ['asked above at the top edge: below instead', { x: 10, y: 50 }, 'above', menu, [10, 50, null]],
    ['fitting neither side: on the roomier side, scrolling', { x: 100, y: 500 }, 'below', { width: 180, height: 600 }, [100, m, 500 - m]],
    ['a long list above a button low in the window: scrolling above it, never over it', { x: 10, y: 700 }, 'above', { width: 180, height: 900 }, [10, m, 700 - m]],
    ['fitting neither side, the roomier side wins over the one asked for', { x: 10, y: 300 }, 'above', { width: 180, height: 900 }, [10, 300, 800 - m - 300]],
    ['wider than the room left of the pointer too: kept at the left margin', { x: 150, y: 100 }, 'below', { width: 990, height: 100 }, [m, 100, null]],
    ['taller than the window, opened low: above the pointer, scrolling', { x: 100, y: 700 }, 'below', { width: 180, height: 900 }, [100, m, 700 - m]],
    ['taller than the window, opened high: below the pointer, scrolling', { x: 100, y: 100 }, 'below', { width: 180, height: 900 }, [100, 100, 800 - m - 100]],
  ])('%s', (_name, at, prefer, size, [left, top, maxHeight]) => {
    const place = placeMenu(at, size, window, prefer);
    expect(place).toEqual({ left, top, maxHeight });
    // Whatever the case, all of it lies inside the window.
    const shown = place.maxHeight ?? size.height;
    expect(place.top >= m && place.top + shown <= window.height - m).toBe(true);
  });
});
