import { useLayoutEffect, useState, type CSSProperties, type RefObject } from 'react';
import { placeMenu } from './menu-placement';

/**
 * The style that keeps the menu in `menu` inside the window, opened at the
 * point `at`; placed before it is first drawn and again when the window's
 * size changes.
 */
export function useMenuPlace(menu: RefObject<HTMLElement | null>, at: { x: number; y: number }, prefer: 'below' | 'above' = 'below'): CSSProperties {
  const [style, setStyle] = useState<CSSProperties>({ left: at.x, top: at.y, visibility: 'hidden' });
  const { x, y } = at;
  useLayoutEffect(() => {
    const element = menu.current;
    if (!element) return;
    const place = () => {
      // Its own size, unbounded: as tall as its entries make it.
      const saved = element.style.maxHeight;
      element.style.maxHeight = 'none';
      const size = { width: element.offsetWidth, height: element.offsetHeight };
      element.style.maxHeight = saved;
      const spot = placeMenu({ x, y }, size, { width: window.innerWidth, height: window.innerHeight }, prefer);
      setStyle({ left: spot.left, top: spot.top, ...(spot.maxHeight === null ? {} : { maxHeight: spot.maxHeight, overflowY: 'auto' }) });
    };
    place();
    window.addEventListener('resize', place);
    return () => window.removeEventListener('resize', place);
  }, [menu, x, y, prefer]);
  return style;
}
