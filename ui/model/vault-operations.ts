// What the user does to the vault's items: create, delete, move and rename
// (with the links that point at them rewritten first), reveal and copy a
// path, and the sidebar's inline create and rename asked for from elsewhere.
import { Observable } from '../base/observable';
import { failureKind, messageOf } from '../base/failure';
import type { CoreClient } from '../core-client';
import type { EditorGroup } from './editor-group';
import { deleteQuestion, noTrashQuestion } from './delete-questions';
import { baseName, isPreviewablePath } from './file-kinds';
import { checkTypedName, renameTarget } from './item-names';
import type { Notices } from './notices';
import type { ProgressLine } from './progress-line';
import type { Question, Questions } from './questions';
import type { ItemKind } from './tree-logic';
import type { VaultFinder } from './vault-finder';
import type { VaultTree } from './vault-tree';
import { restoreRewrittenFiles, type RewrittenFile } from './wiki-links';

export interface SidebarRequests {
  pendingCreate: { kind: 'file' | 'folder'; parent: string; nonce: number } | null;
  /** An inline rename the vault sidebar is asked to start, told apart by its nonce. */
  pendingRename: { path: string; nonce: number } | null;
}

export type Outcome = { ok: true } | { ok: false; message: string };

export interface VaultOperationsEnvironment {
  client: Pick<
    CoreClient,
    'isDesktop' | 'createFile' | 'deletePath' | 'movePath' | 'moveWithLinks' | 'listFiles' | 'readFile' | 'writeFile' | 'revealPath' | 'absPath'
  >;
  editor: EditorGroup;
  tree: VaultTree;
  finder: VaultFinder;
  progress: ProgressLine;
  notices: Notices;
  questions: Pick<Questions, 'ask'>;
  /** Whether deletes skip the trash (Settings → General). */
  preferences: { get(): { deletePermanently: boolean } };
  /** A blocking alert (window.alert in the page). */
  alert(message: string): void;
  copyText(text: string): Promise<void>;
}

export class VaultOperations extends Observable<SidebarRequests> {
  constructor(private readonly env: VaultOperationsEnvironment) {
    super({ pendingCreate: null, pendingRename: null });
  }

  private async refreshTree(): Promise<void> {
    try {
      await this.env.tree.refresh();
    } catch {
      // the disk is as asked; the tree catches up at the next change
    }
  }

  // ---- creating ----

  /**
   * Creates an empty file and opens it pinned. Never replaces anything: when
   * something is at the path already (hidden from the tree, say), that file
   * is opened as it is. Answers false, with the reason, when creating failed.
   */
  async createFile(path: string): Promise<Outcome> {
    try {
      await this.env.client.createFile(path, '');
    } catch (error) {
      if (failureKind(error) !== 'exists') return { ok: false, message: messageOf(error, 'Could not create that file') };
    }
    await this.refreshTree();
    const { editor } = this.env;
    // A new note is for writing: it opens in the editor, as if the user had switched to edit mode.
    if (isPreviewablePath(path) && editor.get().fileViewMode === 'read') editor.setFileViewMode('edit');
    await editor.openFile(path, true);
    return { ok: true };
  }

  /** A folder exists in the vault only through a file in it. */
  async createFolder(path: string): Promise<Outcome> {
    try {
      await this.env.client.createFile(`${path}/.gitkeep`, '');
    } catch (error) {
      if (failureKind(error) !== 'exists') return { ok: false, message: messageOf(error, 'Could not create that folder') };
    }
    await this.refreshTree();
    return { ok: true };
  }

  /** Asks the vault sidebar to start an inline create beside the active file (or at the root). */
  requestCreate(kind: 'file' | 'folder'): void {
    const { activePath } = this.env.editor.get();
    const parent = activePath ? activePath.slice(0, Math.max(0, activePath.lastIndexOf('/'))) : '';
    // A new nonce even for two requests within one millisecond.
    const nonce = Math.max(Date.now(), (this.get().pendingCreate?.nonce ?? 0) + 1);
    this.set({ ...this.get(), pendingCreate: { kind, parent, nonce } });
  }

  /** Asks the vault sidebar to start an inline rename of `path`. */
  requestRename(path: string): void {
    const nonce = Math.max(Date.now(), (this.get().pendingRename?.nonce ?? 0) + 1);
    this.set({ ...this.get(), pendingRename: { path, nonce } });
  }

  // ---- deleting ----

