import { useCallback, useSyncExternalStore } from 'react';
import { formatChord, type ShortcutActionId } from '../commands/chords';
import { BrandMark } from '../views/BrandMark';
import { isImagePath, isTextPath } from '../model/file-kinds';
import { ImageView } from '../views/ImageView';
import { NoteView } from '../views/NoteView';
import { OutsideFile } from './OutsideFile';
import { useObservable, useServices } from './services';
import { SettingsPage } from './settings/SettingsPage';

// The actions the empty main column points to, with their current chords.
const HINTS: [ShortcutActionId, string][] = [
  ['quickSwitcher', 'search'],
  ['commandPalette', 'commands'],
  ['toggleAiChat', 'AI'],
  ['toggleVault', 'vault'],
  ['settings', 'settings'],
];

/** What the main column shows, in order of precedence. */
export function MainColumn() {
  const { editor, tree, operations, notices, documents, keymap, history } = useServices();
  const state = useObservable(editor);
  const { allFiles } = useObservable(tree);
  const { bindings } = useObservable(keymap);
  const { activePath, openError, mainView } = state;
  // Wakes only when the active file's text becomes loaded or is dropped, never per keystroke.
  // Its identity outlives a move, and so does its view (the editor's undo and scroll with it).
  const documentId = useSyncExternalStore(
    documents.subscribeAll,
    useCallback(() => (activePath === null ? undefined : documents.idOf(activePath)), [documents, activePath]),
  );
  const loaded = documentId !== undefined;

  if (mainView === 'settings') return <SettingsPage />;
  if (mainView === 'outside') return <OutsideFile />;
  if (!activePath) {
    return (
      <div className="empty-state">
        <div style={{ opacity: 0.9 }}>
          <BrandMark size={48} />
        </div>
        <p>No note open.</p>
        <p className="key-hints">
          {HINTS.map(([id, label], i) => (
            <span key={id}>
              {i > 0 && ' · '}
              <kbd>{formatChord(bindings[id])}</kbd> {label}
            </span>
          ))}
        </p>
      </div>
    );
  }
  if (isImagePath(activePath)) return <ImageView path={activePath} />;
  if (!isTextPath(activePath)) {
    return (
      <div className="centered muted small column">
        <p>This file type opens best in an external app.</p>
        <button type="button" className="button" onClick={() => void operations.revealActive()}>
          Show in Files
        </button>
      </div>
    );
  }
  if (loaded) {
    // A new view for every file (a moved one keeps its own); changes to the same file's text reach the view as edits.
    return (
      <NoteView
        key={documentId}
        path={activePath}
        documents={documents}
        allFiles={allFiles}
        fileViewMode={state.fileViewMode}
        keymap={keymap}
        onFileViewModeChange={(mode) => editor.setFileViewMode(mode)}
        onLiveChange={(path, value) => editor.liveEdit(path, value)}
        onNavigate={(path, anchor) => void editor.openFile(path, false, anchor)}
        reveal={state.reveal?.path === activePath ? state.reveal : null}
        onCreateLink={(path) => void operations.createFile(path)}
        onShowHistory={() => void history.show(activePath)}
        onTypeWhileReading={() =>
          notices.show(`This note is in read mode: press ${formatChord(bindings.togglePreview)} to edit it`)
        }
      />
    );
  }
  if (openError) {
    return (
      <div className="centered column">
        <p className="error-text">{openError}</p>
        <button type="button" className="button" onClick={() => void editor.openFile(activePath, true)}>
          Retry
        </button>
      </div>
    );
  }
  return <div className="centered muted small">Opening…</div>;
}
