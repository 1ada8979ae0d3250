import { useEffect, useRef, type ReactNode } from 'react';
import './modal-panel.css';

/**
 * A large modal panel over the window (a comparison, a list to act on):
 * Escape or a press on the backdrop closes it, and whatever had the keyboard
 * before it opened (the editor, a tree row) gets it back when it goes.
 */
export function ModalPanel({ label, className, onEscape, children }: { label: string; className?: string; onEscape: () => void; children: ReactNode }) {
  const panel = useRef<HTMLDivElement>(null);
  const escape = useRef(onEscape);
  escape.current = onEscape;

  useEffect(() => {
    const before = document.activeElement;
    // The panel takes the keyboard unless something inside it already asked for it.
    if (!panel.current?.contains(document.activeElement)) panel.current?.focus();
    // Ahead of everything else, so an editor inside the panel does not keep the key.
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      escape.current();
    };
    window.addEventListener('keydown', onKey, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      if (before instanceof HTMLElement && before.isConnected && before !== document.body) before.focus();
    };
  }, []);

  return (
    <div className="modal-backdrop" onPointerDown={(event) => event.target === event.currentTarget && escape.current()}>
      <div ref={panel} className={`modal-panel${className ? ` ${className}` : ''}`} role="dialog" aria-modal="true" aria-label={label} tabIndex={-1}>
        {children}
      </div>
    </div>
  );
}
