// The document session: which files are open and which is shown, and the
// vault operations that keep them in step with the disk and the workspace
// store. The texts of loaded files, their unsaved edits and saving live in the
// document model (`documents`), which views subscribe to per file, so typing
// never wakes the whole window. Plain TypeScript: views read `get()` and call
// the operations, nothing else.
import { ALREADY_EXISTS, type CoreClient } from '../core-client';
import { DocumentModel } from './documents';
import { nextTask } from '../base/next-task';
import { flattenTree, ListingReader, shareUnchangedInParts } from '../core-client/tree';
import type { TreeNode } from '../core-client/types';
import { isMarkdownViewMode, MARKDOWN_VIEW_STORAGE_KEY, readLocal, writeLocal, type MarkdownViewMode } from '../store/local';
import { Observable } from '../base/observable';
import type { WorkspaceService } from '../store/workspace-service';
import { createWorkspace, defaultWorkspaceName, emptySession, type Session } from '../store/workspaces';
import { placeOpenedPath, type OpenedPath } from './opened-paths';
import { baseName, isExternalPath, isImagePath, isPreviewablePath, rebasePath } from './file-kinds';
import { checkTypedName, renameTarget } from './item-names';
import { prepareWikiResolver, restoreRewrittenFiles, type RewrittenFile } from './wiki-links';
import { createVaultFinder, type VaultFinder } from './vault-finder';
import type { LinksRecord } from './links-record';
import { progressText, type ProgressTask } from './task-progress';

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
  openError: string | null;
  fileViewMode: MarkdownViewMode;
  mainView: MainView;
  /** The tags, links and backlinks of the active file, for the links sidebar. */
  linksData: LinksRecord | null;
  remount: number;
  quickSwitcherOpen: boolean;
  paletteOpen: boolean;
  chatOpen: boolean;
  pendingChatTags: string[];
  pendingCreate: { kind: 'file' | 'folder'; parent: string; nonce: number } | null;
  /** An inline rename the vault sidebar is asked to start, told apart by its nonce. */
  pendingRename: { path: string; nonce: number } | null;
  /** What a long core task is doing, while it runs ("Updating links in 312 of 4,000 notes…"). */
  progress: string | null;
  /** A place inside the active file to bring into view: a link's "#Heading" or "#^block". */
  reveal: { path: string; anchor: string; nonce: number } | null;
  closeRequest: string | null;
  switchRequest: string | null;
  windowCloseRequest: boolean;
  notice: string | null;
}

export type SessionClient = Pick<
  CoreClient,
  | 'isDesktop'
  | 'getVaultPath'
  | 'setVaultPath'
  | 'listTree'
  | 'listTreeIfChanged'
  | 'listTreePart'
  | 'listFiles'
  | 'readFile'
  | 'writeFile'
  | 'createFile'
  | 'deletePath'
  | 'movePath'
  | 'revealPath'
  | 'absPath'
  | 'onVaultChanged'
  | 'onWatchLimited'
  | 'statFiles'
  | 'closeWindow'
  | 'searchNotes'
  | 'linksRecord'
  | 'rewriteLinks'
  | 'taskProgress'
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
  /** Pause after the last edit before the automatic save; 1500 ms in the app. */
  autosaveDelayMs?: number;
}

export const SESSION_SAVE_DELAY_MS = 400;

/** The questions that may lose edits: closing a tab, closing the window, switching workspace. */
type QuestionKind = 'closeTab' | 'closeWindow' | 'switch';
export const POLL_INTERVAL_MS = 3000;

/** Says once that part of the vault is looked at by polling, and how to lift the system's limit. */
export function watchLimitNotice(limit: number | null): string {
  const allowed = limit === null ? 'its limit' : `its limit of ${limit.toLocaleString('en-US')}`;
  return (
    `This vault has more folders than the system lets Quorvane watch (${allowed}); changes in the others are picked up every few seconds. ` +
    'To watch them all, raise the limit: sudo sysctl fs.inotify.max_user_watches=524288'
  );
}

/** A task shorter than this shows no progress line. */
const PROGRESS_SHOWN_AFTER_MS = 300;
const PROGRESS_POLL_MS = 200;

