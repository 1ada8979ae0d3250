// The AI chat's edit proposals once the user acts on them: the state of each
// card, and the one preview that may be open, with the text to put back.
// Nothing is written until Preview; Approve keeps what is on disk (with the
// user's changes made while reviewing), Revert writes the earlier text back,
// or removes the file when the preview created it. Held for the window's
// life, for all chats together; never stored.
import type { CoreClient, RecoveredPreview } from '../../core-client';
import { failureKind, messageOf } from '../../base/failure';
import { baseName } from '../../model/file-kinds';
import { Observable } from '../../base/observable';
import type { SessionServices } from '../../model/session-services';
import { proposalPathRefusal } from './proposal-paths';

/** What the proposals change and tell in the window's session. */
export type ProposalsSession = Pick<SessionServices, 'editor' | 'tree' | 'documents' | 'operations' | 'notices' | 'questions'>;

export type EditState = 'pending' | 'previewing' | 'applied' | 'declined';

export interface ActivePreview {
  key: string;
  path: string;
  /** What the file held before the preview wrote to it ("" for a file the preview created). */
  previous: string;
  /** Whether the preview created the file: Revert then removes it rather than writing `previous`. */
  created: boolean;
  /** The folders made for the file it created, outermost first: Revert removes those left empty. */
  madeFolders: readonly string[];
  /** The vault folder the file is in: after a workspace switch the same path names another file. */
  vault: string | null;
}

export interface ProposalsState {
  /** Per edit key; a key without an entry is pending. */
  states: ReadonlyMap<string, EditState>;
  active: ActivePreview | null;
  /** The card whose preview is being opened. */
  opening: string | null;
  /** Per edit key, why its last action failed. */
  failures: ReadonlyMap<string, string>;
  /** The banner action running. */
  banner: 'approve' | 'revert' | null;
}

export type ProposalsClient = Pick<CoreClient, 'readFile' | 'createFile' | 'removeEmptyFolders' | 'previewBegin' | 'previewEnd'>;


export class EditProposals extends Observable<ProposalsState> {
  constructor(
    private readonly session: ProposalsSession,
    private readonly client: ProposalsClient,
    /** The folder of the workspace shown now. */
    private readonly currentVault: () => string | null = () => null,
  ) {
    super({ states: new Map(), active: null, opening: null, failures: new Map(), banner: null });
  }

  /** Whether the active preview is of the vault shown now: only then can it be approved or reverted. */
  previewHere(): boolean {
    const active = this.get().active;
    return active !== null && active.vault === this.currentVault();
  }

  private elsewhere(active: ActivePreview): string {
    return `The preview of ${active.path} belongs to the workspace of ${active.vault ?? 'another folder'}: switch back to it to approve or revert.`;
  }

  stateOf = (key: string): EditState => this.get().states.get(key) ?? 'pending';

  setEditState(key: string, state: EditState): void {
    this.set({ ...this.get(), states: new Map(this.get().states).set(key, state) });
  }

  /** Writes the proposal, opens it for review and makes it the one active preview; a failure is told on the card. */
  async preview(key: string, path: string, proposed: string): Promise<void> {
    if (this.get().opening !== null || this.get().banner !== null) return;
    this.patch({ opening: key, failures: this.withFailure(key, null) });
    try {
      // A refused card offers no Preview; asked anyway, the path is refused here (and by the core).
      const refusal = proposalPathRefusal(path);
      if (refusal) throw new Error(refusal);
      const before = this.get().active;
      if (before && !this.previewHere()) throw new Error(this.elsewhere(before));
      // Kept by the user (another program changed the file since): the new preview waits.
      if (before && !(await this.revertActive())) return;
      const vault = this.currentVault();
      const { previous, created, madeFolders } = await this.writeProposal(path, proposed);
      this.patch({ active: { key, path, previous, created, madeFolders, vault }, states: new Map(this.get().states).set(key, 'previewing') });
      await this.session.editor.showProposedFile(path);
    } catch (error) {
      this.patch({ failures: this.withFailure(key, messageOf(error) || 'Could not open preview') });
    } finally {
      this.patch({ opening: null });
    }
  }

