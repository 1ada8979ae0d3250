// Where the tab strip scrolls: far enough to show the active tab, and by the
// mouse wheel. Plain numbers in CSS pixels, so the tab bar only measures.

export interface StripBox {
  /** Current scroll position of the strip. */
  scrollLeft: number;
  /** Visible width of the strip. */
  viewWidth: number;
  /** Width of all the tabs together. */
  contentWidth: number;
}

const maxScroll = (box: StripBox) => Math.max(0, box.contentWidth - box.viewWidth);
const clamp = (value: number, box: StripBox) => Math.min(maxScroll(box), Math.max(0, value));

/**
 * The scroll position that shows the tab spanning [left, left + width) in
 * content coordinates, moving as little as possible. A tab wider than the
 * strip is shown from its left edge, where its name starts.
 */
export function revealTabScroll(box: StripBox, left: number, width: number): number {
  const right = left + width;
  let next = box.scrollLeft;
  if (left < box.scrollLeft || width > box.viewWidth) next = left;
  else if (right > box.scrollLeft + box.viewWidth) next = right - box.viewWidth;
  return clamp(next, box);
}

/** Pixels per line and per page of a wheel event that counts in lines or pages (DOM deltaMode 1 and 2). */
const LINE_PIXELS = 40;

export interface WheelDelta {
  deltaX: number;
  deltaY: number;
  deltaMode: number;
}

/**
 * The scroll position after a wheel event over the strip: an ordinary
 * wheel turns vertically, and the strip only scrolls sideways, so the
 * larger of the two deltas moves it. Null when the strip does not move
 * (nothing to scroll, or already at that end), so the event is left alone.
 */
export function wheelTabScroll(box: StripBox, wheel: WheelDelta): number | null {
  const raw = Math.abs(wheel.deltaX) > Math.abs(wheel.deltaY) ? wheel.deltaX : wheel.deltaY;
  const unit = wheel.deltaMode === 1 ? LINE_PIXELS : wheel.deltaMode === 2 ? box.viewWidth : 1;
  const next = clamp(box.scrollLeft + raw * unit, box);
  return next === box.scrollLeft ? null : next;
}
