import { useRef, type ReactNode } from 'react';
import { useMenuShown } from './open-menus';
import { useMenuPlace } from './useMenuPlace';

/** A menu opened at the point `at` and kept inside the window; tooltips elsewhere wait while it is shown. */
export function PlacedMenu({
  at,
  prefer = 'below',
  className,
  menuRef,
  children,
}: {
  at: { x: number; y: number };
  prefer?: 'below' | 'above';
  className: string;
  /** The menu's element, for those who need it (to close on a press elsewhere, to focus an entry). */
  menuRef?: React.RefObject<HTMLDivElement | null>;
  children: ReactNode;
}) {
  const own = useRef<HTMLDivElement>(null);
  const ref = menuRef ?? own;
  const style = useMenuPlace(ref, at, prefer);
  useMenuShown();
  return (
    <div ref={ref} className={className} role="menu" style={style}>
      {children}
    </div>
  );
}