  /** Keeps the previewed file, with any change made to it while reviewing. */
  approve(): Promise<void> {
    return this.fromBanner('approve', async (active) => {
      const { documents } = this.session;
      const held = documents.textOf(active.path);
      // Unsaved text is written too: after a Revert that could not write, the editor shows the
      // previous text while the disk still holds the proposal, and Approve keeps what is shown.
      if (held !== undefined && (held !== active.previous || documents.isUnsaved(active.path))) {
        await documents.saveText(active.path, held, 'ai-edit');
      }
      await this.endRecord();
      this.patch({ active: null, states: new Map(this.get().states).set(active.key, 'applied') });
    });
  }

  /** Puts the previewed file back as it was; on failure the preview stays, to be tried again. */
  revert(): Promise<void> {
    return this.fromBanner('revert', async () => void (await this.revertActive()));
  }

  /** Runs a banner action on the active preview of the vault shown, one at a time; a failure is told on the notice line. */
  private async fromBanner(action: 'approve' | 'revert', run: (active: ActivePreview) => Promise<void>): Promise<void> {
    const active = this.get().active;
    if (!active || this.get().banner !== null) return;
    if (!this.previewHere()) return this.session.notices.show(this.elsewhere(active));
    this.patch({ banner: action });
    try {
      await run(active);
    } catch (error) {
      const fallback = action === 'approve' ? `Could not save ${baseName(active.path)}` : 'Could not revert the preview';
      this.session.notices.show(messageOf(error) || fallback);
    } finally {
      this.patch({ banner: null });
    }
  }

  /** Puts the active preview's earlier text back; false when the user chose to keep another program's text. */
  private async revertActive(): Promise<boolean> {
    const active = this.get().active!;
    try {
      if (active.created) await this.removeCreated(active.path, active.madeFolders);
      else {
        // Another program's text since the preview is not overwritten unasked; kept, the preview stays open.
        if (!(await this.mayReplace(active.path))) return false;
        // A program edit: an open note's view keeps its cursor, scroll and undo.
        await this.session.documents.saveText(active.path, active.previous, 'ai-edit');
        this.previewTexts.delete(active.path);
      }
    } catch (error) {
      this.patch({ failures: this.withFailure(active.key, messageOf(error) || 'Could not revert the preview') });
      throw error;
    }
    await this.endRecord();
    this.patch({ active: null, states: new Map(this.get().states).set(active.key, 'declined') });
    return true;
  }

  /** The preview is over: its record outside the vault goes (a record left is only shown again at the next start). */
  private async endRecord(): Promise<void> {
    await this.client.previewEnd().catch(() => undefined);
  }

  /**
   * An AI preview left open when the app last stopped (a crash, a kill): it
   * becomes the active preview again, with its banner and the original text
   * kept for Revert, and its file is shown.
   */
  async restore(preview: RecoveredPreview): Promise<void> {
    if (this.get().active) return;
    const key = `recovered:${preview.path}`;
    const created = preview.original === null;
    if (created) this.createdTexts.set(preview.path, preview.proposal);
    else this.previewTexts.set(preview.path, preview.proposal);
    this.patch({
      // The record keeps no folders: those a recovered creation made stay on Revert.
      active: { key, path: preview.path, previous: preview.original ?? '', created, madeFolders: [], vault: this.currentVault() },
      states: new Map(this.get().states).set(key, 'previewing'),
    });
    this.session.notices.show(
      `The AI preview of ${preview.path} was still open when Quorvane last stopped: approve or revert it.`,
    );
    await this.session.editor.showProposedFile(preview.path);
  }

