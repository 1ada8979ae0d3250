// "Recently deleted": what the local history can put back, newest first,
// with Restore on each; a file whose place is taken asks for another name.
import { File, Folder, RotateCcw, X } from 'lucide-react';
import { useState } from 'react';
import { entryName, type DeletedEntry } from '../../model/deleted-items';
import { parentFolder } from '../../model/file-kinds';
import { whenWords } from '../../model/history-words';
import { ModalPanel } from '../../widgets/ModalPanel';
import { useObservable, useServices } from '../services';
import './history.css';

/** Shown while "Recently deleted" is open. */
export function RecentlyDeletedHost() {
  const { deleted } = useServices();
  const open = useObservable(deleted).open;
  return open ? <RecentlyDeletedDialog /> : null;
}

/** Where an entry was ("in the vault", "in notes/old"), and for a folder how many files it held. */
function where(entry: DeletedEntry): string {
  const place = parentFolder(entry.path);
  const count = entry.kind === 'folder' ? ` · ${entry.files.length} ${entry.files.length === 1 ? 'file' : 'files'}` : '';
  return `${place === '' ? 'in the vault' : `in ${place}`}${count}`;
}

function RecentlyDeletedDialog() {
  const { deleted } = useServices();
  const { entries, error, busy, naming } = useObservable(deleted);
  const [now] = useState(() => Date.now());

  return (
    <ModalPanel label="Recently deleted" className="deleted-panel" onEscape={() => (naming ? deleted.cancelNaming() : deleted.close())}>
      <header className="history-header">
        <span className="history-title">Recently deleted</span>
        <button type="button" className="icon-button" title="Close (Esc)" aria-label="Close" onClick={() => deleted.close()}>
          <X size={15} aria-hidden="true" />
        </button>
      </header>
      {entries === null ? (
        <p className="history-empty muted">Reading the local history…</p>
      ) : entries.length === 0 && !error ? (
        <p className="history-empty muted">Nothing deleted is kept in the local history.</p>
      ) : (
        <ul className="deleted-list" aria-label="Deleted items">
          {entries.map((entry) => (
            <li key={`${entry.time}:${entry.path}`} className="deleted-row" data-path={entry.path}>
              {entry.kind === 'folder' ? <Folder size={15} aria-hidden="true" /> : <File size={15} aria-hidden="true" />}
              <span className="deleted-text">
                <span className="deleted-name">{entryName(entry)}</span>
                <span className="deleted-meta">
                  {where(entry)} · deleted <time dateTime={new Date(entry.time).toISOString()}>{whenWords(entry.time, now)}</time>
                </span>
              </span>
              <button
                type="button"
                className="button"
                disabled={busy || naming !== null}
                aria-label={`Restore ${entryName(entry)}`}
                onClick={() => void deleted.restore(entry)}
              >
                <RotateCcw size={14} aria-hidden="true" /> Restore
              </button>
            </li>
          ))}
        </ul>
      )}
      {error && (
        <p className="deleted-error error-text" role="alert">
          {error}
        </p>
      )}
      {naming && <NameForm key={naming.entry.path} suggested={naming.suggested} taken={entryName(naming.entry)} error={naming.error} busy={busy} />}
    </ModalPanel>
  );
}

/** The other name for a file whose place is taken; its stem is selected, ready to type over. */
function NameForm({ suggested, taken, error, busy }: { suggested: string; taken: string; error: string | null; busy: boolean }) {
  const { deleted } = useServices();
  const [value, setValue] = useState(suggested);
  return (
    <form
      className="deleted-naming"
      onSubmit={(event) => {
        event.preventDefault();
        void deleted.restoreAs(value);
      }}
    >
      <label htmlFor="restore-name" className="small">
        Something is at the place of “{taken}” now. Restore it under another name:
      </label>
      <div className="deleted-naming-row">
        <input
          id="restore-name"
          className="text-field"
          autoFocus
          value={value}
          onFocus={(event) => event.currentTarget.setSelectionRange(0, Math.max(0, suggested.lastIndexOf('.')) || suggested.length)}
          onChange={(event) => setValue(event.target.value)}
        />
        <button type="submit" className="button button-primary" disabled={busy}>
          Restore
        </button>
        <button type="button" className="button" onClick={() => deleted.cancelNaming()}>
          Cancel
        </button>
      </div>
      {error && (
        <p className="error-text small" role="alert">
          {error}
        </p>
      )}
    </form>
  );
}
