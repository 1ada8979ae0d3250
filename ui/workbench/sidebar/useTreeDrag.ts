// Moving tree items with the pointer: a press on a row that travels far
// enough becomes a drag; the folder it would land in lights up, the tree
// scrolls near its edges, and a file let go over the chat is tagged there
// instead of moved.
import { useRef, useState, type Dispatch, type PointerEvent as ReactPointerEvent, type RefObject, type SetStateAction } from 'react';
import type { ChatDropTarget } from '../../ai/model/chat-drop';
import { baseName } from '../../model/file-kinds';
import {
  dropDestination,
  dropHighlight,
  expandMapAfterMove,
  isValidDestination,
  landingFolder,
  type DropTarget,
  type ExpandMap,
  type ItemKind,
} from '../../model/tree-logic';
import { edgeScrollStep } from '../../model/tree-rows';

const DRAG_START_DISTANCE = 12;

export interface TreeDragOptions {
  /** The sidebar: it holds the pointer while dragging, and a drop anywhere in it lands in the tree. */
  rootRef: RefObject<HTMLElement | null>;
  /** The scrolling tree. */
  treeRef: RefObject<HTMLElement | null>;
  /** Where a dragged file may be let go to tag it for the chat; without it, drags only move items. */
  chat?: ChatDropTarget;
  onMove: (from: string, to: string) => void;
  setExpand: Dispatch<SetStateAction<ExpandMap>>;
}

export interface TreeDrag {
  /** The item being dragged. */
  dragged: string | null;
  /** The folder ("" for the root) the dragged item would land in; null where it cannot. */
  highlight: string | null;
  /** The dragged item's name beside the pointer. */
  ghost: { x: number; y: number; name: string } | null;
  rowPointerDown(event: ReactPointerEvent, path: string, kind: ItemKind): void;
  /** Whether the click a drag ends with is to be ignored; answers true once per drag. */
  swallowed(): boolean;
  /** For the sidebar's root element. */
  handlers: {
    onPointerMove(event: ReactPointerEvent): void;
    onPointerUp(event: ReactPointerEvent): void;
    onPointerCancel(event: ReactPointerEvent): void;
  };
}

interface DragCandidate {
  path: string;
  kind: ItemKind;
  name: string;
  x: number;
  y: number;
  started: boolean;
  pointerId: number;
}

/**
 * The drop target under the pointer: a row or a folder's children block, the
 * root anywhere else in the sidebar, and none outside it (a note let go over
 * the editor stays where it is).
 */
function targetAt(x: number, y: number, sidebar: HTMLElement | null): DropTarget | null {
  const under = document.elementFromPoint(x, y);
  if (!under || !sidebar?.contains(under)) return null;
  const element = under.closest<HTMLElement>('[data-drop-path]');
  if (!element) return { kind: 'root' };
  const path = element.dataset.dropPath!;
  return element.dataset.dropKind === 'folder' ? { kind: 'folder', path } : { kind: 'file', path };
}

export function useTreeDrag({ rootRef, treeRef, chat, onMove, setExpand }: TreeDragOptions): TreeDrag {
  const [dragged, setDragged] = useState<string | null>(null);
  const [highlight, setHighlight] = useState<string | null>(null);
  const [ghost, setGhost] = useState<TreeDrag['ghost']>(null);
  const candidate = useRef<DragCandidate | null>(null);
  const swallowClick = useRef(false);
  const pointer = useRef<{ x: number; y: number } | null>(null);
  const edgeScroll = useRef<number | null>(null);

  /** Only files are tagged for the chat. */
  const overChat = (drag: DragCandidate, x: number, y: number) => drag.kind === 'file' && chat !== undefined && chat.dropZoneAt(x, y);

  const stopEdgeScroll = () => {
    if (edgeScroll.current !== null) cancelAnimationFrame(edgeScroll.current);
    edgeScroll.current = null;
  };

  // While an item is dragged near the tree's top or bottom edge, the tree scrolls, so a folder out of view can be reached.
  const edgeScrollFrame = () => {
    edgeScroll.current = null;
    const element = treeRef.current;
    const drag = candidate.current;
    const at = pointer.current;
    if (!element || !drag?.started || !at) return;
    const box = element.getBoundingClientRect();
    const step = at.x >= box.left && at.x <= box.right ? edgeScrollStep(at.y, box.top, box.bottom) : 0;
    if (step === 0) return;
    element.scrollTop += step;
    const target = targetAt(at.x, at.y, rootRef.current);
    setHighlight(target && dropHighlight(drag.path, drag.kind, target));
    edgeScroll.current = requestAnimationFrame(edgeScrollFrame);
  };

  const cleanUp = () => {
    stopEdgeScroll();
    pointer.current = null;
    candidate.current = null;
    setDragged(null);
    setHighlight(null);
    setGhost(null);
    document.body.classList.remove('dragging-item');
    chat?.setDropHover(false);
  };

  const rowPointerDown = (event: ReactPointerEvent, path: string, kind: ItemKind) => {
    if (event.button !== 0 || (event.target as HTMLElement).closest('.row-action')) return;
    candidate.current = { path, kind, name: baseName(path), x: event.clientX, y: event.clientY, started: false, pointerId: event.pointerId };
  };

  const onPointerMove = (event: ReactPointerEvent) => {
    const drag = candidate.current;
    if (!drag || drag.pointerId !== event.pointerId) return;
    if (!drag.started) {
      if (Math.hypot(event.clientX - drag.x, event.clientY - drag.y) < DRAG_START_DISTANCE) return;
      drag.started = true;
      setDragged(drag.path);
      document.body.classList.add('dragging-item');
      window.getSelection()?.removeAllRanges();
      rootRef.current?.setPointerCapture?.(event.pointerId);
    }
    setGhost({ x: event.clientX + 12, y: event.clientY + 8, name: drag.name });
    pointer.current = { x: event.clientX, y: event.clientY };
    if (edgeScroll.current === null) edgeScroll.current = requestAnimationFrame(edgeScrollFrame);
    chat?.setDropHover(overChat(drag, event.clientX, event.clientY));
    const target = targetAt(event.clientX, event.clientY, rootRef.current);
    setHighlight(target && dropHighlight(drag.path, drag.kind, target));
  };

  const onPointerUp = (event: ReactPointerEvent) => {
    const drag = candidate.current;
    if (!drag || drag.pointerId !== event.pointerId) return;
    if (rootRef.current?.hasPointerCapture?.(event.pointerId)) rootRef.current.releasePointerCapture(event.pointerId);
    if (!drag.started) {
      cleanUp();
      return;
    }
    swallowClick.current = true;
    setTimeout(() => (swallowClick.current = false), 0);
    if (event.type === 'pointerup' && overChat(drag, event.clientX, event.clientY)) {
      chat?.tagDroppedFile(drag.path);
    } else if (event.type === 'pointerup') {
      const target = targetAt(event.clientX, event.clientY, rootRef.current);
      const destination = target && dropDestination(drag.path, target);
      if (target && destination && isValidDestination(drag.path, drag.kind, destination)) {
        onMove(drag.path, destination);
        setExpand((map) => expandMapAfterMove(map, drag.path, destination, landingFolder(target)));
      }
    }
    cleanUp();
  };

  const swallowed = () => {
    if (!swallowClick.current) return false;
    swallowClick.current = false;
    return true;
  };

  return {
    dragged,
    highlight,
    ghost,
    rowPointerDown,
    swallowed,
    handlers: { onPointerMove, onPointerUp, onPointerCancel: onPointerUp },
  };
}
