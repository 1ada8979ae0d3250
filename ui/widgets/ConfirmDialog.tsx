import { useEffect, useRef } from 'react';
import type { ConfirmRequest } from '../model/questions';

/**
 * A modal question; clicking the backdrop or pressing Escape cancels. The
 * cancel button has the focus, so Enter or Space on a question just shown
 * never deletes, discards or switches anything.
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
  useEffect(() => {
    // Whatever had the keyboard (the editor, a name field) gets it back once the question is answered,
    // so the next keys are not lost on the page's body.
    const before = document.activeElement;
    cancelRef.current?.focus();
    return () => {
      if (before instanceof HTMLElement && before.isConnected && before !== document.body) before.focus();
    };
  }, []);
  return (
    <div
      className="dialog-backdrop"
      onMouseDown={(event) => event.target === event.currentTarget && onCancel()}
      onKeyDown={(event) => event.key === 'Escape' && onCancel()}
    >
      <div className="dialog" role="alertdialog" aria-modal="true" aria-labelledby="dialog-title" aria-describedby="dialog-message">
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
