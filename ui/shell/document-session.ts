// The document session: which files are open, which is shown, the text of
// every loaded file, which have unsaved edits, and the vault operations that
// keep all of it in step with the disk and the workspace store. Plain
// TypeScript: views read `get()` and call the operations, nothing else.
import { ALREADY_EXISTS, type CoreClient } from '../core-client';
import { flattenTree } from '../core-client/tree';
import type { TreeNode } from '../core-client/types';
import { isMarkdownViewMode, MARKDOWN_VIEW_STORAGE_KEY, readLocal, writeLocal, type MarkdownViewMode } from '../store/local';
import { Observable } from '../store/observable';
import type { WorkspaceService } from '../store/workspace-service';
import { emptySession, type Session } from '../store/workspaces';
import { isExternalPath, isImagePath, rebasePath } from '../views/file-kinds';
import { restoreRewrittenFiles, rewriteLinksForMove } from '../views/wiki-links';

export type MainView = 'editor' | 'settings';

export interface ConfirmRequest {
  title?: string;
  message: string;
  confirmLabel?: string;
  cancelLabel?: string;
  danger?: boolean;
}

export interface SessionState {
  tree: TreeNode[];
  allFiles: string[];
  tabs: string[];
  previewPath: string | null;
  activePath: string | null;
  fileContents: Readonly<Record<string, string>>;
  dirty: ReadonlySet<string>;
  openError: string | null;
  fileViewMode: MarkdownViewMode;
  mainView: MainView;
  remount: number;
  quickSwitcherOpen: boolean;
  paletteOpen: boolean;
  chatOpen: boolean;
  pendingChatTags: string[];
  pendingCreate: { kind: 'file' | 'folder'; parent: string; nonce: number } | null;
  closeRequest: string | null;
  switchRequest: string | null;
  windowCloseRequest: boolean;
  conflict: { path: string; text: string } | null;
  notice: string | null;
}

export type SessionClient = Pick<
  CoreClient,
  | 'isDesktop'
  | 'getVaultPath'
  | 'setVaultPath'
  | 'listTree'
  | 'listFiles'
  | 'readFile'
  | 'writeFile'
  | 'createFile'
  | 'deletePath'
  | 'movePath'
  | 'revealPath'
  | 'absPath'
  | 'onVaultChanged'
  | 'closeWindow'
>;

export interface SessionEnvironment {
  client: SessionClient;
  workspaces: WorkspaceService;
  /** A blocking alert (window.alert in the page). */
  alert(message: string): void;
  copyText(text: string): Promise<void>;
  /** Delay of the session save after the last tab change; 400 ms in the app. */
  sessionSaveDelayMs?: number;
  /** Interval of the disk poll in browser mode; 3000 ms in the app. */
  pollIntervalMs?: number;
}

export const SESSION_SAVE_DELAY_MS = 400;
export const POLL_INTERVAL_MS = 3000;

const messageOf = (error: unknown, fallback: string): string => {
  const text = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return text || fallback;
};

function storedViewMode(): MarkdownViewMode {
  const stored = readLocal(MARKDOWN_VIEW_STORAGE_KEY);
  return isMarkdownViewMode(stored) ? stored : 'read';
}

export function initialSessionState(): SessionState {
  return {
    tree: [],
    allFiles: [],
    tabs: [],
    previewPath: null,
    activePath: null,
    fileContents: {},
    dirty: new Set(),
    openError: null,
    fileViewMode: storedViewMode(),
    mainView: 'editor',
    remount: 0,
    quickSwitcherOpen: false,
    paletteOpen: false,
    chatOpen: false,
    pendingChatTags: [],
    pendingCreate: null,
    closeRequest: null,
    switchRequest: null,
    windowCloseRequest: false,
    conflict: null,
    notice: null,
  };
}

export class DocumentSession extends Observable<SessionState> {
  private openRequest = 0;
  private saveTimer: ReturnType<typeof setTimeout> | null = null;
  private started = false;
  private stopWatching: (() => void) | null = null;
  private closeListeners = new Set<(path: string) => void>();

  constructor(private readonly env: SessionEnvironment) {
    super(initialSessionState());
  }

  private patch(changes: Partial<SessionState>): void {
    const before = this.get();
    const next = { ...before, ...changes };
    this.set(next);
    if (before.tabs !== next.tabs || before.activePath !== next.activePath || before.previewPath !== next.previewPath) {
      this.scheduleSessionSave();
    }
  }

