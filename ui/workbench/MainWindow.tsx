import { LoaderCircle, PanelRight } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { bindActions, openWorkspaceSettings } from '../commands/actions';
import { formatChord } from '../commands/chords';
import { isUnsavedState } from '../model/documents';
import { LinksPanel } from '../views/LinksPanel';
import { QuickSwitcher } from '../views/QuickSwitcher';
import { CommandPalette } from './CommandPalette';
import { ConflictBar } from './ConflictBar';
import { buildPaletteCommands } from './palette';
import { DragRegion } from '../widgets/DragRegion';
import { IconButton } from '../widgets/IconButton';
import { isOverlayTitleBar } from '../store/layout';
import { MainColumn } from './MainColumn';
import { Notice } from '../widgets/Notice';
import { ResizeHandle } from '../widgets/ResizeHandle';
import { useServices, useSessionState, useWorkspaceState } from './services';
import { SessionDialogs } from './SessionDialogs';
import { VaultSidebar } from './sidebar/VaultSidebar';
import { TabBar } from './TabBar';
import { ChatDropBand, ChatPanel } from '../ai/views/ChatPanel';
import { PreviewBanner } from '../ai/views/PreviewBanner';
import { bottomBand, CHAT_DROP_BAND_HEIGHT } from '../ai/model/chat-drop';

/** How many hits the quick switcher asks for. */
const SWITCHER_SEARCH_LIMIT = 25;

