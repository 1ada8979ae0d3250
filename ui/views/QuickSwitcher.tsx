// The quick switcher: one field that finds files by name, content and tag as
// the user types, over a list of the best matches. The searching itself, the
// pause after typing and which answer wins live in the switcher model.
import { useEffect, useId, useRef, useState, useSyncExternalStore, type KeyboardEvent } from 'react';
import { matchParts } from '../model/match-parts';
import { QuickSwitcherModel, type SwitcherSearch } from '../model/quick-switcher';
import { FileIcon } from './FileIcon';
import './quick-switcher.css';
import { useReturnFocus } from '../widgets/useReturnFocus';

export interface QuickSwitcherProps {
  allFiles: readonly string[];
  search: SwitcherSearch;
  onSelect(path: string): void;
  onClose(): void;
  /** Pause after typing before a search; the app's own by default. */
  delayMs?: number;
}

export function QuickSwitcher({ allFiles, search, onSelect, onClose, delayMs }: QuickSwitcherProps) {
  useReturnFocus();
  const [model] = useState(() => new QuickSwitcherModel(search, allFiles, delayMs));
  const { query, rows, found, selected, searching, failure } = useSyncExternalStore(model.subscribe, model.get);
  const listRef = useRef<HTMLDivElement>(null);
  const baseId = useId();
  const optionId = (index: number) => `${baseId}-row-${index}`;

  useEffect(() => model.setFiles(allFiles), [model, allFiles]);
  useEffect(() => () => model.dispose(), [model]);
  useEffect(() => {
    listRef.current?.querySelector(`[id="${optionId(selected)}"]`)?.scrollIntoView?.({ block: 'nearest' });
  });

  const open = () => {
    const path = model.chosen();
    if (path !== null) onSelect(path);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    // preventDefault keeps the caret where it is.
    if (event.key === 'ArrowDown') {
      event.preventDefault();
      model.move(1);
    } else if (event.key === 'ArrowUp') {
      event.preventDefault();
      model.move(-1);
    } else if (event.key === 'Enter') {
      event.preventDefault();
      open();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      onClose();
    }
  };

  return (
    <div className="switcher-backdrop" onMouseDown={(event) => event.target === event.currentTarget && onClose()}>
      <div className="switcher-panel" role="dialog" aria-label="Quick switcher">
        <input
          autoFocus
          className="switcher-input"
          placeholder="Search notes by name, content, or #tag…"
          value={query}
          role="combobox"
          aria-expanded="true"
          aria-controls={`${baseId}-list`}
          aria-activedescendant={rows.length > 0 ? optionId(selected) : undefined}
          spellCheck={false}
          onChange={(event) => model.setQuery(event.target.value)}
          onKeyDown={onKeyDown}
        />
        <div ref={listRef} id={`${baseId}-list`} className="switcher-list" role="listbox" aria-label="Notes">
          {rows.length === 0 && (
            <div className="switcher-empty" role={failure && !searching ? 'alert' : undefined}>
              {searching ? 'Searching…' : (failure ?? 'No matches')}
            </div>
          )}
          {rows.map((hit, index) => (
            <div
              key={hit.path}
              id={optionId(index)}
              role="option"
              aria-selected={index === selected}
              className={`switcher-row${index === selected ? ' selected' : ''}`}
              onMouseMove={() => model.select(index)}
              // The field keeps the focus, and with it the keys.
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => onSelect(hit.path)}
            >
              <FileIcon name={hit.path} size={15} />
              <div className="switcher-row-text">
                <div className="switcher-path">
                  <Marked text={hit.path} query={found} />
                </div>
                {hit.snippet && (
                  <div className="switcher-snippet">
                    <Marked text={hit.snippet} query={found} />
                  </div>
                )}
              </div>
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}

/** The text with the places matching the query drawn in the accent colour. */
function Marked({ text, query }: { text: string; query: string }) {
  return (
    <>
      {matchParts(text, query).map((part, index) =>
        part.match ? (
          <mark key={index} className="switcher-match">
            {part.text}
          </mark>
        ) : (
          part.text
        ),
      )}
    </>
  );
}