  currentSession(): Session {
    const { tabs, activePath, previewPath } = this.get();
    return { tabs: [...tabs], activePath, previewPath };
  }

  // ---- start-up and session persistence ----

  /** Points the core at the active workspace and restores its tabs; once per set-up. */
  async start(): Promise<void> {
    if (this.started) return;
    this.started = true;
    const workspace = this.env.workspaces.get().workspace;
    if (!workspace) return;
    if (this.env.client.isDesktop()) {
      try {
        const current = await this.env.client.getVaultPath();
        if (current !== workspace.vaultPath) await this.env.client.setVaultPath(workspace.vaultPath);
      } catch {
        // the tree then shows whatever folder the core holds
      }
    }
    await this.openWorkspaceSession(workspace.session);
  }

  /** First run began again: the next set-up starts afresh on the editor. */
  reset(): void {
    this.started = false;
    this.cancelSessionSave();
    this.set({ ...initialSessionState(), fileViewMode: this.get().fileViewMode });
  }

  private async openWorkspaceSession(session: Session): Promise<void> {
    this.applySession(session);
    await this.refreshTree();
    if (session.activePath) await this.openFile(session.activePath, session.tabs.includes(session.activePath));
  }

  applySession(session: Session = emptySession()): void {
    this.patch({
      tabs: [...session.tabs],
      activePath: session.activePath,
      previewPath: session.previewPath,
      fileContents: {},
      dirty: new Set(),
      openError: null,
      mainView: 'editor',
    });
  }

  private scheduleSessionSave(): void {
    const { ready, workspace } = this.env.workspaces.get();
    if (!ready || !workspace) return;
    this.cancelSessionSave();
    this.saveTimer = setTimeout(() => {
      this.saveTimer = null;
      const active = this.env.workspaces.get().workspace;
      if (active) this.env.workspaces.saveSession(active.id, this.currentSession());
    }, this.env.sessionSaveDelayMs ?? SESSION_SAVE_DELAY_MS);
  }

  private cancelSessionSave(): void {
    if (this.saveTimer !== null) clearTimeout(this.saveTimer);
    this.saveTimer = null;
  }

  /** Subscribes to outside changes (a poll in browser mode); answers the way to stop. */
  watchVault(): () => void {
    this.stopWatching?.();
    if (this.env.client.isDesktop()) {
      this.stopWatching = this.env.client.onVaultChanged(() => void this.refreshFromDisk());
    } else {
      const timer = setInterval(() => void this.refreshFromDisk(), this.env.pollIntervalMs ?? POLL_INTERVAL_MS);
      this.stopWatching = () => clearInterval(timer);
    }
    const stop = this.stopWatching;
    return () => {
      stop();
      if (this.stopWatching === stop) this.stopWatching = null;
    };
  }

  // ---- opening, editing, saving, closing ----

  async refreshTree(): Promise<void> {
    const tree = await this.env.client.listTree();
    this.patch({ tree, allFiles: flattenTree(tree) });
  }

  async openFile(path: string, pin = false): Promise<void> {
    const request = ++this.openRequest;
    const state = this.get();
    let { tabs, previewPath } = state;
    if (pin || tabs.includes(path)) {
      previewPath = null;
      if (!tabs.includes(path)) tabs = [...tabs, path];
    } else {
      previewPath = path;
    }
    this.patch({
      activePath: path,
      mainView: 'editor',
      quickSwitcherOpen: false,
      paletteOpen: false,
      openError: null,
      tabs,
      previewPath,
    });
    await this.loadIfNeeded(path, request);
  }

  /** Steps 4 to 7 of opening: images get a marker, external files nothing, text is read. */
  private async loadIfNeeded(path: string, request: number): Promise<void> {
    if (isImagePath(path)) {
      if (!(path in this.get().fileContents)) this.patch({ fileContents: { ...this.get().fileContents, [path]: '' } });
      return;
    }
    if (isExternalPath(path)) return;
    if (path in this.get().fileContents) return;
    try {
      const text = await this.env.client.readFile(path);
      if (request !== this.openRequest) return;
      this.patch({ fileContents: { ...this.get().fileContents, [path]: text } });
    } catch (error) {
      if (request !== this.openRequest) return;
      const message = messageOf(error, 'Could not open that file');
      this.patch({ openError: message, notice: message });
    }
  }

