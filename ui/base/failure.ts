// Failures carry a kind beside their message: the page decides on the kind
// and shows the message, so rewording a message never changes a decision.

/** The kinds the core names; anything it does not name is "other". */
// "no-trash": a delete to the trash found no trash on the item's drive, and changed nothing.
// "changed-on-disk": a save found the file changed since it was read, and wrote nothing.
// "no-memory": the core ran out of memory; the command did nothing it reports.
export const FAILURE_KINDS = [
  'not-found',
  'exists',
  'escapes',
  'permission',
  'not-regular',
  'too-large',
  'no-trash',
  'changed-on-disk',
  'no-memory',
  'other',
] as const;
export type FailureKind = (typeof FAILURE_KINDS)[number];

/** An Error with the kind of failure it reports. */
export class Failure extends Error {
  constructor(
    message: string,
    readonly kind: FailureKind = 'other',
    /** The errno's name ("ENOENT") when `message` is the system's own text, not the program's words. */
    readonly system: string | null = null,
  ) {
    super(message);
    this.name = 'Failure';
  }
}

export function isFailureKind(value: unknown): value is FailureKind {
  return typeof value === 'string' && (FAILURE_KINDS as readonly string[]).includes(value);
}

/** The kind of any thrown value: its own `kind` when it names one, else "other". */
export function failureKind(error: unknown): FailureKind {
  const kind = error !== null && typeof error === 'object' ? (error as { kind?: unknown }).kind : undefined;
  return isFailureKind(kind) ? kind : 'other';
}

/** The errno name a thrown value carries when its message is the system's own text, else null. */
export function systemCodeOf(error: unknown): string | null {
  const system = error !== null && typeof error === 'object' ? (error as { system?: unknown }).system : undefined;
  return typeof system === 'string' && /^E[A-Z0-9]+$/.test(system) ? system : null;
}

/** What the app says in place of a system text; `details` keeps that text on a "Details:" line. */
interface Words {
  text: string;
  details?: boolean;
}

const GONE: Words = { text: 'This note is no longer on disk. It may have been moved or deleted by another program.' };
const NOT_ALLOWED: Words = { text: 'Quorvane is not allowed to open or change this item. Check its permissions, then try again.' };
const EXISTS: Words = { text: 'A file or folder already exists at that path.' };
const NOT_A_FILE: Words = { text: 'This is not a plain file (a folder, a pipe or a device), so it cannot be opened or saved as a note.' };
const OUTSIDE: Words = { text: 'This path leads outside the vault through a link, so Quorvane does not follow it.' };
const REFUSED: Words = { text: 'The system refused to do this.', details: true };

/**
 * The one table of the app's words for the system's failures, by errno name.
 * Where the words say all a user can act on, the system's text is dropped;
 * where they cannot (a failing disk, an unknown refusal), it stays as details.
 */
const SYSTEM_WORDS: Record<string, Words> = {
  ENOENT: GONE,
  ENOTDIR: GONE,
  EACCES: NOT_ALLOWED,
  EPERM: NOT_ALLOWED,
  EROFS: { text: 'This item is on a disk that is read-only, so it cannot be changed.' },
  EEXIST: EXISTS,
  ENOTEMPTY: EXISTS,
  EISDIR: { text: 'This is a folder, not a file.' },
  ENXIO: NOT_A_FILE,
  ENOSPC: { text: 'The disk is full. Free some space, then try again.' },
  EDQUOT: { text: 'Your share of this disk is used up. Free some space, then try again.' },
  EFBIG: { text: 'The file is too large for its disk.' },
  ENAMETOOLONG: { text: 'The name is too long for this disk.' },
  ELOOP: { text: 'The path goes round a loop of links and leads nowhere.' },
  EMFILE: { text: 'Too many files are open on this computer right now. Close some programs, then try again.', details: true },
  ENFILE: { text: 'Too many files are open on this computer right now. Close some programs, then try again.', details: true },
  ENOMEM: { text: 'There is not enough memory for this. Close some programs, then try again.' },
  EIO: { text: 'The disk could not be read or written. It may be failing, or it was removed.', details: true },
  EBUSY: { text: 'This item is in use by another program. Try again once it is done.' },
  ETXTBSY: { text: 'This item is in use by another program. Try again once it is done.' },
  EAGAIN: { text: 'This item is locked by another program. Try again once it is done.' },
  EXDEV: { text: 'This item cannot be moved to another disk this way.', details: true },
};

/** Words by kind, for a system failure the table does not name. */
const KIND_WORDS: Record<FailureKind, Words> = {
  'not-found': GONE,
  exists: EXISTS,
  escapes: OUTSIDE,
  permission: NOT_ALLOWED,
  'not-regular': NOT_A_FILE,
  'too-large': { text: 'This file is too large.', details: true },
  'no-trash': REFUSED,
  'changed-on-disk': { text: 'This file changed on disk since it was last read, so nothing was written.' },
  'no-memory': { text: 'There is not enough memory for this. Close some programs, then try again.' },
  other: REFUSED,
};

/** The app's words for a system failure of errno `system` and kind `kind`, with its text as details where they help. */
export function wordsForSystemFailure(system: string, kind: FailureKind, systemText: string): string {
  // A link refused on the way out of the vault comes as ELOOP, but says more by its kind.
  const words = kind === 'escapes' ? OUTSIDE : (SYSTEM_WORDS[system] ?? KIND_WORDS[kind]);
  return words.details && systemText ? `${words.text}\nDetails: ${systemText}` : words.text;
}

/**
 * The words of any thrown value, or `fallback` when it has none. The core's
 * own sentences stand as they are; a system's text (marked by the core) is
 * put in the app's words.
 */
export function messageOf(error: unknown, fallback = ''): string {
  const system = systemCodeOf(error);
  const text = plainMessage(error);
  if (system) return wordsForSystemFailure(system, failureKind(error), text);
  return text || fallback;
}

function plainMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  if (error !== null && typeof error === 'object') {
    const message = (error as { message?: unknown }).message;
    if (typeof message === 'string') return message;
  }
  return '';
}