  /**
   * The sidebar's delete: asks first, then moves the item to the trash, or
   * deletes it for good when the user prefers that. When its drive has no
   * trash nothing has changed, and the user is asked whether to delete it
   * for good instead. Answers whether the item was deleted.
   */
  async requestDelete(path: string, kind: ItemKind): Promise<boolean> {
    // The development server has no trash: there a delete is for good, and says so.
    const permanent = this.env.preferences.get().deletePermanently || !this.env.client.isDesktop();
    if (!(await this.ask(deleteQuestion(path, kind, permanent)))) return false;
    try {
      await this.removeItem(path, { permanent });
      return true;
    } catch (error) {
      if (permanent || failureKind(error) !== 'no-trash') {
        this.env.alert(messageOf(error, 'Could not delete that item'));
        return false;
      }
    }
    if (!(await this.ask(noTrashQuestion(path)))) return false;
    return this.deleteItem(path, { permanent: true });
  }

  /** Deletes an item (to the trash unless `permanent`) without asking; a failure is a blocking alert. */
  async deleteItem(path: string, options: { permanent?: boolean } = {}): Promise<boolean> {
    try {
      await this.removeItem(path, options);
    } catch (error) {
      this.env.alert(messageOf(error, 'Could not delete that item'));
      return false;
    }
    return true;
  }

  /** Deletes an item and closes what showed it; a failure is thrown, not told. */
  async removeItem(path: string, options: { permanent?: boolean } = {}): Promise<void> {
    await this.env.client.deletePath(path, options);
    this.env.editor.itemRemoved(path);
    await this.refreshTree();
  }

  private ask(question: Question): Promise<boolean> {
    return new Promise((answered) => this.env.questions.ask(question, answered));
  }

  // ---- moving and renaming ----

  /** Moves an item after rewriting the links that point at it; a failure is a blocking alert. */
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
  async renameItem(path: string, name: string): Promise<Outcome> {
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
  private async move(from: string, to: string): Promise<Outcome> {
    const { client } = this.env;
    let files: string[];
    try {
      files = await client.listFiles();
    } catch {
      return { ok: false, message: '' };
    }
    const problem = await this.moveProblem(from, to, files);
    if (problem) return { ok: false, message: problem };
    let rewritten: RewrittenFile[] = [];
    let rewrittenPaths: string[] = [];
    if (client.isDesktop()) {
      // One core operation: recorded before its first write, all of it or none of it even when killed.
      try {
        const moved = await this.env.progress.during('rewrite_links', client.moveWithLinks(from, to));
        rewrittenPaths = moved.rewritten.map((note) => note.path);
        if (moved.recovered.length > 0) this.env.notices.show(moved.recovered.join(' '));
      } catch (error) {
        return { ok: false, message: messageOf(error, 'Could not move that item') };
      }
    } else {
      try {
        rewritten = await this.env.progress.during('rewrite_links', this.env.finder.rewriteLinksForMove(from, to, files));
        await client.movePath(from, to);
        rewrittenPaths = rewritten.map((note) => note.path);
      } catch (error) {
        await restoreRewrittenFiles(rewritten, client.writeFile);
        return { ok: false, message: messageOf(error, 'Could not move that item') };
      }
    }
    await this.env.editor.itemMoved(from, to, rewrittenPaths);
    await this.refreshTree();
    return { ok: true };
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
        const kind = failureKind(error);
        if (kind === 'escapes') throw error;
        // Only "nothing there" counts as free: an unreadable or non-text
        // file, or a folder, is something.
        return kind !== 'not-found';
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

  // ---- reveal and copy ----

  async revealActive(): Promise<void> {
    const { activePath } = this.env.editor.get();
    if (activePath) await this.revealPath(activePath);
  }

  async revealPath(path: string): Promise<void> {
    try {
      await this.env.client.revealPath(path);
    } catch (error) {
      this.env.notices.show(messageOf(error, 'Could not reveal file'));
    }
  }

  async copyActivePath(): Promise<void> {
    const { activePath } = this.env.editor.get();
    if (!activePath) return;
    try {
      await this.env.copyText(await this.env.client.absPath(activePath));
      this.env.notices.show('Copied path to clipboard');
    } catch {
      try {
        await this.env.copyText(activePath);
      } catch {
        // nothing more to try
      }
      this.env.notices.show('Copied vault path to clipboard');
    }
  }

  /** The sidebar's "Copy path": the same copying, one notice either way. */
  async copyPath(path: string): Promise<void> {
    try {
      await this.env.copyText(await this.env.client.absPath(path));
    } catch {
      await this.env.copyText(path).catch(() => undefined);
    }
    this.env.notices.show('Copied path to clipboard');
  }
}
