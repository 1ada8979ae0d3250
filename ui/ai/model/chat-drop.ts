// Where a vault file dragged from the sidebar becomes a chat tag. The places
// are boxes measured when asked (the chat's input, the bottom band of the main
// column), registered by the views that draw them, so the drag needs no
// knowledge of the page's layout.

/** The band at the bottom of the main column that takes a dropped file for the chat, open or closed. */
export const CHAT_DROP_BAND_HEIGHT = 140;

export interface DropBox {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** A place that takes dropped files, measured on demand; null while it is not on screen. */
export type ChatDropZone = () => DropBox | null;

/** The bottom `height` pixels of a box (a DOMRect's sides are getters, so they are copied one by one). */
export function bottomBand(box: DropBox, height: number): DropBox {
  return { left: box.left, right: box.right, bottom: box.bottom, top: Math.max(box.top, box.bottom - height) };
}

export const boxHolds = (box: DropBox, x: number, y: number): boolean => x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;

/** What a pointer drag of vault items needs of the chat. */
export interface ChatDropTarget {
  /** Whether a file let go at this point of the window is tagged for the chat. */
  dropZoneAt(x: number, y: number): boolean;
  /** A dragged file is over a drop zone (true) or no longer (false). */
  setDropHover(active: boolean): void;
  /** A file let go over a drop zone. */
  tagDroppedFile(path: string): void;
}
