import type { CSSProperties, ReactNode } from 'react';
import { useServices } from '../services/services';

/** Stands in for a title bar: dragging moves the window, a double-click maximises. */
export function DragRegion({ className, style, children }: { className?: string; style?: CSSProperties; children?: ReactNode }) {
  const { client } = useServices();
  return (
    <div
      className={`drag-region${className ? ` ${className}` : ''}`}
      style={style}
      data-drag-region=""
      onMouseDown={(event) => {
        if (event.button === 0 && event.detail === 1 && event.target === event.currentTarget) client.startWindowDrag();
      }}
      onDoubleClick={(event) => {
        if (event.target === event.currentTarget && client.isDesktop()) client.toggleMaximize();
      }}
    >
      {children}
    </div>
  );
}