/** How many items of a listing are read in one task. */
const LISTING_LINES_PER_TASK = 10_000;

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
    openError: null,
    fileViewMode: storedViewMode(),
    mainView: 'editor',
    linksData: null,
    remount: 0,
    quickSwitcherOpen: false,
    paletteOpen: false,
    chatOpen: false,
    pendingChatTags: [],
    pendingCreate: null,
    pendingRename: null,
    progress: null,
    reveal: null,
    closeRequest: null,
    switchRequest: null,
    windowCloseRequest: false,
    notice: null,
  };
}

interface EarlyListing {
  vaultPath: string;
  pointed: Promise<void>;
  listing: Promise<{ stamp: string; tree: TreeNode[] | null }>;
  changed: boolean;
  stop(): void;
}

export class DocumentSession extends Observable<SessionState> {
  private openRequest = 0;
  /** Counts links records asked for, so that one answered after the active file moved on is dropped. */
  private linksRequest = 0;
  /** The file the shown links record belongs to. */
  private linksPath: string | null = null;
  private saveTimer: ReturnType<typeof setTimeout> | null = null;
  private started = false;
  private stopWatching: (() => void) | null = null;
  /** Per open question about losing edits, the release of the automatic saves it holds. */
  private questionHolds = new Map<QuestionKind, () => void>();
  private refreshing: Promise<void> | null = null;
  /** Counts listings, so that an older one finishing late changes nothing. */
  private listRequest = 0;
  /** The stamp of the listing the tree was made from ("" for none yet). */
  private listingStamp = '';
  /** The disk stamp of each open file as last compared. */
  private stamps = new Map<string, string | null>();
  private refreshAgain = false;
  /** The listing begun before the first render, with whether the vault changed since. */
  private early: EarlyListing | null = null;
  /** What to do once a switch asked for by an outside open is done (or given up). */
  private afterSwitch: { id: string; file: string | null; created: boolean } | null = null;
  readonly documents: DocumentModel;
  /** Search, links records and link rewriting across the vault. */
  readonly finder: VaultFinder;

  constructor(private readonly env: SessionEnvironment) {
    super(initialSessionState());
    this.finder = createVaultFinder(env.client);
    this.documents = new DocumentModel({
      client: env.client,
      autosaveDelayMs: env.autosaveDelayMs,
      onSaveFailed: (_path, message) => this.showNotice(message),
      onSaved: (path) => this.savedFile(path),
    });
  }

  private patch(changes: Partial<SessionState>): void {
    const before = this.get();
    const next = { ...before, ...changes };
    const moved = before.activePath !== next.activePath;
    const backToFiles = before.mainView !== 'editor' && next.mainView === 'editor';
    let askLinks = false;
    if (moved || backToFiles) {
      // Whatever is on its way belongs to the file shown before.
      this.linksRequest += 1;
      if (next.activePath === null) {
        next.linksData = null;
        this.linksPath = null;
      } else {
        // While Settings shows, the panel keeps the last record.
        askLinks = next.mainView === 'editor';
      }
    }
    this.set(next);
    if (before.tabs !== next.tabs || before.activePath !== next.activePath || before.previewPath !== next.previewPath) {
      this.scheduleSessionSave();
    }
    if (askLinks && next.activePath !== null) this.requestLinks(next.activePath);
  }

  // ---- the links record of the active file ----

  /** Asks for the links record of `path`; only the answer to the newest request is kept. */
  private requestLinks(path: string): void {
    const request = ++this.linksRequest;
    this.finder.linksFor(path).then(
      (record) => {
        if (request !== this.linksRequest) return;
        this.linksPath = path;
        this.patch({ linksData: record });
      },
      () => {
        // Nothing known about this file: another file's record would mislead.
        if (request !== this.linksRequest || this.linksPath === path) return;
        this.linksPath = null;
        this.patch({ linksData: null });
      },
    );
  }

  /** A write of `path` reached the disk: the active file's links may have changed with it. */
  private savedFile(path: string): void {
    const { activePath, mainView } = this.get();
    if (path === activePath && mainView === 'editor') this.requestLinks(path);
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
    if (this.early && this.early.vaultPath !== workspace.vaultPath) this.dropEarlyListing();
    await (this.early?.pointed ?? this.pointCoreAt(workspace.vaultPath));
    await this.openWorkspaceSession(workspace.session);
  }

