import { X } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef } from 'react';
import { baseName } from '../model/file-kinds';
import { FileIcon } from '../views/FileIcon';
import { DragRegion } from '../widgets/DragRegion';
import { revealTabScroll, wheelTabScroll, type StripBox } from './tab-strip';
import { useTooltipsShown } from '../widgets/open-menus';

export interface TabBarProps {
  tabs: readonly string[];
  previewPath: string | null;
  /** null while Settings is shown: no tab is active then. */
  activePath: string | null;
  dirty: ReadonlySet<string>;
  /** Files deleted on disk while open: their text is only here now. */
  gone?: ReadonlySet<string>;
  /** Files changed on disk while they had unsaved words: each waits for its answer on its own tab. */
  conflicted?: ReadonlySet<string>;
  leftPadding?: number;
  onSelect: (path: string, pin: boolean) => void;
  onPinPreview: (path: string) => void;
  onClose: (path: string) => void;
  /** A tab's context menu was asked for. */
  onContextMenu?: (event: React.MouseEvent, path: string) => void;
}

/** Pinned tabs, then the preview tab in italics; the rest of the bar drags the window. */
export function TabBar({ tabs, previewPath, activePath, dirty, gone, conflicted, leftPadding = 0, onSelect, onPinPreview, onClose, onContextMenu }: TabBarProps) {
  const shown = previewPath && !tabs.includes(previewPath) ? [...tabs, previewPath] : [...tabs];
  const scroller = useTabStripScrolling(activePath, shown.join('\n'));
  const tips = useTooltipsShown();
  if (shown.length === 0) return null;
  return (
    <div className="tab-bar" style={{ paddingLeft: leftPadding }}>
      <div className="tab-scroller" role="tablist" ref={scroller}>
        {shown.map((path) => {
          const preview = path === previewPath && !tabs.includes(path);
          const name = baseName(path);
          const deleted = gone?.has(path) ?? false;
          const changedOnDisk = conflicted?.has(path) ?? false;
          const hint = preview ? `${path} — double-click to keep open` : path;
          return (
            <div
              key={path}
              role="tab"
              aria-selected={path === activePath}
              className={`tab${path === activePath ? ' active' : ''}${preview ? ' preview' : ''}${deleted ? ' gone' : ''}${changedOnDisk ? ' conflicted' : ''}`}
              title={!tips ? undefined : deleted ? `${hint} (deleted on disk)` : changedOnDisk ? `${hint} (changed on disk: open it to choose which text to keep)` : hint}
              onClick={() => onSelect(path, !preview)}
              onDoubleClick={() => preview && onPinPreview(path)}
              onContextMenu={onContextMenu && ((event) => onContextMenu(event, path))}
              onMouseDown={(event) => {
                // A middle press closes and a right press opens the tab's menu: neither takes the keyboard from the note.
                if (event.button === 1 || event.button === 2) event.preventDefault();
              }}
              onAuxClick={(event) => {
                if (event.button !== 1) return;
                event.preventDefault();
                onClose(path);
              }}
            >
              <FileIcon name={path} size={14} />
              <span className="tab-name">{name}</span>
              {(dirty.has(path) || deleted) && (
                <span className="tab-dirty" aria-label="Unsaved changes">
                  •
                </span>
              )}
              <button
                type="button"
                className="tab-close"
                title={tips ? 'Close' : undefined}
                aria-label={`Close ${name}`}
                onClick={(event) => {
                  event.stopPropagation();
                  onClose(path);
                }}
              >
                <X size={12} aria-hidden="true" />
              </button>
            </div>
          );
        })}
      </div>
      <DragRegion className="tab-bar-drag" />
    </div>
  );
}

const boxOf = (strip: HTMLElement): StripBox => ({
  scrollLeft: strip.scrollLeft,
  viewWidth: strip.clientWidth,
  contentWidth: strip.scrollWidth,
});

/**
 * Keeps the active tab in view when the tabs overflow (on a change of the
 * active tab, of the tabs, or of the strip's width), and lets the mouse
 * wheel scroll the strip sideways. Answers the ref for the strip.
 */
function useTabStripScrolling(activePath: string | null, tabsKey: string) {
  const ref = useRef<HTMLDivElement>(null);
  const active = useRef(activePath);
  active.current = activePath;

  const reveal = () => {
    const strip = ref.current;
    const tab = strip?.querySelector<HTMLElement>('[role="tab"][aria-selected="true"]');
    if (!strip || !tab) return;
    const left = tab.getBoundingClientRect().left - strip.getBoundingClientRect().left + strip.scrollLeft;
    strip.scrollLeft = revealTabScroll(boxOf(strip), left, tab.offsetWidth);
  };

  useLayoutEffect(reveal, [activePath, tabsKey]);

  // The strip comes and goes with its tabs, so the listeners follow it.
  const hasStrip = tabsKey !== '';
  useEffect(() => {
    const strip = ref.current;
    if (!strip) return;
    // Not passive: a wheel the strip takes must not also scroll it natively (touchpads send deltaX).
    const onWheel = (event: WheelEvent) => {
      const next = wheelTabScroll(boxOf(strip), event);
      if (next === null) return;
      event.preventDefault();
      strip.scrollLeft = next;
    };
    strip.addEventListener('wheel', onWheel, { passive: false });
    const resizes = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(() => active.current && reveal());
    resizes?.observe(strip);
    return () => {
      strip.removeEventListener('wheel', onWheel);
      resizes?.disconnect();
    };
  }, [hasStrip]);

  return ref;
}
