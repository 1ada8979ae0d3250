import type { ReactNode } from 'react';

/** A square icon button; its tooltip is also its accessible name. */
export function IconButton({
  label,
  onClick,
  accent = false,
  children,
}: {
  label: string;
  onClick: () => void;
  accent?: boolean;
  children: ReactNode;
}) {
  return (
    <button type="button" className={`icon-button${accent ? ' accent' : ''}`} title={label} aria-label={label} onClick={onClick}>
      {children}
    </button>
  );
}
