import { X } from 'lucide-react';
import { baseName } from '../views/file-kinds';
import { FileIcon } from '../views/FileIcon';
import { DragRegion } from './DragRegion';

export interface TabBarProps {
  tabs: readonly string[];
  previewPath: string | null;
  /** null while Settings is shown: no tab is active then. */
  activePath: string | null;
  dirty: ReadonlySet<string>;
  /** Files deleted on disk while open: their text is only here now. */
  gone?: ReadonlySet<string>;
  leftPadding?: number;
  onSelect: (path: string, pin: boolean) => void;
  onPinPreview: (path: string) => void;
  onClose: (path: string) => void;
}

/** Pinned tabs, then the preview tab in italics; the rest of the bar drags the window. */
export function TabBar({ tabs, previewPath, activePath, dirty, gone, leftPadding = 0, onSelect, onPinPreview, onClose }: TabBarProps) {
  const shown = previewPath && !tabs.includes(previewPath) ? [...tabs, previewPath] : [...tabs];
  if (shown.length === 0) return null;
  return (
    <div className="tab-bar" style={{ paddingLeft: leftPadding }}>
      <div className="tab-scroller" role="tablist">
        {shown.map((path) => {
          const preview = path === previewPath && !tabs.includes(path);
          const name = baseName(path);
          const deleted = gone?.has(path) ?? false;
          const hint = preview ? `${path} — double-click to keep open` : path;
          return (
            <div
              key={path}
              role="tab"
              aria-selected={path === activePath}
              className={`tab${path === activePath ? ' active' : ''}${preview ? ' preview' : ''}${deleted ? ' gone' : ''}`}
              title={deleted ? `${hint} (deleted on disk)` : hint}
              onClick={() => onSelect(path, !preview)}
              onDoubleClick={() => preview && onPinPreview(path)}
              onMouseDown={(event) => {
                if (event.button === 1) event.preventDefault();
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
                title="Close"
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
