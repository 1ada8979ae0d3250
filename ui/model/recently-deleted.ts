// "Recently deleted": the files and folders the local history can bring
// back, and putting them back. A file returns to its own path, created
// exclusively (never over something); when its place is taken the user names
// another. A folder's files all return, each taken place giving its file the
// "(restored)" name, and the notice line tells how many came back.
import { Observable } from '../base/observable';
import { failureKind, messageOf } from '../base/failure';
import type { CoreClient } from '../core-client';
import { groupDeleted, restoredPath, restoredSentence, type DeletedEntry } from './deleted-items';
import { baseName, joinPath, parentFolder } from './file-kinds';
import { checkTypedName } from './item-names';
import type { Notices } from './notices';

export type FileEntry = Extract<DeletedEntry, { kind: 'file' }>;

export interface RecentlyDeletedState {
  open: boolean;
  /** Newest first; null while being read. */
  entries: readonly DeletedEntry[] | null;
  /** Why reading or restoring failed, in words. */
  error: string | null;
  busy: boolean;
  /** A file whose place is taken, waiting for another name (`suggested` is the "(restored)" one). */
  naming: { entry: FileEntry; suggested: string; error: string | null } | null;
}

const CLOSED: RecentlyDeletedState = { open: false, entries: null, error: null, busy: false, naming: null };

/** How many "(restored N)" names a folder restore tries for one file before it gives up on it. */
const NAME_TRIES = 50;

export interface RecentlyDeletedEnvironment {
  client: Pick<CoreClient, 'historyDeleted' | 'historyText' | 'createFile'>;
  /** After a restore the tree shows the file, and a single file opens. */
  refreshTree(): Promise<void>;
  openFile(path: string): Promise<void>;
  notices: Pick<Notices, 'show'>;
}

export class RecentlyDeleted extends Observable<RecentlyDeletedState> {
  private request = 0;

  constructor(private readonly env: RecentlyDeletedEnvironment) {
    super(CLOSED);
  }

  async show(): Promise<void> {
    this.set({ ...CLOSED, open: true });
    await this.reload();
  }

  close(): void {
    this.request += 1;
    this.set(CLOSED);
  }

  /** Reads the list again (after a restore: what came back leaves it). */
  async reload(): Promise<void> {
    const request = ++this.request;
    try {
      const entries = groupDeleted(await this.env.client.historyDeleted());
      if (request === this.request) this.patch({ entries });
    } catch (error) {
      if (request === this.request) this.patch({ entries: [], error: messageOf(error, 'The deleted notes could not be read.') });
    }
  }

  /** Puts an entry back; a file whose place is taken waits for a name instead. */
  async restore(entry: DeletedEntry): Promise<void> {
    if (this.get().busy) return;
    this.patch({ busy: true, error: null, naming: null });
    try {
      if (entry.kind === 'folder') await this.restoreFolder(entry);
      else await this.restoreFile(entry, entry.path, false);
    } finally {
      if (this.get().open) this.patch({ busy: false });
    }
  }

  /** Restores the file waiting for a name under `typed`, in its own folder. */
  async restoreAs(typed: string): Promise<void> {
    const naming = this.get().naming;
    if (!naming || this.get().busy) return;
    const check = checkTypedName(typed, 'rename');
    if (check.kind !== 'ok') {
      this.patch({ naming: { ...naming, error: check.kind === 'refused' ? check.message : 'A name is required.' } });
      return;
    }
    this.patch({ busy: true });
    try {
      await this.restoreFile(naming.entry, joinPath(parentFolder(naming.entry.path), check.name), true);
    } finally {
      if (this.get().open) this.patch({ busy: false });
    }
  }

  cancelNaming(): void {
    if (this.get().naming) this.patch({ naming: null });
  }

  /** `named`: the user chose `target` after the file's own place was found taken. */
  private async restoreFile(entry: FileEntry, target: string, named: boolean): Promise<void> {
    let text: string;
    try {
      text = await this.env.client.historyText(entry.version);
      await this.env.client.createFile(target, text);
    } catch (error) {
      if (failureKind(error) === 'exists') {
        const suggested = baseName(restoredPath(entry.path));
        this.patch({
          naming: named
            ? { entry, suggested, error: `“${baseName(target)}” is taken too: choose another name.` }
            : { entry, suggested, error: null },
        });
        return;
      }
      const words = `Could not restore “${baseName(entry.path)}”: ${messageOf(error, 'it could not be written')}`;
      if (named && this.get().naming) this.patch({ naming: { ...this.get().naming!, error: words } });
      else this.patch({ error: words });
      return;
    }
    this.close();
    await this.env.refreshTree().catch(() => undefined);
    await this.env.openFile(target);
    this.env.notices.show(`Restored “${baseName(target)}”.`);
  }

  private async restoreFolder(entry: Extract<DeletedEntry, { kind: 'folder' }>): Promise<void> {
    let restored = 0;
    const failed: string[] = [];
    for (const file of entry.files) {
      try {
        const text = await this.env.client.historyText(file.version);
        if (!(await this.createBeside(file.path, text))) failed.push(`“${baseName(file.path)}”: no free name beside it`);
        else restored += 1;
      } catch (error) {
        failed.push(`“${baseName(file.path)}”: ${messageOf(error, 'it could not be written')}`);
      }
    }
    await this.env.refreshTree().catch(() => undefined);
    if (failed.length === 0) {
      this.close();
      this.env.notices.show(restoredSentence(restored, entry.path));
      return;
    }
    const told = restored > 0 ? `${restoredSentence(restored, entry.path)} ` : '';
    this.patch({ error: `${told}Not restored: ${failed.join('; ')}.` });
    await this.reload();
  }

  /** Creates the file at its path, or under the first free "(restored)" name; false when none was free. */
  private async createBeside(path: string, text: string): Promise<boolean> {
    const tried = new Set<string>();
    let target = path;
    for (let attempt = 0; attempt <= NAME_TRIES; attempt += 1) {
      try {
        await this.env.client.createFile(target, text);
        return true;
      } catch (error) {
        if (failureKind(error) !== 'exists') throw error;
        tried.add(target);
        target = restoredPath(path, (candidate) => tried.has(candidate));
      }
    }
    return false;
  }

  private patch(changes: Partial<RecentlyDeletedState>): void {
    this.set({ ...this.get(), ...changes });
  }
}
