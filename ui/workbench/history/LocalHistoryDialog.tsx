// The local history of a note: its earlier versions newest first, the one
// chosen beside the note's current text, and Restore.
import { RotateCcw, X } from 'lucide-react';
import { useEffect, useState, type KeyboardEvent } from 'react';
import type { HistoryVersion } from '../../core-client/types';
import { originWords, sizeWords, whenWords } from '../../model/history-words';
import { DiffView } from '../../views/DiffView';
import { ModalPanel } from '../../widgets/ModalPanel';
import { useObservable, useServices } from '../services';
import './history.css';

/** Shown while a note's history is open. */
export function LocalHistoryHost() {
  const { history } = useServices();
  const path = useObservable(history).path;
  return path === null ? null : <LocalHistoryDialog key={path} />;
}

function LocalHistoryDialog() {
  const { history } = useServices();
  const state = useObservable(history);
  const { path, versions, selected, comparison, error, restoring } = state;
  // "5 minutes ago" is read once per opening: the list does not tick.
  const [now] = useState(() => Date.now());

  // The newest version is compared first.
  useEffect(() => {
    if (versions && versions.length > 0 && selected === null) void history.select(versions[0].id);
  }, [history, versions, selected]);

  if (path === null) return null;
  const move = (event: KeyboardEvent, list: readonly HistoryVersion[]) => {
    const at = list.findIndex((v) => v.id === selected);
    const next = event.key === 'ArrowDown' ? at + 1 : event.key === 'ArrowUp' ? at - 1 : -2;
    if (next === -2) return;
    event.preventDefault();
    const target = list[Math.max(0, Math.min(list.length - 1, next))];
    if (target && target.id !== selected) void history.select(target.id);
    (event.currentTarget.querySelector(`[data-version="${target?.id}"]`) as HTMLElement | null)?.focus();
  };
  const chosen = versions?.find((v) => v.id === selected) ?? null;

  return (
    <ModalPanel label={`Local history of ${path}`} onEscape={() => history.close()}>
      <header className="history-header">
        <span className="history-title">
          Local history of <span className="mono">{path}</span>
        </span>
        <button type="button" className="icon-button" title="Close (Esc)" aria-label="Close" onClick={() => history.close()}>
          <X size={15} aria-hidden="true" />
        </button>
      </header>
      <div className="history-body">
        {versions === null ? (
          <p className="history-empty muted">Reading the local history…</p>
        ) : versions.length === 0 ? (
          <div className="history-empty">
            {error ? <p className="error-text">{error}</p> : <p className="muted">No earlier versions of this note yet.</p>}
          </div>
        ) : (
          <>
            <div className="history-list" role="listbox" aria-label="Versions" onKeyDown={(event) => move(event, versions)}>
              {versions.map((version) => (
                <button
                  key={version.id}
                  type="button"
                  role="option"
                  aria-selected={version.id === selected}
                  data-version={version.id}
                  className={`history-item${version.id === selected ? ' selected' : ''}`}
                  tabIndex={version.id === selected || (selected === null && version === versions[0]) ? 0 : -1}
                  onClick={() => void history.select(version.id)}
                >
                  <span className="history-origin">{originWords(version.origin)}</span>
                  <span className="history-meta">
                    <time dateTime={new Date(version.time).toISOString()}>{whenWords(version.time, now)}</time> · {sizeWords(version.size)}
                  </span>
                </button>
              ))}
            </div>
            <section className="history-compare" aria-label="Comparison">
              <div className="history-compare-bar">
                <span className="muted small">
                  {chosen ? `${originWords(chosen.origin)} · ${whenWords(chosen.time, now)}` : ''} ← this version · current note →
                </span>
                <button
                  type="button"
                  className="button button-primary"
                  disabled={comparison === null || restoring}
                  onClick={() => void history.restore()}
                >
                  <RotateCcw size={14} aria-hidden="true" /> Restore
                </button>
              </div>
              {error && (
                <p className="history-error error-text" role="alert">
                  {error}
                </p>
              )}
              {comparison ? (
                <DiffView path={path} before={comparison.before} after={comparison.current} className="history-diff" />
              ) : (
                !error && <p className="history-empty muted">Reading this version…</p>
              )}
            </section>
          </>
        )}
      </div>
    </ModalPanel>
  );
}
