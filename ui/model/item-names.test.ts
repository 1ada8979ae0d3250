import { describe, expect, it } from 'vitest';
import { checkTypedName, missingExtensionNote, NAME_MAX_BYTES, renameTarget, type NameCheck } from './item-names';

const ok = (name: string): NameCheck => ({ kind: 'ok', name });
const refused = (message: string | RegExp) => ({ kind: 'refused', message: typeof message === 'string' ? message : expect.stringMatching(message) });
const blank: NameCheck = { kind: 'blank' };

const DOTS = 'A name cannot be “.” or “..”: they stand for this folder and the one above.';
const SLASH_IN_RENAME = 'A name cannot contain “/” or “\\”: renaming keeps the item in its folder; drag it to move it.';
const HIDDEN_DOT = /would be hidden: the vault does not list names that begin with a dot\.$/;
const LINKS = 'A name cannot contain “]” or “|”: wiki links to it would break.';
const CONTROL = 'A name cannot contain line breaks, tabs or other control characters.';

// 255 bytes is the limit: "é" takes two bytes in UTF-8, so 128 of them are one too many.
const longest = 'n'.repeat(NAME_MAX_BYTES - 3) + '.md';
const tooLong = 'n'.repeat(NAME_MAX_BYTES - 2) + '.md';
const tooLongAccented = 'é'.repeat(128);

describe('names typed in the sidebar', () => {
  it.each([
    // typed, as a new item's name, as a renamed item's name
    ['', blank, blank],
    ['   ', blank, blank],
    ['  note.md ', ok('note.md'), ok('note.md')],
    ['sub/new.md', ok('sub/new.md'), refused(SLASH_IN_RENAME)],
    ['\\sub\\new.md/', ok('sub/new.md'), refused(SLASH_IN_RENAME)],
    ['/', refused('A name cannot be made of slashes only.'), refused(SLASH_IN_RENAME)],
    ['\\', refused('A name cannot be made of slashes only.'), refused(SLASH_IN_RENAME)],
    ['a//b', refused('A name cannot contain “//”: every folder on the way needs a name.'), refused(SLASH_IN_RENAME)],
    ['a\0b.md', refused('A name cannot contain the NUL character.'), refused('A name cannot contain the NUL character.')],
    ['two\nlines.md', refused(CONTROL), refused(CONTROL)],
    ['tab\there.md', refused(CONTROL), refused(CONTROL)],
    ['.', refused(DOTS), refused(DOTS)],
    ['..', refused(DOTS), refused(DOTS)],
    ['../x', refused(DOTS), refused(SLASH_IN_RENAME)],
    ['./a', refused(DOTS), refused(SLASH_IN_RENAME)],
    ['.env', refused(HIDDEN_DOT), refused(HIDDEN_DOT)],
    ['notes/.drafts/x.md', refused(HIDDEN_DOT), refused(SLASH_IN_RENAME)],
    ['node_modules', refused(/^“node_modules” would be hidden/), refused(/^“node_modules” would be hidden/)],
    ['deps/node_modules/x.md', refused(/^“node_modules” would be hidden/), refused(SLASH_IN_RENAME)],
    ['node_modules.md', ok('node_modules.md'), ok('node_modules.md')],
    ['a]b.md', refused(LINKS), refused(LINKS)],
    ['a|b.md', refused(LINKS), refused(LINKS)],
    ['[draft] plan.md', refused(LINKS), refused(LINKS)],
    ['[draft (1) #2 ~ é: plan?.md', ok('[draft (1) #2 ~ é: plan?.md'), ok('[draft (1) #2 ~ é: plan?.md')],
    [longest, ok(longest), ok(longest)],
    [tooLong, refused(/^File name too long: “n{24}…” takes 256 bytes, and a name can take at most 255\.$/), refused(/^File name too long/)],
    [tooLongAccented, refused(/^File name too long: .* takes 256 bytes/), refused(/^File name too long/)],
    [`sub/${tooLong}`, refused(/^File name too long/), refused(SLASH_IN_RENAME)],
    // No extension is added: the name is taken as typed (the field explains the extension).
    ['README', ok('README'), ok('README')],
  ])('%j', (typed, asNew, asRenamed) => {
    expect(checkTypedName(typed, 'create')).toEqual(asNew);
    expect(checkTypedName(typed, 'rename')).toEqual(asRenamed);
  });
});

describe('the note on a missing extension', () => {
  it.each([
    ['README', '“README” has no extension. The extension chooses the file\'s kind: add .md for a note.'],
    ['plans/todo ', '“todo” has no extension. The extension chooses the file\'s kind: add .md for a note.'],
    ['notes.d/todo', '“todo” has no extension. The extension chooses the file\'s kind: add .md for a note.'],
    ['todo.md', null],
    ['release 2.0', null],
    ['archive.tar.gz', null],
    ['', null],
    // Enter would create the file "plans": trailing slashes are dropped.
    ['plans/', '“plans” has no extension. The extension chooses the file\'s kind: add .md for a note.'],
  ])('%j: %j', (typed, note) => {
    expect(missingExtensionNote(typed)).toBe(note);
  });
});

it.each([
  ['a.md', 'b.md', 'b.md'],
  ['notes/Idea.md', 'Thought.md', 'notes/Thought.md'],
  ['deep/er/folder', 'renamed', 'deep/er/renamed'],
  ['notes.d/x', 'y', 'notes.d/y'],
])('renaming %j to %j lands at %j, in the same folder', (path, name, target) => {
  expect(renameTarget(path, name)).toBe(target);
});
