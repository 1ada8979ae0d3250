// "@" mentions in the chat's question field: when one is being typed, which
// vault files it suggests, and the text once a suggestion is taken. Plain
// functions over the text and the caret.
import { baseName, isTextPath } from '../../model/file-kinds';

export const MENTION_SUGGESTIONS_SHOWN = 10;

export interface Mention {
  /** What follows the "@", up to the caret. */
  query: string;
  /** Where the "@" stands in the text. */
  at: number;
}

// An "@" at the start or after white space or "(", then no white space and no second "@" up to the caret.
const MENTION_BEFORE_CARET = /(?:^|[\s(])@([^\s@]*)$/;

/** The mention being typed before the caret, or null (an "@" inside a word, as in an address, is none). */
export function mentionAt(text: string, caret: number): Mention | null {
  const before = text.slice(0, caret);
  const match = MENTION_BEFORE_CARET.exec(before);
  if (!match) return null;
  const query = match[1];
  return { query, at: before.length - query.length - 1 };
}

const collator = new Intl.Collator();

/**
 * The text files a query suggests, best first: the file name starting with it
 * (100), the path (80), the file name containing it (60), the path (40); an
 * empty query suggests every text file. Ties in the locale's path order.
 */
export function mentionSuggestions(query: string, files: readonly string[], limit = MENTION_SUGGESTIONS_SHOWN): string[] {
  const wanted = query.toLowerCase().trim();
  const scored: { path: string; score: number }[] = [];
  for (const path of files) {
    if (!isTextPath(path)) continue;
    const lowerPath = path.toLowerCase();
    const lowerName = baseName(path).toLowerCase();
    const score = !wanted
      ? 1
      : lowerName.startsWith(wanted)
        ? 100
        : lowerPath.startsWith(wanted)
          ? 80
          : lowerName.includes(wanted)
            ? 60
            : lowerPath.includes(wanted)
              ? 40
              : 0;
    if (score > 0) scored.push({ path, score });
  }
  scored.sort((a, b) => b.score - a.score || collator.compare(a.path, b.path));
  return scored.slice(0, limit).map((hit) => hit.path);
}

/** The text with the "@" and the query up to the caret taken out, and the caret where the "@" stood. */
export function withoutMention(text: string, caret: number, mention: Mention): { text: string; caret: number } {
  return { text: text.slice(0, mention.at) + text.slice(caret), caret: mention.at };
}

/** The next highlighted row for an arrow key, wrapping at both ends. */
export function movedHighlight(index: number, count: number, step: 1 | -1): number {
  if (count === 0) return 0;
  return (index + step + count) % count;
}
