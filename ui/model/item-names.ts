// The rules for a name typed in the vault sidebar: a new item's name, which
// may name folders on the way ("sub/new.md"), or a renamed item's, which is
// one name in the same folder. A refusal carries its reason, worded for the
// message box.
import { joinPath, parentFolder } from './file-kinds';

export type NameMode = 'create' | 'rename';

/** The longest name Linux file systems take, in bytes of UTF-8. */
export const NAME_MAX_BYTES = 255;

export type NameCheck =
  /** Nothing but spaces: the field is given up, no message. */
  | { kind: 'blank' }
  | { kind: 'refused'; message: string }
  /** The name as it is created: trimmed, and for a new item with `/` between its segments. */
  | { kind: 'ok'; name: string };

// Control characters cannot be typed into a file name sensibly and break the listing's lines.
// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0001-\u001f\u007f]/;
// A wiki link's target ends at "]" or "|": a note with either in its name could not be linked to,
// and links rewritten to it on a move would break.
const LINK_BREAKING = /[\]|]/;

const utf8 = new TextEncoder();

function shortened(name: string): string {
  return name.length > 24 ? `${name.slice(0, 24)}…` : name;
}

/** The reason one path segment cannot be a name, or null. */
function segmentProblem(segment: string): string | null {
  if (segment === '.' || segment === '..') return 'A name cannot be “.” or “..”: they stand for this folder and the one above.';
  const bytes = utf8.encode(segment).length;
  if (bytes > NAME_MAX_BYTES) {
    return `File name too long: “${shortened(segment)}” takes ${bytes} bytes, and a name can take at most ${NAME_MAX_BYTES}.`;
  }
  if (LINK_BREAKING.test(segment)) return 'A name cannot contain “]” or “|”: wiki links to it would break.';
  // The listing hides these (dot-files, node_modules): the new item would vanish from the tree at once.
  if (segment.startsWith('.')) return `“${shortened(segment)}” would be hidden: the vault does not list names that begin with a dot.`;
  if (segment === 'node_modules') return '“node_modules” would be hidden: the vault does not list items of that name.';
  return null;
}

export function checkTypedName(typed: string, mode: NameMode): NameCheck {
  const trimmed = typed.trim();
  if (!trimmed) return { kind: 'blank' };
  if (trimmed.includes('\0')) return { kind: 'refused', message: 'A name cannot contain the NUL character.' };
  if (CONTROL.test(trimmed)) return { kind: 'refused', message: 'A name cannot contain line breaks, tabs or other control characters.' };
  if (mode === 'rename' && /[/\\]/.test(trimmed)) {
    return { kind: 'refused', message: 'A name cannot contain “/” or “\\”: renaming keeps the item in its folder; drag it to move it.' };
  }
  // A new item's name may hold folders; a backslash separates them too.
  const cleaned = trimmed.replace(/\\/g, '/').replace(/^\/+|\/+$/g, '');
  if (!cleaned) return { kind: 'refused', message: 'A name cannot be made of slashes only.' };
  const segments = cleaned.split('/');
  if (segments.includes('')) return { kind: 'refused', message: 'A name cannot contain “//”: every folder on the way needs a name.' };
  for (const segment of segments) {
    const problem = segmentProblem(segment);
    if (problem) return { kind: 'refused', message: problem };
  }
  return { kind: 'ok', name: segments.join('/') };
}

/**
 * The explanation shown while a file's name has no extension. Such a name is
 * kept as typed (no extension is added), so the user is told what it means.
 */
export function missingExtensionNote(typed: string): string | null {
  const name = typed.trim().replace(/\\/g, '/').replace(/\/+$/, '');
  const last = name.slice(name.lastIndexOf('/') + 1);
  if (!last || last.lastIndexOf('.') > 0) return null;
  return `“${shortened(last)}” has no extension. The extension chooses the file's kind: add .md for a note.`;
}

/** Where an item lands when only its name changes: the same folder. */
export function renameTarget(path: string, name: string): string {
  return joinPath(parentFolder(path), name);
}
