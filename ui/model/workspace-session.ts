// The workspace shown and its start: pointing the core at its folder, the
// first listing (begun before the first render), restoring its tabs;
// switching to another workspace (asking first about unsaved edits), paths
// handed over from outside, and the window's close with unsaved edits.
import { messageOf } from '../base/failure';
import type { CoreClient, RecoveredPreview } from '../core-client';
import type { WorkspaceService } from '../store/workspace-service';
import { createWorkspace, defaultWorkspaceName, emptySession, type Session } from '../store/workspaces';
import type { ActiveLinks } from './active-links';
import type { DocumentModel } from './documents';
import type { EditorGroup } from './editor-group';
import type { Notices } from './notices';
import { folderOfOutsideFile, placeOpenedPath, type OpenedPath } from './opened-paths';
import type { OutsideFile } from './outside-file';
import type { ProgressLine } from './progress-line';
import type { Questions } from './questions';
import type { VaultTree } from './vault-tree';
import type { WindowOverlays } from './window-overlays';

export interface WorkspaceSessionEnvironment {
  client: Pick<CoreClient, 'isDesktop' | 'getVaultPath' | 'setVaultPath' | 'closeWindow' | 'recoverOperations'>;
  workspaces: WorkspaceService;
  documents: DocumentModel;
  editor: EditorGroup;
  tree: VaultTree;
  links: ActiveLinks;
  overlays: WindowOverlays;
  progress: ProgressLine;
  notices: Notices;
  questions: Questions;
  outside: OutsideFile;
}

/** A promise and the function that fulfils it. */
function whenDone(): { promise: Promise<void>; resolve: () => void } {
  let resolve = () => {};
  const promise = new Promise<void>((done) => (resolve = done));
  return { promise, resolve };
}

export class WorkspaceSession {
  private started = false;
  /**
   * Start, switches and outside opens run one after another: one that began
   * while another waited on the disk would show or save the other's tabs.
   */
  private turns: Promise<void> = Promise.resolve();
  /** The workspace whose tabs the editor shows, once they are applied. */
  private shownId: string | null = null;
  /** What to do once a switch asked for by an outside open is done (or given up). */
  private afterSwitch: { id: string; file: string | null; created: boolean } | null = null;
  /** Resolves once the window has shown its workspace: a file from outside is shown over it, not under it. */
  private shown = whenDone();

  constructor(private readonly env: WorkspaceSessionEnvironment) {}

  // ---- start ----

  /**
   * Called before the first render: points the core at the active
   * workspace's vault and begins listing it, so that on a large vault the
   * listing runs while the window draws itself.
   */
  warmUp(): void {
    const workspace = this.env.workspaces.get().workspace;
    if (this.started || this.env.tree.earlyVault() !== null || !workspace || !this.env.client.isDesktop()) return;
    this.pointing = { vaultPath: workspace.vaultPath, done: this.pointCoreAt(workspace.vaultPath) };
    this.env.tree.listEarly(workspace.vaultPath, this.pointing.done);
  }
  private pointing: { vaultPath: string; done: Promise<void> } | null = null;

  /** Points the core at the active workspace and restores its tabs; once per set-up. */
  start(): Promise<void> {
    if (this.started) return Promise.resolve();
    this.started = true;
    return this.inTurn(() => this.startNow());
  }

  private inTurn(work: () => Promise<void>): Promise<void> {
    const turn = this.turns.then(work);
    this.turns = turn.catch(() => {});
    return turn;
  }

  private async startNow(): Promise<void> {
    const workspace = this.env.workspaces.get().workspace;
    if (!workspace) return;
    const pointing = this.pointing;
    this.pointing = null;
    if (pointing && pointing.vaultPath !== workspace.vaultPath) this.env.tree.dropEarlyListing();
    try {
      await (pointing?.vaultPath === workspace.vaultPath ? pointing.done : this.pointCoreAt(workspace.vaultPath));
      await this.openWorkspaceSession(workspace.session);
    } finally {
      this.shown.resolve();
    }
  }

  private async pointCoreAt(vaultPath: string): Promise<void> {
    const { client } = this.env;
    if (!client.isDesktop()) return;
    try {
      const current = await client.getVaultPath();
      if (current !== vaultPath) await client.setVaultPath(vaultPath);
    } catch {
      // the tree then shows whatever folder the core holds
    }
  }