  liveEdit(path: string, text: string): void {
    const state = this.get();
    const dirty = new Set(state.dirty);
    dirty.add(path);
    const changes: Partial<SessionState> = { fileContents: { ...state.fileContents, [path]: text }, dirty };
    if (state.previewPath === path) {
      changes.previewPath = null;
      if (!state.tabs.includes(path)) changes.tabs = [...state.tabs, path];
    }
    this.patch(changes);
  }

  /** Writes the text; a failure is passed to the caller and the file stays unsaved. */
  async saveFile(path: string, text: string): Promise<void> {
    await this.env.client.writeFile(path, text);
    const state = this.get();
    const dirty = new Set(state.dirty);
    dirty.delete(path);
    this.patch({ fileContents: { ...state.fileContents, [path]: text }, dirty });
  }

  requestCloseTab(path: string): void {
    if (this.get().dirty.has(path)) this.patch({ closeRequest: path });
    else this.closeTab(path);
  }

  confirmCloseTab(): void {
    const path = this.get().closeRequest;
    this.patch({ closeRequest: null });
    if (path !== null) this.closeTab(path);
  }

  cancelCloseTab(): void {
    this.patch({ closeRequest: null });
  }

  /** Views with pending work for a path (an automatic save) hear when its tab closes. */
  onTabClosed(listener: (path: string) => void): () => void {
    this.closeListeners.add(listener);
    return () => this.closeListeners.delete(listener);
  }

  closeTab(path: string): void {
    const state = this.get();
    let { tabs, previewPath, activePath } = state;
    const index = tabs.indexOf(path);
    if (index < 0) {
      if (previewPath === path) previewPath = null;
      if (activePath === path) activePath = tabs.length ? tabs[tabs.length - 1] : null;
    } else {
      tabs = tabs.filter((tab) => tab !== path);
      if (activePath === path) activePath = tabs.length === 0 ? null : tabs[Math.min(index, tabs.length - 1)];
    }
    const dirty = new Set(state.dirty);
    dirty.delete(path);
    for (const listener of [...this.closeListeners]) listener(path);
    this.patch({ tabs, previewPath, activePath, dirty, mainView: 'editor' });
    this.loadActiveIfNeeded(state.activePath);
  }

  /** After the active file moved to another path, read it when its text is not loaded. */
  private loadActiveIfNeeded(previousActive: string | null): void {
    const { activePath } = this.get();
    if (activePath && activePath !== previousActive) void this.loadIfNeeded(activePath, ++this.openRequest);
  }

  /**
   * The window's close button: answers true when it may close now; with
   * unsaved edits it asks first and closes once the user confirms.
   */
  requestWindowClose(): boolean {
    if (this.get().dirty.size === 0) return true;
    this.patch({ windowCloseRequest: true });
    return false;
  }

  confirmWindowClose(): void {
    this.patch({ windowCloseRequest: false });
    this.env.client.closeWindow();
  }

  cancelWindowClose(): void {
    this.patch({ windowCloseRequest: false });
  }

  // ---- outside changes ----

  async refreshFromDisk(): Promise<void> {
    try {
      await this.refreshTree();
    } catch {
      // the listing below decides whether this pass goes on
    }
    let listed: string[];
    try {
      listed = await this.env.client.listFiles();
    } catch {
      return;
    }
    const present = new Set(listed);
    for (const path of Object.keys(this.get().fileContents)) {
      if (!present.has(path) || isImagePath(path)) continue;
      let disk: string;
      try {
        disk = await this.env.client.readFile(path);
      } catch {
        continue;
      }
      const state = this.get();
      const mine = state.fileContents[path];
      if (mine === undefined || disk === mine) continue;
      if (state.dirty.has(path)) {
        this.patch({ conflict: { path, text: disk } });
      } else {
        this.patch({
          fileContents: { ...state.fileContents, [path]: disk },
          remount: state.activePath === path ? state.remount + 1 : state.remount,
        });
      }
    }
  }

  /** "Reload from disk" (true) or "Keep my version" (false). */
  resolveConflict(reload: boolean): void {
    const state = this.get();
    const conflict = state.conflict;
    if (!conflict) return;
    if (!reload) {
      this.patch({ conflict: null });
      return;
    }
    this.patch({
      conflict: null,
      fileContents: { ...state.fileContents, [conflict.path]: conflict.text },
      remount: state.activePath === conflict.path ? state.remount + 1 : state.remount,
    });
  }

