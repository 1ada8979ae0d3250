// Where a menu goes so that all of it stays inside the window: on the side of
// its anchor it prefers where it fits, on the other side near an edge, and
// where it fits on neither, on the side with more room, scrolling inside.

export interface MenuSize {
  width: number;
  height: number;
}

export interface MenuPlace {
  left: number;
  top: number;
  /** Set when the menu is taller than the window: it scrolls inside this height. */
  maxHeight: number | null;
}

/** Room kept free between a menu and the window's edge. */
export const MENU_MARGIN = 4;

/**
 * The place of a menu of `menu` size opened at the point `at` in a window of
 * `window` size: right of the point, flipped left near the right edge; below
 * it (or above, with `prefer` "above"), flipped to the other side when it does
 * not fit there, and scrolling on the roomier side when it fits on neither.
 */
export function placeMenu(at: { x: number; y: number }, menu: MenuSize, window: MenuSize, prefer: 'below' | 'above' = 'below'): MenuPlace {
  const m = MENU_MARGIN;
  const right = window.width - m;
  const bottom = window.height - m;

  let left = at.x + menu.width <= right ? at.x : at.x - menu.width;
  left = Math.max(m, Math.min(left, right - menu.width));

  const roomBelow = bottom - at.y;
  const roomAbove = at.y - m;
  const first = prefer === 'below' ? roomBelow : roomAbove;
  const second = prefer === 'below' ? roomAbove : roomBelow;
  let side: 'below' | 'above';
  if (menu.height <= first) side = prefer;
  else if (menu.height <= second) side = prefer === 'below' ? 'above' : 'below';
  else {
    // Fits on neither side: the roomier one, scrolling, so the menu never covers where it was opened.
    side = roomBelow >= roomAbove ? 'below' : 'above';
    const room = Math.max(0, Math.max(roomBelow, roomAbove));
    return { left, top: side === 'below' ? at.y : at.y - room, maxHeight: room };
  }
  // A point inside the margin itself (the window's last pixels) still leaves the margin free.
  const top = Math.max(m, Math.min(side === 'below' ? at.y : at.y - menu.height, bottom - menu.height));
  return { left, top, maxHeight: null };
}
