// Pure helpers for talking to the native side or the development server; no UI imports here.

/**
 * Percent-encodes one query value so that `/`, spaces, `&`, `#`, `+` and non-ASCII letters
 * travel as a single value (letters, digits and - _ . ! ~ * ' ( ) stay as they are).
 */
export function encodeQueryValue(value: string): string {
  return encodeURIComponent(value);
}

export type AnswerBody = Record<string, unknown>;

/**
 * Interprets one development-server answer. A body that is empty, unparsable or not a JSON
 * object counts as `{}`. A non-success status fails with the body's `error` text, else with
 * the status text (which may be empty; callers then show their own fallback).
 */
export function interpretAnswer(status: number, statusText: string, bodyText: string): AnswerBody {
  let body: AnswerBody = {};
  try {
    const parsed: unknown = JSON.parse(bodyText);
    if (parsed !== null && typeof parsed === 'object') body = parsed as AnswerBody;
  } catch {
    // empty or not JSON: treated as an empty body
  }
  if (status < 200 || status > 299) {
    const error = body.error;
    throw new Error(typeof error === 'string' && error !== '' ? error : statusText);
  }
  return body;
}

/**
 * Every failure the client reports is an `Error` whose `message` is the original text,
 * whatever form the host rejected with (a string, an Error, or anything else).
 */
export function toError(reason: unknown): Error {
  if (reason instanceof Error) return reason;
  if (typeof reason === 'string') return new Error(reason);
  if (reason !== null && typeof reason === 'object' && typeof (reason as { message?: unknown }).message === 'string') {
    return new Error((reason as { message: string }).message);
  }
  return new Error(String(reason));
}

/** The kinds of failure the page decides on; every other failure is shown by its text. */
export type FailureKind = 'not-found' | 'other';

/**
 * The kind of a failed command. The core passes the system's error text with
 * its number ("… (os error 2)"), so the number is the reliable part.
 */
export function failureKind(error: unknown): FailureKind {
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return /\(os error 2\)$/.test(message) ? 'not-found' : 'other';
}