  /** First run began again: the next set-up starts afresh on the editor. */
  reset(): void {
    this.started = false;
    this.shownId = null;
    this.pointing = null;
    this.shown = whenDone();
    this.env.outside.close();
    this.env.questions.cancelAll();
    this.env.tree.reset();
    this.env.links.clear();
    this.env.editor.reset();
    this.env.overlays.reset();
    this.env.notices.dismiss();
  }

  private async openWorkspaceSession(session: Session): Promise<void> {
    this.env.outside.close();
    this.applySession(session);
    this.shownId = this.env.workspaces.get().workspace?.id ?? null;
    await this.recoverUnfinishedWork();
    // The first listing of a large vault takes a while: it shows how far it has come.
    await this.env.progress.during('listing', this.env.tree.refresh());
    if (session.activePath) await this.env.editor.openFile(session.activePath, session.tabs.includes(session.activePath));
  }

  /**
   * A move killed in an earlier start is finished or undone before the vault
   * is listed, and the user is told what was found; an AI preview left open
   * goes to whoever shows previews.
   */
  private async recoverUnfinishedWork(): Promise<void> {
    if (!this.env.client.isDesktop()) return;
    try {
      const { notices, preview } = await this.env.client.recoverOperations();
      if (notices.length > 0) this.env.notices.show(notices.join(' '));
      if (preview) {
        this.pendingPreview = preview;
        this.handPreview();
      }
    } catch (error) {
      this.env.notices.show(messageOf(error, 'Unfinished work from the last time Quorvane ran could not be looked at'));
    }
  }

  private previewListener: ((preview: RecoveredPreview) => void) | null = null;
  private pendingPreview: RecoveredPreview | null = null;

  /** Hears of an AI preview left open when the app last stopped (at once when one was found before). */
  onPreviewRecovered(listener: (preview: RecoveredPreview) => void): () => void {
    this.previewListener = listener;
    this.handPreview();
    return () => {
      if (this.previewListener === listener) this.previewListener = null;
    };
  }

  private handPreview(): void {
    const preview = this.pendingPreview;
    if (!preview || !this.previewListener) return;
    this.pendingPreview = null;
    this.previewListener(preview);
  }

  /** Shows `session`'s tabs; the links panel forgets the previous session's record. */
  applySession(session: Session = emptySession()): void {
    this.env.links.clear();
    this.env.editor.applySession(session);
    this.env.links.askIfNotAsked();
  }

  // ---- switching ----

  /**
   * `reopen` opens the active workspace again (after its folder changed),
   * exactly as a switch to it would.
   */
  requestSwitchWorkspace(id: string, reopen = false): void {
    if (!reopen && this.env.workspaces.get().workspace?.id === id) return;
    const { documents } = this.env;
    const unsaved = documents.unsavedPaths();
    if (unsaved.length === 0) {
      void this.switchWorkspace(id);
      return;
    }
    const release = documents.hold(unsaved);
    const question = {
      kind: 'switch',
      subject: id,
      title: 'Unsaved changes',
      message: 'You have unsaved tabs. Switch workspace anyway? Unsaved changes will be lost.',
      confirmLabel: 'Switch workspace',
      danger: true,
    };
    this.env.questions.ask(question, (go) => {
      if (!go) {
        release();
        this.dropAfterSwitch();
        return;
      }
      // Still held: the switch forgets these edits; a refused folder gives them back.
      void this.switchWorkspace(id).finally(release);
    });
  }

  /** A workspace made only for an outside open that did not happen goes again. */
  private dropAfterSwitch(): void {
    const after = this.afterSwitch;
    this.afterSwitch = null;
    if (after?.created) this.env.workspaces.deleteWorkspace(after.id);
  }

  switchWorkspace(id: string): Promise<void> {
    return this.inTurn(() => this.switchNow(id));
  }

  private async switchNow(id: string): Promise<void> {
    const { client, workspaces, documents, editor } = this.env;
    const { store, workspace: previous } = workspaces.get();
    const record = store.workspaces.find((w) => w.id === id);
    if (!record) return;
    // Only tabs the editor shows for that workspace are its own to save.
    if (previous && previous.id === this.shownId) {
      editor.cancelSessionSave();
      workspaces.saveSession(previous.id, editor.currentSession());
    }
    if (client.isDesktop()) {
      // No automatic save may fall due while the core changes folders: it would write into the other vault.
      const release = documents.hold(documents.paths());
      try {
        await client.setVaultPath(record.vaultPath);
      } catch (error) {
        release();
        this.env.notices.show(messageOf(error, 'Could not open that vault folder'));
        if (this.afterSwitch?.id === id) this.dropAfterSwitch();
        return;
      }
    }
    workspaces.setActiveWorkspace(id);
    const session = workspaces.get().workspace?.session ?? emptySession();
    editor.cancelSessionSave();
    await this.openWorkspaceSession(session);
    const after = this.afterSwitch;
    if (after?.id !== id) return;
    this.afterSwitch = null;
    if (after.file) await editor.openFile(after.file, true);
  }