  private async pointCoreAt(vaultPath: string): Promise<void> {
    if (!this.env.client.isDesktop()) return;
    try {
      const current = await this.env.client.getVaultPath();
      if (current !== vaultPath) await this.env.client.setVaultPath(vaultPath);
    } catch {
      // the tree then shows whatever folder the core holds
    }
  }

  /**
   * Called before the first render: points the core at the active workspace's
   * vault and begins listing it, so that on a large vault the listing runs
   * while the window draws itself. The first listing of `start` takes it,
   * unless the vault changed since it was asked for.
   */
  warmUp(): void {
    const workspace = this.env.workspaces.get().workspace;
    if (this.started || this.early || !workspace || !this.env.client.isDesktop()) return;
    const pointed = this.pointCoreAt(workspace.vaultPath);
    const early: EarlyListing = {
      vaultPath: workspace.vaultPath,
      pointed,
      listing: pointed.then(() => this.listTreeIfChanged('')),
      changed: false,
      stop: () => {},
    };
    early.listing.catch(() => {});  // a failure is met again by listing afresh
    early.stop = this.env.client.onVaultChanged(() => {
      early.changed = true;
    });
    this.early = early;
  }

  private dropEarlyListing(): void {
    this.early?.stop();
    this.early = null;
  }

  /** The early listing, when it is still the vault's and nothing changed since it began. */
  private async takeEarlyListing(): Promise<{ stamp: string; tree: TreeNode[] | null } | null> {
    const early = this.early;
    this.early = null;
    if (!early) return null;
    // Still listening while the listing is awaited: a change meanwhile makes it stale too.
    try {
      if (this.listingStamp !== '' || early.vaultPath !== this.env.workspaces.get().workspace?.vaultPath) return null;
      const listed = await early.listing;
      return early.changed ? null : listed;
    } catch {
      return null;
    } finally {
      early.stop();
    }
  }

  /** First run began again: the next set-up starts afresh on the editor. */
  reset(): void {
    this.started = false;
    this.dropEarlyListing();
    this.cancelSessionSave();
    for (const kind of [...this.questionHolds.keys()]) this.endQuestion(kind);
    this.documents.clear();
    this.listingStamp = '';
    this.linksRequest += 1;
    this.linksPath = null;
    this.set({ ...initialSessionState(), fileViewMode: this.get().fileViewMode });
  }

  private async openWorkspaceSession(session: Session): Promise<void> {
    this.applySession(session);
    // The first listing of a large vault takes a while: it shows how far it has come.
    await this.withProgress('listing', this.refreshTree());
    if (session.activePath) await this.openFile(session.activePath, session.tabs.includes(session.activePath));
  }

  applySession(session: Session = emptySession()): void {
    // Nothing of the previous session may be written after this: its pending saves go with it.
    this.documents.clear();
    // The record shown was another session's, even for a file of the same name.
    const before = this.get();
    this.linksRequest += 1;
    this.linksPath = null;
    this.patch({
      tabs: [...session.tabs],
      activePath: session.activePath,
      previewPath: session.previewPath,
      openError: null,
      mainView: 'editor',
      linksData: null,
    });
    // The patch asks only when the active file or the main view moved; the same path in another session is new too.
    if (session.activePath !== null && before.activePath === session.activePath && before.mainView === 'editor') {
      this.requestLinks(session.activePath);
    }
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
    const stopLimit = this.env.client.onWatchLimited((limit) => this.showNotice(watchLimitNotice(limit)));
    const stop = this.stopWatching;
    return () => {
      stop();
      stopLimit();
      if (this.stopWatching === stop) this.stopWatching = null;
    };
  }

  // ---- opening, editing, saving, closing ----

  /** The vault's listing, or null when it is the one the tree was made from. */
  /**
   * The vault's listing, with `tree` null when its stamp is `since` (the
   * listing the tree was made from). A large listing is read in parts, each
   * its own task, so the window keeps answering.
   */
  private async listTreeIfChanged(since: string): Promise<{ stamp: string; tree: TreeNode[] | null }> {
    // Without stamps (browser mode) the whole listing comes every time.
    if (!this.env.client.isDesktop()) return { stamp: '', tree: await this.env.client.listTree() };
    const { stamp, entries, parts } = await this.env.client.listTreeIfChanged(since);
    if (entries === null) return { stamp, tree: null };
    // Each part is its own reply, so no single one holds the page for long.
    const texts = [entries];
    for (let part = 1; part < parts; part++) texts.push(await this.env.client.listTreePart(stamp, part));
    const reader = new ListingReader(texts);
    while (reader.read(LISTING_LINES_PER_TASK)) await nextTask();
    return { stamp, tree: reader.tree() };
  }

