// Where an excerpt around a match begins and ends, in UTF-16 code units as
// the page counts them: it begins at a word rather than in the middle of
// one, and never cuts an emoji (or any character outside the BMP) in half.
// The core computes the same places (`vault/snippet_bounds.cpp`).

const WORD = /^[\p{L}\p{M}\p{N}]/u;
const SPACE = /^\s/;

const isHigh = (unit: number) => unit >= 0xd800 && unit <= 0xdbff;
const isLow = (unit: number) => unit >= 0xdc00 && unit <= 0xdfff;

/** True when `at` lies between the two halves of one surrogate pair. */
function splitsPair(text: string, at: number): boolean {
  return at > 0 && at < text.length && isHigh(text.charCodeAt(at - 1)) && isLow(text.charCodeAt(at));
}

/** The character that starts at `at`, or "" at the end. */
function charAt(text: string, at: number): string {
  const point = text.codePointAt(at);
  return point === undefined ? '' : String.fromCodePoint(point);
}

/** The character that ends just before `at`, or "" at the start. */
function charBefore(text: string, at: number): string {
  if (at <= 0) return '';
  return charAt(text, splitsPair(text, at - 1) ? at - 2 : at - 1);
}

const isWord = (char: string) => WORD.test(char);
const isSpace = (char: string) => SPACE.test(char);

/**
 * Where an excerpt of up to `context` units before the match at `at`
 * begins: the first word after a blank, else the first word that starts in
 * that stretch, else the first place outside a word (and outside a
 * surrogate pair), else the match itself. The text's start when it is near.
 * After a blank anything but a blank begins a word, so "(and" or "[[Note"
 * keep their opening mark.
 */
export function snippetStart(text: string, at: number, context: number): number {
  const from = at - context;
  if (from <= 0) return 0;
  const places: number[] = [];
  for (let p = from; p < at; p += 1) if (!splitsPair(text, p)) places.push(p);
  const wordAt = (p: number) => isWord(charAt(text, p));
  return (
    places.find((p) => !isSpace(charAt(text, p)) && isSpace(charBefore(text, p))) ??
    places.find((p) => wordAt(p) && !isWord(charBefore(text, p))) ??
    places.find((p) => !wordAt(p)) ??
    at
  );
}

/** `end`, or one unit less where it would cut a surrogate pair in half. */
export function snippetEnd(text: string, end: number): number {
  return splitsPair(text, end) ? end - 1 : end;
}
