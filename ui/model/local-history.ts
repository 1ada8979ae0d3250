// The local history of one note as the window shows it: its earlier
// versions, the one chosen beside the note's current text, and Restore, which
// gives the note that text again through the document model (an edit Undo
// takes back) and saves it as a restore, so the text it replaces is kept too.
import { Observable } from '../base/observable';
import { failureKind, messageOf } from '../base/failure';
import type { CoreClient } from '../core-client';
import type { HistoryVersion } from '../core-client/types';
import type { DocumentModel } from './documents';
import { baseName } from './file-kinds';
import { whenWords } from './history-words';
import type { Notices } from './notices';

export interface LocalHistoryState {
  /** The note whose history is shown; null while closed. */
  path: string | null;
  /** Newest first; null while being read. */
  versions: readonly HistoryVersion[] | null;
  /** Why the list, a comparison or a restore failed, in words. */
  error: string | null;
  selected: number | null;
  /** The chosen version's text beside the note's current one; null while being read. */
  comparison: { id: number; before: string; current: string } | null;
  restoring: boolean;
}

const CLOSED: LocalHistoryState = { path: null, versions: null, error: null, selected: null, comparison: null, restoring: false };

export interface LocalHistoryEnvironment {
  client: Pick<CoreClient, 'historyVersions' | 'historyText' | 'readFile'>;
  documents: Pick<DocumentModel, 'textOf' | 'saveText'>;
  notices: Pick<Notices, 'show'>;
  now?: () => number;
}

export class LocalHistory extends Observable<LocalHistoryState> {
  /** Counts requests, so an answer for a note or version no longer shown is dropped. */
  private request = 0;

  constructor(private readonly env: LocalHistoryEnvironment) {
    super(CLOSED);
  }

  /** Opens the history of `path` and reads its versions. */
  async show(path: string): Promise<void> {
    const request = ++this.request;
    this.set({ ...CLOSED, path });
    try {
      const versions = await this.env.client.historyVersions(path);
      if (request === this.request) this.patch({ versions });
    } catch (error) {
      if (request === this.request) this.patch({ versions: [], error: messageOf(error, 'The local history could not be read.') });
    }
  }

  close(): void {
    this.request += 1;
    this.set(CLOSED);
  }

  /** Chooses a version and reads it with the note's current text, for the comparison. */
  async select(id: number): Promise<void> {
    const { path } = this.get();
    if (path === null) return;
    const request = ++this.request;
    this.patch({ selected: id, comparison: null, error: null });
    try {
      const [before, current] = await Promise.all([this.env.client.historyText(id), this.currentText(path)]);
      if (request === this.request) this.patch({ comparison: { id, before, current } });
    } catch (error) {
      if (request === this.request) this.patch({ error: messageOf(error, 'That version could not be read.') });
    }
  }

  /**
   * Gives the note the chosen version's text and saves it as a restore. The
   * history closes and the notice line tells; a failure stays in the view.
   */
  async restore(): Promise<boolean> {
    const { path, comparison, versions, restoring } = this.get();
    if (path === null || comparison === null || restoring) return false;
    const request = this.request;
    this.patch({ restoring: true, error: null });
    try {
      await this.env.documents.saveText(path, comparison.before, 'restore');
    } catch (error) {
      if (request === this.request) this.patch({ restoring: false, error: `Could not restore ${baseName(path)}: ${messageOf(error, 'the note could not be saved')}` });
      return false;
    }
    const version = versions?.find((v) => v.id === comparison.id);
    const when = version ? ` from ${whenWords(version.time, (this.env.now ?? Date.now)())}` : '';
    if (request === this.request) this.close();
    this.env.notices.show(`Restored “${baseName(path)}” to its version${when}.`);
    return true;
  }

  /** What the note holds now: the open text, else the disk's ("" when it is gone). */
  private async currentText(path: string): Promise<string> {
    const open = this.env.documents.textOf(path);
    if (open !== undefined) return open;
    try {
      return await this.env.client.readFile(path);
    } catch (error) {
      if (failureKind(error) === 'not-found') return '';
      throw error;
    }
  }

  private patch(changes: Partial<LocalHistoryState>): void {
    this.set({ ...this.get(), ...changes });
  }
}
