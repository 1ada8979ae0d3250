import { useEffect, useLayoutEffect, useRef } from 'react';
import { PlacedMenu } from './PlacedMenu';

export interface MenuEntry {
  label: string;
  /** The entry's shortcut, shown at the right. */
  hint?: string;
  danger?: boolean;
  run: () => void;
}

/** A menu at the pointer, all of it inside the window; any press elsewhere or Escape closes it. */
export function ContextMenu({ x, y, entries, onClose }: { x: number; y: number; entries: MenuEntry[]; onClose: () => void }) {
  const menu = useRef<HTMLDivElement>(null);
  // Whatever had the keyboard gets it back as the menu goes, before anything an entry opens takes it.
  useLayoutEffect(() => {
    const before = document.activeElement;
    return () => {
      if (before instanceof HTMLElement && before.isConnected && before !== document.body) before.focus();
    };
  }, []);
  useEffect(() => {
    const away = (event: MouseEvent) => {
      if (!menu.current?.contains(event.target as Node)) onClose();
    };
    const escape = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.stopPropagation();
      event.preventDefault();
      onClose();
    };
    document.addEventListener('mousedown', away, true);
    window.addEventListener('keydown', escape, true);
    menu.current?.querySelector('button')?.focus();
    return () => {
      document.removeEventListener('mousedown', away, true);
      window.removeEventListener('keydown', escape, true);
    };
  }, [onClose]);
  return (
    <PlacedMenu at={{ x, y }} className="context-menu" menuRef={menu}>
      {entries.map((entry) => (
        <button
          key={entry.label}
          type="button"
          role="menuitem"
          className={entry.danger ? 'menu-item danger' : 'menu-item'}
          aria-keyshortcuts={entry.hint}
          onClick={() => {
            onClose();
            entry.run();
          }}
        >
          {entry.label}
          {entry.hint && (
            <span className="menu-hint" aria-hidden="true">
              {entry.hint}
            </span>
          )}
        </button>
      ))}
    </PlacedMenu>
  );
}
