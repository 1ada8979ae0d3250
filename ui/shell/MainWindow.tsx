import { useEffect } from 'react';
import { baseName } from '../views/file-kinds';
import { MainColumn } from './MainColumn';
import { Notice } from './Notice';
import { useServices, useSessionState } from './services';
import { SessionDialogs } from './SessionDialogs';

/** The window once a workspace exists: files, tabs, the main column, notices and dialogs. */
export function MainWindow() {
  const { session } = useServices();
  const state = useSessionState();

  useEffect(() => {
    void session.start();
    return session.watchVault();
  }, [session]);

  // While anything is unsaved, leaving the page (closing the window) asks first.
  useEffect(() => {
    const guard = (event: BeforeUnloadEvent) => {
      if (session.get().dirty.size === 0) return;
      event.preventDefault();
      event.returnValue = '';
    };
    window.addEventListener('beforeunload', guard);
    // The desktop host asks here before its window closes.
    const host = window as unknown as { __QUORVANE_ON_CLOSE__?: () => boolean };
    host.__QUORVANE_ON_CLOSE__ = () => session.requestWindowClose();
    return () => {
      window.removeEventListener('beforeunload', guard);
      delete host.__QUORVANE_ON_CLOSE__;
    };
  }, [session]);

  const openTabs = [...state.tabs, ...(state.previewPath ? [state.previewPath] : [])];
  return (
    <div className="main-window">
      <nav className="file-list" aria-label="Vault files">
        {state.allFiles.map((path) => (
          <button
            type="button"
            key={path}
            className={path === state.activePath ? 'file-row active' : 'file-row'}
            title={path}
            onClick={() => void session.openFile(path)}
            onDoubleClick={() => void session.openFile(path, true)}
          >
            {path}
          </button>
        ))}
      </nav>
      <main className="main-column">
        <div className="tab-strip" role="tablist">
          {openTabs.map((path) => (
            <div
              key={path}
              role="tab"
              aria-selected={path === state.activePath && state.mainView === 'editor'}
              className={`tab${path === state.activePath ? ' active' : ''}${path === state.previewPath ? ' preview' : ''}`}
              title={path}
              onClick={() => void session.openFile(path, path !== state.previewPath ? true : false)}
              onDoubleClick={() => path === state.previewPath && void session.openFile(path, true)}
            >
              <span>{baseName(path)}</span>
              {state.dirty.has(path) && <span className="dirty-dot" aria-label="unsaved" />}
              <button
                type="button"
                className="tab-close"
                aria-label={`Close ${baseName(path)}`}
                onClick={(event) => {
                  event.stopPropagation();
                  session.requestCloseTab(path);
                }}
              >
                ×
              </button>
            </div>
          ))}
        </div>
        <div className="content">
          <MainColumn />
        </div>
      </main>
      {state.notice && <Notice text={state.notice} onDismiss={() => session.dismissNotice()} />}
      <SessionDialogs />
    </div>
  );
}
