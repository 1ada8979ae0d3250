import { useRef } from 'react';

/**
 * A 5-pixel strip between panes. Reports the pointer's x while pressed; the
 * caller turns it into a width. `onResizingChange` drives the window-wide
 * cursor and the shield that keeps frames and the editor from taking the pointer.
 */
export function ResizeHandle({
  title,
  onPosition,
  onResizingChange,
}: {
  title: string;
  onPosition: (clientX: number) => void;
  onResizingChange: (resizing: boolean) => void;
}) {
  const active = useRef<number | null>(null);
  const end = (element: HTMLElement) => {
    if (active.current !== null && element.hasPointerCapture?.(active.current)) element.releasePointerCapture(active.current);
    active.current = null;
    onResizingChange(false);
  };
  return (
    <div
      className="resize-handle"
      role="separator"
      aria-orientation="vertical"
      title={title}
      onPointerDown={(event) => {
        if (event.button !== 0) return;
        event.preventDefault();
        active.current = event.pointerId;
        event.currentTarget.setPointerCapture?.(event.pointerId);
        onResizingChange(true);
        onPosition(event.clientX);
      }}
      onPointerMove={(event) => {
        if (active.current === event.pointerId) onPosition(event.clientX);
      }}
      onPointerUp={(event) => end(event.currentTarget)}
      onPointerCancel={(event) => end(event.currentTarget)}
    />
  );
}