/** The window once a workspace exists: vault sidebar, main column, links pane, notices and dialogs. */
export function MainWindow() {
  const { session, client, layout, keymap, actions, chat } = useServices();
  const state = useSessionState();
  const panes = useSyncExternalStore(layout.subscribe, layout.get);
  const { bindings } = useSyncExternalStore(keymap.subscribe, keymap.get);
  const { store, workspace } = useWorkspaceState();
  const commands = useMemo(
    () => buildPaletteCommands({ bindings, workspaces: store.workspaces, activeWorkspaceId: workspace?.id ?? null, context: actions }),
    [bindings, store.workspaces, workspace?.id, actions],
  );

  // Made once: the sidebar draws again only when what it shows changes.
  const sidebarActions = useMemo(
    () => ({
      onToggleCollapsed: layout.toggleVault,
      onSelect: (path: string, pin?: boolean) => void session.openFile(path, pin ?? false),
      onCreateFile: async (path: string) => (await session.createFile(path)).ok,
      onCreateFolder: async (path: string) => (await session.createFolder(path)).ok,
      onDelete: (path: string) => void session.deleteItem(path),
      onMove: (from: string, to: string) => void session.moveItem(from, to),
      onRename: (path: string, name: string) => session.renameItem(path, name),
      onOpenSettings: () => session.setMainView('settings'),
      onSearch: () => session.setOverlay('quickSwitcherOpen', true),
      onRevealPath: (path: string) => void session.revealPath(path),
      onCopyPath: (path: string) => void session.copyPath(path),
      onSwitchWorkspace: (id: string) => session.requestSwitchWorkspace(id),
      onManageWorkspaces: () => openWorkspaceSettings(session),
      onNotice: (text: string) => session.showNotice(text),
    }),
    [session, layout],
  );
  const switcherActions = useMemo(
    () => ({
      search: (query: string) => session.finder.searchVault(query, SWITCHER_SEARCH_LIMIT, 'switcher'),
      onSelect: (path: string) => void session.openFile(path, false),
      onClose: () => session.setOverlay('quickSwitcherOpen', false),
    }),
    [session],
  );
  const navigate = useCallback((path: string, anchor?: string) => void session.openFile(path, false, anchor), [session]);
  useEffect(() => bindActions(keymap, actions), [keymap, actions]);
  const [overlay] = useState(() => isOverlayTitleBar(client.isDesktop(), navigator.userAgent, navigator.platform));

  useEffect(() => {
    void session.start();
    return session.watchVault();
  }, [session]);

  // The bottom band of the main column takes a file dragged from the sidebar for the chat, which opens if it was closed.
  const mainColumn = useRef<HTMLElement>(null);
  useEffect(
    () =>
      chat.addDropZone(() => {
        const box = mainColumn.current?.getBoundingClientRect();
        return box ? bottomBand(box, CHAT_DROP_BAND_HEIGHT) : null;
      }),
    [chat],
  );

  // While anything is unsaved, leaving the page asks first.
  useEffect(() => {
    const guard = (event: BeforeUnloadEvent) => {
      if (!session.documents.hasUnsaved()) return;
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

  const settingsActive = state.mainView === 'settings';
  const hasTabs = state.tabs.length > 0 || state.previewPath !== null;

  return (
    <div className={`main-window${panes.resizing ? ' resizing' : ''}`}>
      <aside className="pane vault-pane" style={{ width: panes.vaultCollapsed ? 40 : panes.vaultWidth }}>
        <VaultSidebar
          tree={state.tree}
          activePath={state.activePath}
          collapsed={panes.vaultCollapsed}
          settingsActive={settingsActive}
          overlayTitleBar={overlay}
          pendingCreate={state.pendingCreate}
          pendingRename={state.pendingRename}
          renameChord={bindings.renameFile}
          chatDrop={chat}
          {...sidebarActions}
        />
      </aside>
      {!panes.vaultCollapsed && (
        <ResizeHandle
          title="Resize vault"
          onPosition={(x) => layout.applyResize('vault', x)}
          onResizingChange={(resizing) => layout.setResizing(resizing)}
        />
      )}
      <main ref={mainColumn} className="main-column" data-main-column="">
        {hasTabs ? (
          <OpenTabs
            tabs={state.tabs}
            previewPath={state.previewPath}
            activePath={settingsActive ? null : state.activePath}
            leftPadding={overlay && panes.vaultCollapsed ? 28 : 0}
          />
        ) : (
          <DragRegion className="top-drag-strip" />
        )}
        <PreviewBanner />
        {!settingsActive && <ConflictBar />}
        <div className="content">
          <MainColumn />
        </div>
        {state.chatOpen ? <ChatPanel /> : <ChatDropBand />}
      </main>
      {!panes.linksCollapsed && (
        <ResizeHandle
          title="Resize links"
          onPosition={(x) => layout.applyResize('links', window.innerWidth - x)}
          onResizingChange={(resizing) => layout.setResizing(resizing)}
        />
      )}
      <aside className="pane links-pane" style={{ width: panes.linksCollapsed ? 40 : panes.linksWidth }}>
        {panes.linksCollapsed ? (
          <div className="links-rail">
            <DragRegion className="rail-drag" />
            <button type="button" className="icon-button" title={`Show links (${formatChord(bindings.toggleLinks)})`} aria-label="Show links" onClick={layout.toggleLinks}>
              <PanelRight size={16} aria-hidden="true" />
            </button>
          </div>
        ) : (
          <div className="links-sidebar">
            <div className="links-header">
              <span className="links-title">Links</span>
              <DragRegion className="flex-space" />
              <IconButton label="Hide links" shortcut={formatChord(bindings.toggleLinks)} onClick={layout.toggleLinks}>
                <PanelRight size={16} aria-hidden="true" />
              </IconButton>
            </div>
            <LinksPanel record={state.linksData} onNavigate={navigate} />
          </div>
        )}
      </aside>
      {panes.resizing && <div className="resize-shield" />}
      {state.quickSwitcherOpen && <QuickSwitcher allFiles={state.allFiles} {...switcherActions} />}
      {state.paletteOpen && <CommandPalette commands={commands} onClose={() => session.setOverlay('paletteOpen', false)} />}
      {state.progress && (
        <div className={`progress-line${state.notice ? ' above-notice' : ''}`} role="status" aria-live="polite">
          <LoaderCircle size={13} className="spin" aria-hidden="true" /> {state.progress}
        </div>
      )}
      {state.notice && <Notice text={state.notice} onDismiss={() => session.dismissNotice()} />}
      <SessionDialogs />
    </div>
  );
}

/**
 * The tab bar with each file's unsaved and deleted marks. It listens to the
 * files' states itself, so a file turning unsaved wakes the tabs, not the window.
 */
function OpenTabs(props: { tabs: readonly string[]; previewPath: string | null; activePath: string | null; leftPadding: number }) {
  const { session } = useServices();
  const states = useSyncExternalStore(session.documents.subscribeAll, session.documents.states);
  const marks = useMemo(() => {
    const dirty = new Set<string>();
    const gone = new Set<string>();
    for (const [path, state] of states) {
      if (state === 'gone') gone.add(path);
      else if (isUnsavedState(state)) dirty.add(path);
    }
    return { dirty, gone };
  }, [states]);
  return (
    <TabBar
      {...props}
      dirty={marks.dirty}
      gone={marks.gone}
      onSelect={(path, pin) => void session.openFile(path, pin)}
      onPinPreview={(path) => void session.openFile(path, true)}
      onClose={(path) => session.requestCloseTab(path)}
    />
  );
}