  /**
   * The previous text and the proposal on disk. A path with no file is
   * created, never over a file that appeared meanwhile: such a file is then
   * previewed as any other, its text kept for Revert.
   */
  private async writeProposal(path: string, proposed: string): Promise<{ previous: string; created: boolean; madeFolders: readonly string[] }> {
    let previous = this.session.documents.textOf(path);
    if (previous === undefined) {
      try {
        previous = await this.client.readFile(path);
      } catch (error) {
        if (failureKind(error) !== 'not-found') throw error;
        // Kept before the file is made, so a crash during review brings the preview back.
        await this.client.previewBegin(path, null, proposed);
        const made = await this.createWith(path, proposed).catch(async (failure: unknown) => {
          await this.endRecord();
          throw failure;
        });
        if (made) return { previous: '', created: true, madeFolders: made };
        previous = await this.client.readFile(path);
      }
    }
    // Kept before the proposal reaches the disk: the original is never only in this window.
    await this.client.previewBegin(path, previous, proposed);
    try {
      await this.session.documents.saveText(path, proposed, 'ai-edit');
      this.previewTexts.set(path, proposed);
    } catch (error) {
      // The open file keeps the words it had, not a proposal that never reached the disk.
      if (proposed !== previous && this.session.documents.textOf(path) === proposed) {
        this.session.documents.edit(path, previous, 'program');
      }
      await this.endRecord();
      throw error;
    }
    return { previous, created: false, madeFolders: [] };
  }

  /** Creates the file with the text and answers the folders made for it; null when something is at the path already. */
  private async createWith(path: string, text: string): Promise<readonly string[] | null> {
    let made: readonly string[];
    try {
      made = (await this.client.createFile(path, text, { origin: 'ai-edit' })).madeFolders ?? [];
      this.createdTexts.set(path, text);
    } catch (error) {
      if (failureKind(error) === 'exists') return null;
      throw error;
    }
    try {
      await this.session.tree.refresh();
    } catch {
      // the file is there; the tree catches up at the next change
    }
    return made;
  }

  /**
   * Removes the file the preview created, unless something other than this
   * window wrote it since: then it is left, and the reason told. The folders
   * made for it go too, those that are empty now.
   */
  private async removeCreated(path: string, madeFolders: readonly string[]): Promise<void> {
    let disk: string;
    try {
      disk = await this.client.readFile(path);
    } catch (error) {
      if (failureKind(error) !== 'not-found') throw error;
      // Already gone: nothing to remove, only its tab to close.
      await this.session.operations.removeItem(path, { permanent: true }).catch(() => undefined);
      await this.removeMadeFolders(madeFolders);
      return;
    }
    const ours = this.session.documents.writtenOf(path) ?? this.createdTexts.get(path);
    if (disk !== ours) {
      throw new Error(`${baseName(path)} was left in place: another program changed it after the preview created it.`);
    }
    // Taking back its own new file is no delete of the user's: it does not go to the trash.
    await this.session.operations.removeItem(path, { permanent: true });
    this.createdTexts.delete(path);
    await this.removeMadeFolders(madeFolders);
  }

  /** The folders a preview made, those empty now; any left behind are only empty folders, so a failure is not told. */
  private async removeMadeFolders(folders: readonly string[]): Promise<void> {
    if (folders.length === 0) return;
    try {
      await this.client.removeEmptyFolders(folders);
      await this.session.tree.refresh();
    } catch {
      // the file itself is gone, which is what the user asked for
    }
  }

  /**
   * Whether Revert may put the earlier text back: yes while the disk holds
   * what this window wrote (the proposal, or the user's words saved while
   * reviewing) or nothing at all; else the user is asked.
   */
  private async mayReplace(path: string): Promise<boolean> {
    let disk: string;
    try {
      disk = await this.client.readFile(path);
    } catch (error) {
      if (failureKind(error) === 'not-found') return true;
      throw error;
    }
    const ours = this.session.documents.writtenOf(path) ?? this.previewTexts.get(path);
    if (disk === ours) return true;
    return new Promise<boolean>((answered) =>
      this.session.questions.ask(
        {
          kind: 'revertChanged',
          subject: path,
          title: 'Changed by another program',
          message: `${path} was changed by another program since the preview: replace it with the text from before the preview?`,
          confirmLabel: 'Replace',
          cancelLabel: 'Keep the other text',
        },
        answered,
      ),
    );
  }

  /** The text each previewed file was given by its preview. */
  private readonly previewTexts = new Map<string, string>();

  /** The text each file created by a preview was created with. */
  private readonly createdTexts = new Map<string, string>();

  private withFailure(key: string, message: string | null): ReadonlyMap<string, string> {
    const failures = new Map(this.get().failures);
    if (message === null) failures.delete(key);
    else failures.set(key, message);
    return failures;
  }

  private patch(changes: Partial<ProposalsState>): void {
    this.set({ ...this.get(), ...changes });
  }
}
