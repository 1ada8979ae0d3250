import type { ReactNode } from 'react';
import { useTooltip } from './open-menus';

/** A square icon button; its tooltip is also its accessible name, with the shortcut added to the tooltip when given. */
export function IconButton({
  label,
  shortcut,
  onClick,
  accent = false,
  children,
}: {
  label: string;
  shortcut?: string;
  onClick: () => void;
  accent?: boolean;
  children: ReactNode;
}) {
  const tooltip = useTooltip(shortcut ? `${label} (${shortcut})` : label);
  return (
    <button
      type="button"
      className={`icon-button${accent ? ' accent' : ''}`}
      title={tooltip}
      aria-label={label}
      onClick={onClick}
    >
      {children}
    </button>
  );
}
