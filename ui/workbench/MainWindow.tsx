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
import { useObservable, useServices, useSlice, useWorkspaceState } from './services';
import { QuestionHost } from './QuestionHost';
import { LocalHistoryHost } from './history/LocalHistoryDialog';
import { RecentlyDeletedHost } from './history/RecentlyDeletedDialog';
import { ContextMenu, type MenuEntry } from '../widgets/ContextMenu';
import { isTextPath } from '../model/file-kinds';
import { VaultSidebar } from './sidebar/VaultSidebar';
import { TabBar } from './TabBar';
import { ChatDropBand, ChatPanel } from '../ai/views/ChatPanel';
import { PreviewBanner } from '../ai/views/PreviewBanner';
import { bottomBand, CHAT_DROP_BAND_HEIGHT } from '../ai/model/chat-drop';
import { switcherTieOrder } from '../model/switcher-order';

/** How many hits the quick switcher asks for. */
const SWITCHER_SEARCH_LIMIT = 25;

/**
 * The window once a workspace exists: vault sidebar, main column, links pane,
 * notices and dialogs. Each part subscribes to the service (and the slice of
 * it) it shows, so a progress tick draws the progress line only and a tab
 * change leaves the sidebar alone.
 */
export function MainWindow() {
  const { workspace, watch, client, layout, keymap, actions, chat, documents } = useServices();
  const panes = useObservable(layout);
  const [overlay] = useState(() => isOverlayTitleBar(client.isDesktop(), navigator.userAgent, navigator.platform));
  useEffect(() => bindActions(keymap, actions), [keymap, actions]);

  useEffect(() => {
    void workspace.start();
    return watch.watch();
  }, [workspace, watch]);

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
      if (!documents.hasUnsaved()) return;
      event.preventDefault();
      event.returnValue = '';
    };
    window.addEventListener('beforeunload', guard);
    // The desktop host asks here before its window closes.
    const host = window as unknown as { __QUORVANE_ON_CLOSE__?: () => boolean };
    host.__QUORVANE_ON_CLOSE__ = () => workspace.requestWindowClose();
    return () => {
      window.removeEventListener('beforeunload', guard);
      delete host.__QUORVANE_ON_CLOSE__;
    };
  }, [documents, workspace]);

  return (
    <div className={`main-window${panes.resizing ? ' resizing' : ''}`}>
      <aside className="pane vault-pane" style={{ width: panes.vaultCollapsed ? 40 : panes.vaultWidth }}>
        <SidebarPane collapsed={panes.vaultCollapsed} overlayTitleBar={overlay} />
      </aside>
      {!panes.vaultCollapsed && (
        <ResizeHandle
          title="Resize vault"
          onPosition={(x) => layout.applyResize('vault', x)}
          onResizingChange={(resizing) => layout.setResizing(resizing)}
        />
      )}
      <main ref={mainColumn} className="main-column" data-main-column="">
        <TabsOrDragStrip leftPadding={overlay && panes.vaultCollapsed ? 28 : 0} />
        <PreviewBanner />
        <ConflictBarInEditor />
        <div className="content">
          <MainColumn />
        </div>
        <ChatOrDropBand />
      </main>
      {!panes.linksCollapsed && (
        <ResizeHandle
          title="Resize links"
          onPosition={(x) => layout.applyResize('links', window.innerWidth - x)}
          onResizingChange={(resizing) => layout.setResizing(resizing)}
        />
      )}
      <aside className="pane links-pane" style={{ width: panes.linksCollapsed ? 40 : panes.linksWidth }}>
        <LinksPane collapsed={panes.linksCollapsed} />
      </aside>
      {panes.resizing && <div className="resize-shield" />}
      <SwitcherAndPalette />
      <ProgressAndNotice />
      <LocalHistoryHost />
      <RecentlyDeletedHost />
      <QuestionHost />
    </div>
  );
}