  // ---- workspaces ----

  /**
   * `reopen` opens the active workspace again (after its folder changed),
   * exactly as a switch to it would.
   */
  requestSwitchWorkspace(id: string, reopen = false): void {
    if (!reopen && this.env.workspaces.get().workspace?.id === id) return;
    if (this.get().dirty.size > 0) this.patch({ switchRequest: id });
    else void this.switchWorkspace(id);
  }

  confirmSwitchWorkspace(): void {
    const id = this.get().switchRequest;
    this.patch({ switchRequest: null });
    if (id !== null) void this.switchWorkspace(id);
  }

  cancelSwitchWorkspace(): void {
    this.patch({ switchRequest: null });
  }

  async switchWorkspace(id: string): Promise<void> {
    const { store, workspace: previous } = this.env.workspaces.get();
    const record = store.workspaces.find((w) => w.id === id);
    if (!record) return;
    if (previous) {
      this.cancelSessionSave();
      this.env.workspaces.saveSession(previous.id, this.currentSession());
    }
    if (this.env.client.isDesktop()) {
      try {
        await this.env.client.setVaultPath(record.vaultPath);
      } catch (error) {
        this.showNotice(messageOf(error, 'Could not open that vault folder'));
        return;
      }
    }
    this.env.workspaces.setActiveWorkspace(id);
    const session = this.env.workspaces.get().workspace?.session ?? emptySession();
    this.cancelSessionSave();
    await this.openWorkspaceSession(session);
  }

  // ---- creating, deleting, moving ----

  /**
   * Creates an empty file and opens it pinned. Never replaces anything: when
   * something is at the path already (hidden from the tree, say), that file
   * is opened as it is. Answers false, with the reason, when creating failed.
   */
  async createFile(path: string): Promise<{ ok: true } | { ok: false; message: string }> {
    try {
      await this.env.client.createFile(path, '');
    } catch (error) {
      const message = messageOf(error, 'Could not create that file');
      if (message !== ALREADY_EXISTS) return { ok: false, message };
    }
    try {
      await this.refreshTree();
    } catch {
      // the file is there; the tree catches up at the next change
    }
    await this.openFile(path, true);
    return { ok: true };
  }

  /** A folder exists in the vault only through a file in it. */
  async createFolder(path: string): Promise<{ ok: true } | { ok: false; message: string }> {
    try {
      await this.env.client.createFile(`${path}/.gitkeep`, '');
    } catch (error) {
      const message = messageOf(error, 'Could not create that folder');
      if (message !== ALREADY_EXISTS) return { ok: false, message };
    }
    try {
      await this.refreshTree();
    } catch {
      // as above
    }
    return { ok: true };
  }

  async deleteItem(path: string): Promise<boolean> {
    try {
      await this.env.client.deletePath(path);
    } catch (error) {
      this.env.alert(messageOf(error, 'Could not delete that item'));
      return false;
    }
    const gone = (p: string) => p === path || p.startsWith(`${path}/`);
    const state = this.get();
    const tabs = state.tabs.filter((tab) => !gone(tab));
    const fileContents = Object.fromEntries(Object.entries(state.fileContents).filter(([p]) => !gone(p)));
    const dirty = new Set([...state.dirty].filter((p) => !gone(p)));
    const previewPath = state.previewPath && gone(state.previewPath) ? null : state.previewPath;
    let activePath = state.activePath;
    if (activePath && gone(activePath)) activePath = tabs.length ? tabs[tabs.length - 1] : null;
    this.patch({ tabs, fileContents, dirty, previewPath, activePath });
    this.loadActiveIfNeeded(state.activePath);
    try {
      await this.refreshTree();
    } catch {
      // next change refreshes
    }
    return true;
  }

