// Cutting text at a count of UTF-16 code units without splitting a character
// made of two (an emoji, most of the rarer scripts): half of such a pair is
// no text at all, and the native side cannot carry it.

const isHigh = (unit: number) => unit >= 0xd800 && unit <= 0xdbff;
const isLow = (unit: number) => unit >= 0xdc00 && unit <= 0xdfff;

/**
 * Where to end a cut of `text` that may keep at most `end` units: `end`
 * itself, or one less when that would keep the first half of a pair and
 * drop the second. Never more than `end`, never below 0.
 */
export function safeEnd(text: string, end: number): number {
  const at = Math.max(0, Math.min(end, text.length));
  if (at > 0 && at < text.length && isHigh(text.charCodeAt(at - 1)) && isLow(text.charCodeAt(at))) return at - 1;
  return at;
}

/** The first `end` units of `text` at most, never ending inside a pair. */
export function cutAt(text: string, end: number): string {
  return text.slice(0, safeEnd(text, end));
}