/** The vault sidebar with the tree, the file shown and the requests to create or rename inline. */
function SidebarPane({ collapsed, overlayTitleBar }: { collapsed: boolean; overlayTitleBar: boolean }) {
  const { editor, tree, operations, overlays, workspace, notices, layout, keymap, chat, deleted, preferences } = useServices();
  const { tree: nodes } = useObservable(tree);
  const revealActive = useSlice(preferences, (s) => s.revealOpenNote);
  const activePath = useSlice(editor, (s) => s.activePath);
  const settingsActive = useSlice(editor, (s) => s.mainView === 'settings');
  const { pendingCreate, pendingRename } = useObservable(operations);
  const renameChord = useSlice(keymap, (s) => s.bindings.renameFile);
  // Made once: the sidebar draws again only when what it shows changes.
  const sidebarActions = useMemo(
    () => ({
      onToggleCollapsed: layout.toggleVault,
      onSelect: (path: string, pin?: boolean) => void editor.openFile(path, pin ?? false),
      onCreateFile: async (path: string) => (await operations.createFile(path)).ok,
      onCreateFolder: async (path: string) => (await operations.createFolder(path)).ok,
      onDelete: (path: string, kind: 'file' | 'folder') => void operations.requestDelete(path, kind),
      onShowDeleted: () => void deleted.show(),
      onMove: (from: string, to: string) => void operations.moveItem(from, to),
      onRename: (path: string, name: string) => operations.renameItem(path, name),
      onOpenSettings: () => editor.setMainView('settings'),
      onSearch: () => overlays.setOverlay('quickSwitcherOpen', true),
      onRevealPath: (path: string) => void operations.revealPath(path),
      onCopyPath: (path: string) => void operations.copyPath(path),
      onSwitchWorkspace: (id: string) => workspace.requestSwitchWorkspace(id),
      onManageWorkspaces: () => openWorkspaceSettings(editor),
      onNotice: (text: string) => notices.show(text),
    }),
    [editor, operations, overlays, workspace, notices, layout, deleted],
  );
  return (
    <VaultSidebar
      tree={nodes}
      activePath={activePath}
      collapsed={collapsed}
      settingsActive={settingsActive}
      overlayTitleBar={overlayTitleBar}
      pendingCreate={pendingCreate}
      pendingRename={pendingRename}
      renameChord={renameChord}
      revealActive={revealActive}
      chatDrop={chat}
      {...sidebarActions}
    />
  );
}

function TabsOrDragStrip({ leftPadding }: { leftPadding: number }) {
  const { editor } = useServices();
  const { tabs, previewPath, activePath, mainView } = useObservable(editor);
  if (tabs.length === 0 && previewPath === null) return <DragRegion className="top-drag-strip" />;
  return <OpenTabs tabs={tabs} previewPath={previewPath} activePath={mainView === 'editor' ? activePath : null} leftPadding={leftPadding} />;
}

function ConflictBarInEditor() {
  const { editor } = useServices();
  const settingsActive = useSlice(editor, (s) => s.mainView === 'settings');
  return settingsActive ? null : <ConflictBar />;
}

function ChatOrDropBand() {
  const { overlays } = useServices();
  const chatOpen = useSlice(overlays, (s) => s.chatOpen);
  return chatOpen ? <ChatPanel /> : <ChatDropBand />;
}

function LinksPane({ collapsed }: { collapsed: boolean }) {
  const { editor, links, layout, keymap } = useServices();
  const toggleLinks = useSlice(keymap, (s) => s.bindings.toggleLinks);
  const { linksData } = useObservable(links);
  const navigate = useCallback((path: string, anchor?: string) => void editor.openFile(path, false, anchor), [editor]);
  if (collapsed) {
    return (
      <div className="links-rail">
        <DragRegion className="rail-drag" />
        <button type="button" className="icon-button" title={`Show links (${formatChord(toggleLinks)})`} aria-label="Show links" onClick={layout.toggleLinks}>
          <PanelRight size={16} aria-hidden="true" />
        </button>
      </div>
    );
  }
  return (
    <div className="links-sidebar">
      <div className="links-header">
        <span className="links-title">Links</span>
        <DragRegion className="flex-space" />
        <IconButton label="Hide links" shortcut={formatChord(toggleLinks)} onClick={layout.toggleLinks}>
          <PanelRight size={16} aria-hidden="true" />
        </IconButton>
      </div>
      <LinksPanel record={linksData} onNavigate={navigate} />
    </div>
  );
}