  /**
   * Moves an item after rewriting the links that point at it. Nothing moves
   * and no link is touched unless the source exists and the destination is
   * free; a move that still fails puts the rewritten texts back.
   */
  async moveItem(from: string, to: string): Promise<boolean> {
    const client = this.env.client;
    let files: string[];
    try {
      files = await client.listFiles();
    } catch {
      return false;
    }
    const problem = await this.moveProblem(from, to, files);
    if (problem) {
      this.env.alert(problem);
      return false;
    }
    let rewritten: Awaited<ReturnType<typeof rewriteLinksForMove>> = [];
    try {
      rewritten = await rewriteLinksForMove(from, to, files, client.readFile, client.writeFile);
      await client.movePath(from, to);
    } catch (error) {
      await restoreRewrittenFiles(rewritten, client.writeFile);
      this.env.alert(messageOf(error, 'Could not move that item'));
      return false;
    }
    const state = this.get();
    const move = (p: string) => rebasePath(p, from, to);
    this.patch({
      tabs: state.tabs.map(move),
      activePath: state.activePath && move(state.activePath),
      previewPath: state.previewPath && move(state.previewPath),
      fileContents: Object.fromEntries(Object.entries(state.fileContents).map(([p, text]) => [move(p), text])),
      dirty: new Set([...state.dirty].map(move)),
    });
    try {
      await this.refreshTree();
    } catch {
      // next change refreshes
    }
    return true;
  }

  /** The reason a move cannot happen, found before anything is changed. */
  private async moveProblem(from: string, to: string, files: readonly string[]): Promise<string | null> {
    const clean = (p: string) => p.replace(/^\/+/, '').replace(/\\/g, '/');
    if (!clean(from) || !clean(to)) return 'from and to are required';
    if (clean(from) === clean(to)) return null;
    const exists = async (path: string): Promise<boolean> => {
      if (files.includes(path) || files.some((f) => f.startsWith(`${path}/`))) return true;
      try {
        await this.env.client.readFile(path);
        return true;
      } catch (error) {
        const message = messageOf(error, '');
        if (message === 'Path escapes vault directory') throw error;
        // Only "nothing there" counts as free: an unreadable or non-text
        // file, or a folder, is something.
        return !/\(os error 2\)$/.test(message);
      }
    };
    try {
      if (!(await exists(from))) return 'Source not found';
      if (await exists(to)) return 'A file or folder already exists at the destination';
    } catch (error) {
      return messageOf(error, 'Could not move that item');
    }
    if (`${clean(to)}/`.startsWith(`${clean(from)}/`)) return 'Cannot move a folder into itself';
    return null;
  }

  /** Asks the vault sidebar to start an inline create beside the active file (or at the root). */
  requestCreate(kind: 'file' | 'folder'): void {
    const { activePath } = this.get();
    const parent = activePath ? activePath.slice(0, Math.max(0, activePath.lastIndexOf('/'))) : '';
    // A new nonce even for two requests within one millisecond.
    const nonce = Math.max(Date.now(), (this.get().pendingCreate?.nonce ?? 0) + 1);
    this.patch({ pendingCreate: { kind, parent, nonce } });
  }

  // ---- reveal, copy, notices and small state ----

  async revealActive(): Promise<void> {
    const { activePath } = this.get();
    if (!activePath) return;
    try {
      await this.env.client.revealPath(activePath);
    } catch (error) {
      this.showNotice(messageOf(error, 'Could not reveal file'));
    }
  }

  async revealPath(path: string): Promise<void> {
    try {
      await this.env.client.revealPath(path);
    } catch (error) {
      this.showNotice(messageOf(error, 'Could not reveal file'));
    }
  }

  async copyActivePath(): Promise<void> {
    const { activePath } = this.get();
    if (!activePath) return;
    try {
      await this.env.copyText(await this.env.client.absPath(activePath));
      this.showNotice('Copied path to clipboard');
    } catch {
      try {
        await this.env.copyText(activePath);
      } catch {
        // nothing more to try
      }
      this.showNotice('Copied vault path to clipboard');
    }
  }

  /** The sidebar's "Copy path": the same copying, one notice either way. */
  async copyPath(path: string): Promise<void> {
    try {
      await this.env.copyText(await this.env.client.absPath(path));
    } catch {
      await this.env.copyText(path).catch(() => undefined);
    }
    this.showNotice('Copied path to clipboard');
  }

  showNotice(text: string): void {
    this.patch({ notice: text });
  }

  dismissNotice(): void {
    this.patch({ notice: null });
  }

  setFileViewMode(mode: MarkdownViewMode): void {
    writeLocal(MARKDOWN_VIEW_STORAGE_KEY, mode);
    this.patch({ fileViewMode: mode });
  }

  setOverlay(flag: 'quickSwitcherOpen' | 'paletteOpen' | 'chatOpen', open: boolean): void {
    this.patch({ [flag]: open });
  }

  setMainView(mainView: MainView): void {
    this.patch({ mainView });
  }
}
