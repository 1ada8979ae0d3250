// Whether the editor marks unusual characters. In code a look-alike or an
// invisible character is a trap worth a box; in prose, typographic quotes,
// dashes and non-breaking spaces are ordinary writing, and boxing every
// "’" only gets in the way.
import type * as Monaco from 'monaco-editor/editor';

/** Languages that are written as prose. */
const PROSE_LANGUAGES: ReadonlySet<string> = new Set(['markdown', 'mdx', 'restructuredtext', 'plaintext']);

/**
 * The editor's unicode marks for a file of `language`: off for prose, the
 * editor's own for code. Both sides are spelled out, so that a file whose
 * language changes (a note renamed to .ts) gets its marks back.
 */
export function unicodeHighlightFor(language: string): Monaco.editor.IUnicodeHighlightOptions {
  const code = !PROSE_LANGUAGES.has(language);
  return { ambiguousCharacters: code, invisibleCharacters: code, nonBasicASCII: code ? 'inUntrustedWorkspace' : false };
}