/** The quick switcher and the command palette, each while open. */
function SwitcherAndPalette() {
  const { overlays } = useServices();
  const { quickSwitcherOpen, paletteOpen } = useObservable(overlays);
  return (
    <>
      {quickSwitcherOpen && <OpenSwitcher />}
      {paletteOpen && <OpenPalette />}
    </>
  );
}

function OpenSwitcher() {
  const { overlays, tree, editor, finder, recent } = useServices();
  const { allFiles } = useObservable(tree);
  return (
    <QuickSwitcher
      allFiles={allFiles}
      search={(query) =>
        finder.searchVault(query, SWITCHER_SEARCH_LIMIT, 'switcher', switcherTieOrder(query, { recent: recent.list(), activePath: editor.get().activePath }))
      }
      onSelect={(path) => void editor.openFile(path, false)}
      onClose={() => overlays.setOverlay('quickSwitcherOpen', false)}
    />
  );
}

function OpenPalette() {
  const { overlays, keymap, actions } = useServices();
  const { bindings } = useObservable(keymap);
  const { store, workspace } = useWorkspaceState();
  const commands = useMemo(
    () => buildPaletteCommands({ bindings, workspaces: store.workspaces, activeWorkspaceId: workspace?.id ?? null, context: actions }),
    [bindings, store.workspaces, workspace?.id, actions],
  );
  return <CommandPalette commands={commands} onClose={() => overlays.setOverlay('paletteOpen', false)} />;
}

function ProgressAndNotice() {
  const { progress: progressLine, notices } = useServices();
  const { progress } = useObservable(progressLine);
  const { notice } = useObservable(notices);
  return (
    <>
      {progress && (
        <div className={`progress-line${notice ? ' above-notice' : ''}`} role="status" aria-live="polite">
          <LoaderCircle size={13} className="spin" aria-hidden="true" /> {progress}
        </div>
      )}
      {notice && <Notice text={notice} onDismiss={() => notices.dismiss()} />}
    </>
  );
}

/**
 * The tab bar with each file's unsaved and deleted marks. It listens to the
 * files' states itself, so a file turning unsaved wakes the tabs, not the window.
 */
function OpenTabs(props: { tabs: readonly string[]; previewPath: string | null; activePath: string | null; leftPadding: number }) {
  const { editor, documents, history } = useServices();
  const [menu, setMenu] = useState<{ x: number; y: number; path: string } | null>(null);
  const closeMenu = useCallback(() => setMenu(null), []);
  const states = useSyncExternalStore(documents.subscribeAll, documents.states);
  const marks = useMemo(() => {
    const dirty = new Set<string>();
    const gone = new Set<string>();
    const conflicted = new Set<string>();
    for (const [path, state] of states) {
      if (state === 'conflict') conflicted.add(path);
      if (state === 'gone') gone.add(path);
      else if (isUnsavedState(state)) dirty.add(path);
    }
    return { dirty, gone, conflicted };
  }, [states]);
  const menuEntries = (path: string): MenuEntry[] => [
    ...(isTextPath(path)
      ? [
          {
            label: 'Local history',
            run: () => {
              // The history compares with the note's text, so the note is shown (and read) first.
              void editor.openFile(path, true);
              void history.show(path);
            },
          },
        ]
      : []),
    { label: 'Close', run: () => editor.requestCloseTab(path) },
  ];
  return (
    <>
      <TabBar
        {...props}
        dirty={marks.dirty}
        gone={marks.gone}
        conflicted={marks.conflicted}
        onSelect={(path, pin) => void editor.openFile(path, pin)}
        onPinPreview={(path) => void editor.openFile(path, true)}
        onClose={(path) => editor.requestCloseTab(path)}
        onContextMenu={(event, path) => {
          event.preventDefault();
          setMenu({ x: event.clientX, y: event.clientY, path });
        }}
      />
      {menu && <ContextMenu x={menu.x} y={menu.y} entries={menuEntries(menu.path)} onClose={closeMenu} />}
    </>
  );
}
