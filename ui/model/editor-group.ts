// The editor group: which files are open as tabs, which one is previewed and
// which is shown, in which mode, and the saving of that arrangement as the
// workspace's session. The texts themselves, their unsaved edits and saving
// live in the document model (`documents`), which views subscribe to per
// file, so typing never wakes the tabs or the tree.
import { Observable } from '../base/observable';
import { failureKind, messageOf } from '../base/failure';
import type { CoreClient } from '../core-client';
import { isMarkdownViewMode, MARKDOWN_VIEW_STORAGE_KEY, readLocal, writeLocal, type MarkdownViewMode } from '../store/local';
import type { WorkspaceService } from '../store/workspace-service';
import { emptySession, type Session } from '../store/workspaces';
import type { DocumentModel } from './documents';
import { baseName, isExternalPath, isImagePath, isPreviewablePath, rebasePath } from './file-kinds';
import type { Notices } from './notices';
import type { Questions } from './questions';
import type { WindowOverlays } from './window-overlays';

/** "outside": a file given from outside that lies in no workspace (`OutsideFile`). */
export type MainView = 'editor' | 'settings' | 'outside';

export interface EditorState {
  tabs: string[];
  previewPath: string | null;
  activePath: string | null;
  openError: string | null;
  fileViewMode: MarkdownViewMode;
  mainView: MainView;
  /** A place inside the active file to bring into view: a link's "#Heading" or "#^block". */
  reveal: { path: string; anchor: string; nonce: number } | null;
}

export const SESSION_SAVE_DELAY_MS = 400;

function storedViewMode(): MarkdownViewMode {
  const stored = readLocal(MARKDOWN_VIEW_STORAGE_KEY);
  return isMarkdownViewMode(stored) ? stored : 'read';
}

export function initialEditorState(fileViewMode: MarkdownViewMode = storedViewMode()): EditorState {
  return {
    tabs: [],
    previewPath: null,
    activePath: null,
    openError: null,
    fileViewMode,
    mainView: 'editor',
    reveal: null,
  };
}

export interface EditorGroupEnvironment {
  client: Pick<CoreClient, 'readFile'>;
  workspaces: WorkspaceService;
  documents: DocumentModel;
  notices: Notices;
  questions: Questions;
  overlays: WindowOverlays;
  /** Delay of the session save after the last tab change; 400 ms in the app. */
  sessionSaveDelayMs?: number;
}

export class EditorGroup extends Observable<EditorState> {
  private openRequest = 0;
  private saveTimer: ReturnType<typeof setTimeout> | null = null;
  readonly documents: DocumentModel;

  constructor(private readonly env: EditorGroupEnvironment) {
    super(initialEditorState());
    this.documents = env.documents;
  }

  private patch(changes: Partial<EditorState>): void {
    const before = this.get();
    const next = { ...before, ...changes };
    this.set(next);
    if (before.tabs !== next.tabs || before.activePath !== next.activePath || before.previewPath !== next.previewPath) {
      this.scheduleSessionSave();
    }
  }

  // ---- the workspace's session ----

  currentSession(): Session {
    const { tabs, activePath, previewPath } = this.get();
    return { tabs: [...tabs], activePath, previewPath };
  }

  /** Shows another session's tabs; nothing of the previous one may be written after this. */
  applySession(session: Session = emptySession()): void {
    this.documents.clear();
    this.patch({
      tabs: [...session.tabs],
      activePath: session.activePath,
      previewPath: session.previewPath,
      openError: null,
      mainView: 'editor',
    });
  }

  /** First run began again: nothing open, the preferred mode kept. */
  reset(): void {
    this.cancelSessionSave();
    this.documents.clear();
    this.set(initialEditorState(this.get().fileViewMode));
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

  cancelSessionSave(): void {
    if (this.saveTimer !== null) clearTimeout(this.saveTimer);
    this.saveTimer = null;
  }

  // ---- opening ----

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
    this.env.overlays.closePickers();
    this.patch({
      activePath: path,
      mainView: 'editor',
      openError: null,
      tabs,
      previewPath,
      reveal: anchor ? { path, anchor, nonce: (state.reveal?.nonce ?? 0) + 1 } : null,
    });
    await this.loadIfNeeded(path, request);
  }

