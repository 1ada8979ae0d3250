import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import type { ConfirmRequest } from '../model/questions';
import { useReturnFocus } from './useReturnFocus';

/**
 * How long a question just shown ignores the keys that answer it: keys the
 * user typed for the editor before it appeared, still on their way, must not
 * answer a question the user has not read (the pointer answers at once).
 */
export const QUESTION_SETTLE_MS = 500;

const ANSWERING_KEYS = new Set(['Enter', ' ', 'Escape']);

/**
 * A modal question; clicking the backdrop or pressing Escape cancels. The
 * cancel button has the focus, so Enter or Space on a question just shown
 * never deletes, discards or switches anything; and for a moment after it
 * appears no key answers it at all.
 */
export function ConfirmDialog({
  request,
  onConfirm,
  onCancel,
}: {
  request: ConfirmRequest;
  onConfirm: () => void;
  onCancel: () => void;
}) {
  const cancelRef = useRef<HTMLButtonElement>(null);
  const [settled, setSettled] = useState(false);
  // Keys whose press came before the question settled: their release must not click a button either.
  const held = useRef(new Set<string>());
  useEffect(() => {
    const timer = setTimeout(() => setSettled(true), QUESTION_SETTLE_MS);
    return () => clearTimeout(timer);
  }, []);
  const ignoreUnsettled = (event: KeyboardEvent, press: boolean) => {
    if (!ANSWERING_KEYS.has(event.key)) return;
    if (press ? settled : !held.current.delete(event.key)) return;
    if (press) held.current.add(event.key);
    event.preventDefault();
    event.stopPropagation();
  };
  useReturnFocus();
  useEffect(() => cancelRef.current?.focus(), []);
  return (
    <div
      className="dialog-backdrop"
      onMouseDown={(event) => event.target === event.currentTarget && onCancel()}
      onKeyDownCapture={(event) => ignoreUnsettled(event, true)}
      onKeyUpCapture={(event) => ignoreUnsettled(event, false)}
      onKeyDown={(event) => event.key === 'Escape' && onCancel()}
    >
      <div className="dialog" role="alertdialog" data-settled={settled || undefined} aria-modal="true" aria-labelledby="dialog-title" aria-describedby="dialog-message">
        {request.title && (
          <h2 id="dialog-title" className="dialog-title">
            {request.title}
          </h2>
        )}
        <p id="dialog-message" className="dialog-message">
          {request.message}
        </p>
        <div className="dialog-buttons">
          <button type="button" ref={cancelRef} className="button" onClick={onCancel}>
            {request.cancelLabel ?? 'Cancel'}
          </button>
          <button
            type="button"
            className={request.danger ? 'button button-danger' : 'button button-primary'}
            onClick={onConfirm}
          >
            {request.confirmLabel ?? 'Confirm'}
          </button>
        </div>
      </div>
    </div>
  );
}
