import { useReturnFocus } from './useReturnFocus';

/** A small modal with one text and "OK"; a click outside dismisses it too. */
export function MessageBox({ text, onClose }: { text: string; onClose: () => void }) {
  useReturnFocus();
  return (
    <div className="dialog-backdrop" onMouseDown={(event) => event.target === event.currentTarget && onClose()}>
      <div className="dialog message-box" role="alertdialog" aria-modal="true" aria-describedby="message-box-text">
        <p id="message-box-text" className="dialog-message">
          {text}
        </p>
        <div className="dialog-buttons">
          <button type="button" className="button button-primary" autoFocus onClick={onClose}>
            OK
          </button>
        </div>
      </div>
    </div>
  );
}