  /** Images and files outside the vault are not read here; text is, once. */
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
      this.patch({ openError: message });
      this.env.notices.show(message);
    }
  }

  /** After the active file moved to another path, read it when its text is not loaded. */
  private loadActiveIfNeeded(previousActive: string | null): void {
    const { activePath } = this.get();
    if (activePath && activePath !== previousActive) void this.loadIfNeeded(activePath, ++this.openRequest);
  }

  /**
   * Shows a file an edit proposal has just written: the editor rather than
   * Settings, a rendered note read (for this visit; the preferred mode is not
   * changed), and the file as a pinned tab.
   */
  async showProposedFile(path: string): Promise<void> {
    this.patch({
      mainView: 'editor',
      ...(isPreviewablePath(path) ? { fileViewMode: 'read' as const } : {}),
    });
    await this.openFile(path, true);
  }

  // ---- editing and saving ----

  /**
   * A change typed in the editor. Cheap: it touches only the file's document
   * (which wakes only that file's views), and the tabs only when a previewed
   * file gets pinned by it.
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
   * The save action, wherever it is started: writes the file's text at once;
   * a failure is told on the notice line. A file that went from disk is made
   * again only when the user says so.
   */
  async save(path: string): Promise<void> {
    if (!this.documents.has(path)) return;
    if (this.documents.stateOf(path) === 'gone') return this.askToSaveAgain(path);
    try {
      await this.documents.save(path);
    } catch (error) {
      if (failureKind(error) === 'not-found' && this.documents.stateOf(path) === 'gone') return this.askToSaveAgain(path);
      this.env.notices.show(messageOf(error, 'Could not save that file'));
    }
  }

  /** Asks whether to make a file that went from disk again where it was; answers once that is done or declined. */
  private askToSaveAgain(path: string): Promise<void> {
    const question = {
      kind: 'saveAgain',
      subject: path,
      title: 'No longer on disk',
      message: `\u201c${baseName(path)}\u201d is no longer on disk. Save it again as \u201c${path}\u201d?`,
      confirmLabel: 'Save',
    };
    return new Promise((resolve) => {
      this.env.questions.ask(question, (save) => {
        if (!save) return resolve();
        this.documents.recreate(path).then(resolve, (error) => {
          this.env.notices.show(messageOf(error, 'Could not save that file'));
          resolve();
        });
      });
    });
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

  /** Every path the group shows or holds: tabs, the preview, the active file and every loaded text. */
  openPaths(): string[] {
    const { tabs, previewPath, activePath } = this.get();
    const paths = new Set([...tabs, ...this.documents.paths()]);
    if (previewPath) paths.add(previewPath);
    if (activePath) paths.add(activePath);
    return [...paths];
  }

  isUnsaved(path: string): boolean {
    return this.documents.isUnsaved(path);
  }

  /** "Reload from disk" (true) or "Keep my version" (false) for a file in conflict. */
  resolveConflict(path: string, reload: boolean): void {
    if (reload) this.documents.reload(path);
    else void this.documents.keepMine(path);
  }

  // ---- closing ----

  /** Closes a tab, asking first when it has unsaved edits; its automatic save waits for the answer. */
  requestCloseTab(path: string): void {
    if (!this.isUnsaved(path)) {
      this.closeTab(path);
      return;
    }
    const release = this.documents.hold([path]);
    const question = {
      kind: 'closeTab',
      subject: path,
      title: 'Unsaved changes',
      message: `"${baseName(path)}" has unsaved changes. Close anyway?`,
      confirmLabel: 'Close without saving',
      danger: true,
    };
    this.env.questions.ask(question, (close) => {
      if (close) this.closeTab(path);
      release();
    });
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

  // ---- following the vault's own changes ----

  /** An item was deleted: whatever showed it or lay under it closes. */
  itemRemoved(path: string): void {
    const gone = (p: string) => p === path || p.startsWith(`${path}/`);
    const state = this.get();
    const tabs = state.tabs.filter((tab) => !gone(tab));
    this.documents.forgetUnder(path);
    const previewPath = state.previewPath && gone(state.previewPath) ? null : state.previewPath;
    let activePath = state.activePath;
    if (activePath && gone(activePath)) activePath = tabs.length ? tabs[tabs.length - 1] : null;
    this.patch({ tabs, previewPath, activePath });
    this.loadActiveIfNeeded(state.activePath);
  }

  /**
   * An item moved from `from` to `to` after the links of the notes at
   * `rewritten` (their paths before the move) were changed on disk: tabs
   * follow it, and an open note among them reads its new text, shown in
   * place when clean, or asked about when it has unsaved words. Resolves
   * once those notes are read.
   */
  async itemMoved(from: string, to: string, rewritten: readonly string[]): Promise<void> {
    const state = this.get();
    const move = (p: string) => rebasePath(p, from, to);
    this.documents.rename(from, to, move);
    this.patch({
      tabs: state.tabs.map(move),
      activePath: state.activePath && move(state.activePath),
      previewPath: state.previewPath && move(state.previewPath),
    });
    // Only the open notes are read: the rest the page does not hold.
    await Promise.all(rewritten.map((path) => this.documents.rewrittenOnDisk(move(path))));
  }

  // ---- view state ----

  setFileViewMode(mode: MarkdownViewMode): void {
    writeLocal(MARKDOWN_VIEW_STORAGE_KEY, mode);
    this.patch({ fileViewMode: mode });
  }

  setMainView(mainView: MainView): void {
    this.patch({ mainView });
  }
}
