import { isTextPath } from '../model/file-kinds';
import { useObservable, useServices } from './services';
import '../views/note-view.css';

/**
 * A file given from outside that lies in no workspace, shown by its path and
 * read-only: nothing here writes it. Its folder becomes a workspace only
 * through the button.
 */
export function OutsideFile() {
  const { outside, workspace } = useServices();
  const { path, text, error } = useObservable(outside);
  if (path === null) return null;
  let body;
  if (error !== null) body = <div className="centered error-text">{error}</div>;
  else if (text !== null) {
    body = (
      <pre className="plain-text" data-testid="outside-text">
        {text}
      </pre>
    );
  } else if (!isTextPath(path)) body = <div className="centered muted small">This file type opens best in an external app.</div>;
  else body = <div className="centered muted small">Opening…</div>;
  return (
    <div className="note-view outside-file" data-testid="outside-file">
      <div className="note-header">
        <span className="note-path" title={path}>
          {path}
        </span>
        <span className="outside-note">Not in a workspace · read-only</span>
        <span className="flex-space" />
        <button type="button" className="button" onClick={() => void workspace.openOutsideFolder()}>
          Open its folder as a workspace
        </button>
        <button type="button" className="button" onClick={() => workspace.closeOutside()}>
          Close
        </button>
      </div>
      <div className="content">{body}</div>
    </div>
  );
}