  /**
   * A folder or file handed over from outside (the command line, "Open
   * with"): opened in the workspace whose folder it is or holds; else a folder
   * opens as a new workspace (asking first about unsaved edits as any switch
   * does) and a file is shown where it is, in this window, once the window
   * shows its workspace. What cannot be opened is told on the notice line;
   * nothing changes.
   */
  openFromOutside(opened: OpenedPath): Promise<void> {
    return this.inTurn(() => this.openFromOutsideNow(opened));
  }

  private async openFromOutsideNow(opened: OpenedPath): Promise<void> {
    const { workspaces } = this.env;
    const { store, workspace } = workspaces.get();
    const placement = placeOpenedPath(opened, store.workspaces);
    if (placement.kind === 'refuse') {
      this.env.notices.show(placement.message);
      return;
    }
    if (placement.kind === 'outside') {
      // Not in this turn: at first run the window shows only after set-up.
      void this.shown.promise.then(() => this.showOutside(placement.path));
      return;
    }
    if (placement.kind === 'new') {
      this.openAsNewWorkspace(placement.folder, null);
      return;
    }
    if (placement.id === workspace?.id) {
      if (placement.file) await this.env.editor.openFile(placement.file, true);
      return;
    }
    this.afterSwitch = { id: placement.id, file: placement.file, created: false };
    this.requestSwitchWorkspace(placement.id);
  }

  private openAsNewWorkspace(folder: string, file: string | null): void {
    const { workspaces } = this.env;
    const record = createWorkspace(defaultWorkspaceName(folder), folder);
    if (file) record.session = { tabs: [file], activePath: file, previewPath: null };
    // First run: the window opens on it.
    if (workspaces.get().store.workspaces.length === 0) {
      workspaces.completeSetup(record);
      return;
    }
    workspaces.addWorkspace(record);
    this.afterSwitch = { id: record.id, file: null, created: true };
    this.requestSwitchWorkspace(record.id);
  }

  // ---- a file from outside ----

  private async showOutside(path: string): Promise<void> {
    this.env.editor.setMainView('outside');
    await this.env.outside.show(path);
  }

  /** Stops showing the file from outside; the workspace's file is shown again. */
  closeOutside(): void {
    this.env.outside.close();
    if (this.env.editor.get().mainView === 'outside') this.env.editor.setMainView('editor');
  }

  /**
   * Makes the shown outside file's folder a workspace and opens the file in
   * it (a workspace of that folder made meanwhile is used as it is), asking
   * first about unsaved edits as any switch does.
   */
  openOutsideFolder(): Promise<void> {
    return this.inTurn(async () => {
      const path = this.env.outside.get().path;
      if (path === null) return;
      const placement = placeOpenedPath({ path, kind: 'file' }, this.env.workspaces.get().store.workspaces);
      if (placement.kind === 'workspace') {
        if (placement.id === this.env.workspaces.get().workspace?.id) {
          this.closeOutside();
          if (placement.file) await this.env.editor.openFile(placement.file, true);
          return;
        }
        this.afterSwitch = { id: placement.id, file: placement.file, created: false };
        this.requestSwitchWorkspace(placement.id);
        return;
      }
      const { folder, file } = folderOfOutsideFile(path);
      this.openAsNewWorkspace(folder, file);
    });
  }

  // ---- closing the window ----

  /**
   * The window's close button: answers true when it may close now; with
   * unsaved edits it asks first (holding their saves) and closes once the
   * user confirms.
   */
  requestWindowClose(): boolean {
    const { documents } = this.env;
    const unsaved = documents.unsavedPaths();
    if (unsaved.length === 0) return true;
    const release = documents.hold(unsaved);
    const question = {
      kind: 'closeWindow',
      title: 'Unsaved changes',
      message: 'You have unsaved changes. Close Quorvane anyway? Unsaved changes will be lost.',
      confirmLabel: 'Close without saving',
      danger: true,
    };
    this.env.questions.ask(question, (close) => {
      // On a close the held saves stay held: the user chose to lose those edits.
      if (close) this.env.client.closeWindow();
      else release();
    });
    return false;
  }
}
