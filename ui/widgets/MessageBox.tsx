import { useEffect, useRef } from 'react';
import { useReturnFocus } from './useReturnFocus';

/**
 * A small modal with one text and "OK"; a click outside dismisses it too.
 * While shown it has the keyboard, wherever the focus tries to go: Enter
 * closes it, Escape closes it with `onEscape` (what it speaks of gives up
 * too), and no other key reaches the page below.
 */
export function MessageBox({ text, onClose, onEscape = onClose }: { text: string; onClose: () => void; onEscape?: () => void }) {
  useReturnFocus();
  const box = useRef<HTMLDivElement>(null);
  const latest = useRef({ onClose, onEscape });
  latest.current = { onClose, onEscape };
  useEffect(() => {
    const ok = () => box.current?.querySelector<HTMLButtonElement>('button');
    const keys = (event: KeyboardEvent) => {
      event.stopPropagation();
      event.preventDefault();
      if (event.repeat) return;
      if (event.key === 'Enter' || event.key === ' ') latest.current.onClose();
      else if (event.key === 'Escape') latest.current.onEscape();
    };
    // Something below that takes the focus back (a name field after its refusal) gives it up again.
    const focusIn = (event: FocusEvent) => {
      if (!box.current?.contains(event.target as Node)) ok()?.focus();
    };
    window.addEventListener('keydown', keys, true);
    document.addEventListener('focusin', focusIn, true);
    ok()?.focus();
    return () => {
      window.removeEventListener('keydown', keys, true);
      document.removeEventListener('focusin', focusIn, true);
    };
  }, []);
  return (
    <div className="dialog-backdrop" onMouseDown={(event) => event.target === event.currentTarget && onClose()}>
      <div ref={box} className="dialog message-box" role="alertdialog" aria-modal="true" aria-describedby="message-box-text">
        <p id="message-box-text" className="dialog-message">
          {text}
        </p>
        <div className="dialog-buttons">
          <button type="button" className="button button-primary" onClick={onClose}>
            OK
          </button>
        </div>
      </div>
    </div>
  );
}
