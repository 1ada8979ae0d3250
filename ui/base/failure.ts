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

/** The words of any thrown value, or `fallback` when it has none. */
export function messageOf(error: unknown, fallback = ''): string {
  if (error instanceof Error) return error.message || fallback;
  if (typeof error === 'string') return error || fallback;
  if (error !== null && typeof error === 'object') {
    const message = (error as { message?: unknown }).message;
    if (typeof message === 'string' && message) return message;
  }
  return fallback;
}
