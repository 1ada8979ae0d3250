// Pure helpers for talking to the native side or the development server; no UI imports here.
import { Failure, failureKind, isFailureKind, systemCodeOf } from '../base/failure';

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
    throw new Failure(typeof error === 'string' && error !== '' ? error : statusText, isFailureKind(body.kind) ? body.kind : 'other');
  }
  return body;
}

/**
 * Every failure the client reports is a `Failure` whose `message` is the
 * original text and whose `kind` is the one the core named beside it (the
 * bridge rejects with `{ message, kind }`, and `system` where the message is
 * the system's own text), whatever form the host used.
 */
export function toError(reason: unknown): Failure {
  if (reason instanceof Failure) return reason;
  const kind = failureKind(reason);
  const system = systemCodeOf(reason);
  if (reason instanceof Error) return new Failure(reason.message, kind, system);
  if (typeof reason === 'string') return new Failure(reason);
  if (reason !== null && typeof reason === 'object' && typeof (reason as { message?: unknown }).message === 'string') {
    return new Failure((reason as { message: string }).message, kind, system);
  }
  return new Failure(String(reason));
}

export { failureKind, type FailureKind } from '../base/failure';

/**
 * A command that did its work but could not keep the local history says so
 * beside its answer: an object answer gains `historyNotKept`, any other is
 * wrapped as `{ value, historyNotKept }`. Answers the usual answer and the note.
 */
export function takeHistoryNote(answer: unknown): { value: unknown; historyNotKept: string | null } {
  if (answer === null || typeof answer !== 'object' || Array.isArray(answer)) return { value: answer, historyNotKept: null };
  const { historyNotKept, ...rest } = answer as Record<string, unknown>;
  if (typeof historyNotKept !== 'string') return { value: answer, historyNotKept: null };
  const keys = Object.keys(rest);
  const value = keys.length === 1 && keys[0] === 'value' ? rest.value : rest;
  return { value, historyNotKept };
}