  async refreshTree(): Promise<void> {
    const request = ++this.listRequest;
    const { stamp, tree: listed } = (await this.takeEarlyListing()) ?? (await this.listTreeIfChanged(this.listingStamp));
    // The same listing as the tree was made from: nothing crossed the bridge, nothing to do.
    if (listed === null) return;
    // A large listing is digested in steps, each its own task, so the window keeps answering.
    await nextTask();
    if (request !== this.listRequest) return;
    const previous = this.get().tree;
    // Most changes (our own saves among them) leave the listing as it was: nothing to draw again.
    const tree = await shareUnchangedInParts(previous, listed, nextTask);
    if (this.get().tree !== previous) return;
    if (tree === previous) {
      this.listingStamp = stamp;
      return;
    }
    await nextTask();
    const allFiles = flattenTree(tree);
    await nextTask();
    // A later listing has the last word.
    if (request !== this.listRequest || this.get().tree !== previous) return;
    this.listingStamp = stamp;
    this.patch({ tree, allFiles });
    // Links are resolved against the new list; its table is built now, in steps, rather than at the first click.
    void prepareWikiResolver(allFiles);
  }

  /** Opens a file; `anchor` ("#Heading", "#^block") is brought into view once it shows. */
  async openFile(path: string, pin = false, anchor = ''): Promise<void> {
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
      reveal: anchor ? { path, anchor, nonce: (state.reveal?.nonce ?? 0) + 1 } : null,
    });
    await this.loadIfNeeded(path, request);
  }

  /** Steps 4 to 7 of opening: images and external files are not read here, text is. */
  private async loadIfNeeded(path: string, request: number): Promise<void> {
    if (isImagePath(path) || isExternalPath(path)) return;
    if (this.documents.has(path)) return;
    try {
      const text = await this.env.client.readFile(path);
      if (request !== this.openRequest) return;
      this.documents.open(path, text);
    } catch (error) {
      if (request !== this.openRequest) return;
      const message = messageOf(error, 'Could not open that file');
      this.patch({ openError: message, notice: message });
    }
  }

  /**
   * A change typed in the editor. Cheap: it touches only the file's document
   * (which wakes only that file's views), and the session state only when a
   * previewed file gets pinned by it.
   */
  liveEdit(path: string, text: string): void {
    this.documents.edit(path, text);
    const state = this.get();
    if (state.previewPath === path) {
      this.patch({ previewPath: null, tabs: state.tabs.includes(path) ? state.tabs : [...state.tabs, path] });
    }
  }

  /** Writes the text as the file's new text; a failure is passed to the caller and the file stays unsaved. */
  async saveFile(path: string, text: string): Promise<void> {
    await this.documents.saveText(path, text);
  }

  /**
   * The save action, wherever it is started (shortcut, palette, note view):
   * writes the file's current text at once; a failure is shown as the notice.
   */
  async save(path: string): Promise<void> {
    if (!this.documents.has(path)) return;
    try {
      await this.documents.save(path);
    } catch (error) {
      this.showNotice(messageOf(error, 'Could not save that file'));
    }
  }

  /** The save action for the active file, when its text is loaded. */
  async saveActive(): Promise<void> {
    const { activePath } = this.get();
    if (activePath) await this.save(activePath);
  }

  /** Whether the active file is a text whose contents are loaded, so a save has something to write. */
  canSaveActive(): boolean {
    const { activePath, mainView } = this.get();
    return mainView === 'editor' && activePath !== null && this.documents.has(activePath);
  }

  /** Whether a file has words that are not on disk. */
  isUnsaved(path: string): boolean {
    return this.documents.isUnsaved(path);
  }

  /** Opens a question about losing edits; the automatic saves of those files wait for its answer. */
  private beginQuestion(kind: QuestionKind, paths: readonly string[], changes: Partial<SessionState>): void {
    this.endQuestion(kind);
    this.questionHolds.set(kind, this.documents.hold(paths));
    this.patch(changes);
  }

  /** The question was answered or dropped: saving resumes for whatever is still open and unsaved. */
  private endQuestion(kind: QuestionKind): void {
    const release = this.takeQuestionHold(kind);
    release?.();
  }

  /** The question's hold, no longer tied to it (for answers that release it later, or never). */
  private takeQuestionHold(kind: QuestionKind): (() => void) | undefined {
    const release = this.questionHolds.get(kind);
    this.questionHolds.delete(kind);
    return release;
  }

  requestCloseTab(path: string): void {
    if (this.isUnsaved(path)) this.beginQuestion('closeTab', [path], { closeRequest: path });
    else this.closeTab(path);
  }

  confirmCloseTab(): void {
    const path = this.get().closeRequest;
    this.patch({ closeRequest: null });
    if (path !== null) this.closeTab(path);
    this.endQuestion('closeTab');
  }

  cancelCloseTab(): void {
    this.patch({ closeRequest: null });
    this.endQuestion('closeTab');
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
    // A closed file is forgotten with any save it had pending: "Close without saving" writes nothing.
    if (!tabs.includes(path) && previewPath !== path) this.documents.forget(path);
    this.patch({ tabs, previewPath, activePath, mainView: 'editor' });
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
    const unsaved = this.documents.unsavedPaths();
    if (unsaved.length === 0) return true;
    this.beginQuestion('closeWindow', unsaved, { windowCloseRequest: true });
    return false;
  }

  confirmWindowClose(): void {
    this.patch({ windowCloseRequest: false });
    // The held saves stay held: the user chose to lose those edits.
    this.takeQuestionHold('closeWindow');
    this.env.client.closeWindow();
  }

  cancelWindowClose(): void {
    this.patch({ windowCloseRequest: false });
    this.endQuestion('closeWindow');
  }

  // ---- outside changes ----

  /**
   * Follows outside changes: lists the tree again and compares every loaded
   * file with the disk (the document model decides what a difference means).
   * Passes never overlap; changes during one bring one more pass after it.
   */
  refreshFromDisk(): Promise<void> {
    if (this.refreshing) {
      this.refreshAgain = true;
      return this.refreshing;
    }
    this.refreshing = (async () => {
      try {
        do {
          this.refreshAgain = false;
          await this.refreshPass();
        } while (this.refreshAgain);
      } finally {
        this.refreshing = null;
      }
    })();
    return this.refreshing;
  }

  private async refreshPass(): Promise<void> {
    try {
      await this.refreshTree();
    } catch {
      // A vault that cannot be listed now is tried again at the next change.
      return;
    }
    const paths = this.documents.paths();
    for (const path of [...this.stamps.keys()]) if (!this.documents.has(path)) this.stamps.delete(path);
    if (paths.length === 0) return;
    let changed = paths;
    try {
      // One call for all open files; only those whose stamp moved are read again.
      const stamps = await this.env.client.statFiles(paths);
      changed = paths.filter((path) => {
        const stamp = stamps[path] ?? null;
        const seen = this.stamps.get(path);
        this.stamps.set(path, stamp);
        return stamp === null || stamp !== seen;
      });
    } catch {
      // No stamps to go by: every open file is compared.
    }
    await Promise.all(changed.map((path) => this.documents.check(path)));
  }

  /** "Reload from disk" (true) or "Keep my version" (false) for a file in conflict. */
  resolveConflict(path: string, reload: boolean): void {
    if (reload) this.documents.reload(path);
    else void this.documents.keepMine(path);
  }

  // ---- workspaces ----

  /**
   * `reopen` opens the active workspace again (after its folder changed),
   * exactly as a switch to it would.
   */
  requestSwitchWorkspace(id: string, reopen = false): void {
    if (!reopen && this.env.workspaces.get().workspace?.id === id) return;
    const unsaved = this.documents.unsavedPaths();
    if (unsaved.length > 0) this.beginQuestion('switch', unsaved, { switchRequest: id });
    else void this.switchWorkspace(id);
  }

  confirmSwitchWorkspace(): void {
    const id = this.get().switchRequest;
    this.patch({ switchRequest: null });
    // Still held: the switch forgets these edits; a refused folder gives them back.
    const release = this.takeQuestionHold('switch');
    if (id !== null) void this.switchWorkspace(id).finally(() => release?.());
    else release?.();
  }

  cancelSwitchWorkspace(): void {
    this.patch({ switchRequest: null });
    this.endQuestion('switch');
    this.dropAfterSwitch();
  }

  /** A workspace made only for an outside open that did not happen goes again. */
  private dropAfterSwitch(): void {
    const after = this.afterSwitch;
    this.afterSwitch = null;
    if (after?.created) this.env.workspaces.deleteWorkspace(after.id);
  }

  /**
   * A folder or file handed over from outside (the command line, "Open
   * with"): opened in the workspace whose folder it is or holds, else in a new
   * workspace of that folder, asking first about unsaved edits as any switch
   * does. What cannot be opened is told on the notice line; nothing changes.
   */
  async openFromOutside(opened: OpenedPath): Promise<void> {
    const { store, workspace } = this.env.workspaces.get();
    const placement = placeOpenedPath(opened, store.workspaces);
    if (placement.kind === 'refuse') {
      this.showNotice(placement.message);
      return;
    }
    if (placement.kind === 'new') {
      const record = createWorkspace(defaultWorkspaceName(placement.folder), placement.folder);
      if (placement.file) record.session = { tabs: [placement.file], activePath: placement.file, previewPath: null };
      // First run: the window opens on it.
      if (store.workspaces.length === 0) return this.env.workspaces.completeSetup(record);
      this.env.workspaces.addWorkspace(record);
      this.afterSwitch = { id: record.id, file: null, created: true };
      this.requestSwitchWorkspace(record.id);
      return;
    }
    if (placement.id === workspace?.id) {
      if (placement.file) await this.openFile(placement.file, true);
      return;
    }
    this.afterSwitch = { id: placement.id, file: placement.file, created: false };
    this.requestSwitchWorkspace(placement.id);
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
      // No automatic save may fall due while the core changes folders: it would write into the other vault.
      const release = this.documents.hold(this.documents.paths());
      try {
        await this.env.client.setVaultPath(record.vaultPath);
      } catch (error) {
        release();
        this.showNotice(messageOf(error, 'Could not open that vault folder'));
        if (this.afterSwitch?.id === id) this.dropAfterSwitch();
        return;
      }
    }
    this.env.workspaces.setActiveWorkspace(id);
    const session = this.env.workspaces.get().workspace?.session ?? emptySession();
    this.cancelSessionSave();
    await this.openWorkspaceSession(session);
    const after = this.afterSwitch;
    if (after?.id !== id) return;
    this.afterSwitch = null;
    if (after.file) await this.openFile(after.file, true);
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
    // A new note is for writing: it opens in the editor, as if the user had switched to edit mode.
    if (isPreviewablePath(path) && this.get().fileViewMode === 'read') this.setFileViewMode('edit');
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
      await this.removeItem(path);
    } catch (error) {
      this.env.alert(messageOf(error, 'Could not delete that item'));
      return false;
    }
    return true;
  }

  /** Deletes an item and closes what showed it; a failure is thrown, not told. */
  async removeItem(path: string): Promise<void> {
    await this.env.client.deletePath(path);
    const gone = (p: string) => p === path || p.startsWith(`${path}/`);
    const state = this.get();
    const tabs = state.tabs.filter((tab) => !gone(tab));
    this.documents.forgetUnder(path);
    const previewPath = state.previewPath && gone(state.previewPath) ? null : state.previewPath;
    let activePath = state.activePath;
    if (activePath && gone(activePath)) activePath = tabs.length ? tabs[tabs.length - 1] : null;
    this.patch({ tabs, previewPath, activePath });
    this.loadActiveIfNeeded(state.activePath);
    try {
      await this.refreshTree();
    } catch {
      // next change refreshes
    }
  }

  /**
   * Moves an item after rewriting the links that point at it; a failure is a
   * blocking alert.
   */
  async moveItem(from: string, to: string): Promise<boolean> {
    const moved = await this.move(from, to);
    if (!moved.ok && moved.message) this.env.alert(moved.message);
    return moved.ok;
  }

  /**
   * Gives an item another name in the same folder, with the move's link
   * rewriting; a failure is answered with its reason rather than an alert, for
   * the sidebar's name field to show. The same name changes nothing.
   */
  async renameItem(path: string, name: string): Promise<{ ok: true } | { ok: false; message: string }> {
    if (name === baseName(path)) return { ok: true };
    const check = checkTypedName(name, 'rename');
    if (check.kind !== 'ok') return { ok: false, message: check.kind === 'refused' ? check.message : 'A name is required.' };
    const moved = await this.move(path, renameTarget(path, check.name));
    return moved.ok ? moved : { ok: false, message: moved.message || 'Could not rename that item' };
  }

  /**
   * Nothing moves and no link is touched unless the source exists and the
   * destination is free; a move that still fails puts the rewritten texts
   * back. A failed listing gives up without a message ("").
   */
  private async move(from: string, to: string): Promise<{ ok: true } | { ok: false; message: string }> {
    const client = this.env.client;
    let files: string[];
    try {
      files = await client.listFiles();
    } catch {
      return { ok: false, message: '' };
    }
    const problem = await this.moveProblem(from, to, files);
    if (problem) return { ok: false, message: problem };
    let rewritten: RewrittenFile[] = [];
    try {
      rewritten = await this.withProgress('rewrite_links', this.finder.rewriteLinksForMove(from, to, files));
      await client.movePath(from, to);
    } catch (error) {
      await restoreRewrittenFiles(rewritten, client.writeFile);
      return { ok: false, message: messageOf(error, 'Could not move that item') };
    }
    const state = this.get();
    const move = (p: string) => rebasePath(p, from, to);
    this.documents.rename(from, to, move);
    // Open files whose links were rewritten on disk: a clean one shows the new text in place, a dirty one asks.
    for (const file of rewritten) this.documents.diskWritten(move(file.path), file.text);
    this.patch({
      tabs: state.tabs.map(move),
      activePath: state.activePath && move(state.activePath),
      previewPath: state.previewPath && move(state.previewPath),
    });
    try {
      await this.refreshTree();
    } catch {
      // next change refreshes
    }
    return { ok: true };
  }

  /**
   * Waits for `work`, showing the core's progress of `task` on the progress
   * line once it has run a moment; the line goes when the work ends.
   */
  private async withProgress<T>(task: ProgressTask, work: Promise<T>): Promise<T> {
    if (!this.env.client.isDesktop()) return work;
    let done = false;
    let shown = false;
    const watch = async () => {
      await new Promise((resolve) => setTimeout(resolve, PROGRESS_SHOWN_AFTER_MS));
      while (!done) {
        try {
          const text = progressText(task, await this.env.client.taskProgress(task));
          if (done) break;
          if (text !== null) {
            shown = true;
            this.patch({ progress: text });
          }
        } catch {
          // no progress to show; the work itself goes on
        }
        await new Promise((resolve) => setTimeout(resolve, PROGRESS_POLL_MS));
      }
    };
    void watch();
    try {
      return await work;
    } finally {
      // The watch stops before it would show anything more.
      done = true;
      if (shown) this.patch({ progress: null });
    }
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

  /** Asks the vault sidebar to start an inline rename of `path`. */
  requestRename(path: string): void {
    const nonce = Math.max(Date.now(), (this.get().pendingRename?.nonce ?? 0) + 1);
    this.patch({ pendingRename: { path, nonce } });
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

  /** Makes the note view start afresh from the file's current text (after an outside write of it). */
  remountNoteView(): void {
    this.patch({ remount: this.get().remount + 1 });
  }

  /**
   * Shows a file an edit proposal has just written: the editor rather than
   * Settings, a rendered note read (for this visit; the preferred mode is not
   * changed), and the file as a pinned tab.
   */
  async showProposedFile(path: string): Promise<void> {
    this.patch({
      remount: this.get().remount + 1,
      mainView: 'editor',
      ...(isPreviewablePath(path) ? { fileViewMode: 'read' as const } : {}),
    });
    await this.openFile(path, true);
  }

  /** A file dropped for the AI chat: the chat opens and the file waits to be tagged there. */
  tagForChat(path: string): void {
    const { pendingChatTags } = this.get();
    this.patch({ chatOpen: true, pendingChatTags: pendingChatTags.includes(path) ? pendingChatTags : [...pendingChatTags, path] });
  }

  /** The files waiting to be tagged in the chat, handed over once. */
  takePendingChatTags(): string[] {
    const { pendingChatTags } = this.get();
    if (pendingChatTags.length) this.patch({ pendingChatTags: [] });
    return pendingChatTags;
  }
}
