// The local history as a whole, for Settings: how much room it takes on
// this computer, and clearing it (asked first: what it kept is gone then).
import { Observable } from '../base/observable';
import { messageOf } from '../base/failure';
import type { CoreClient } from '../core-client';
import type { Questions } from './questions';

export interface HistoryStorageState {
  /** The bytes the history takes; null until measured. */
  bytes: number | null;
  /** Why measuring or clearing failed, in words. */
  error: string | null;
  clearing: boolean;
}

export const CLEAR_HISTORY_QUESTION =
  'Clear the local history of this vault? Earlier versions and deleted notes kept here can no longer be restored.';

export class HistoryStorage extends Observable<HistoryStorageState> {
  private request = 0;

  constructor(
    private readonly client: Pick<CoreClient, 'historySize' | 'historyClear'>,
    private readonly questions: Pick<Questions, 'ask'>,
  ) {
    super({ bytes: null, error: null, clearing: false });
  }

  /** Reads the size afresh: the database's files when the core knows them, else the texts kept. */
  async measure(): Promise<void> {
    const request = ++this.request;
    try {
      const size = await this.client.historySize();
      if (request === this.request) this.patch({ bytes: size.fileBytes ?? size.bytes, error: null });
    } catch (error) {
      if (request === this.request) this.patch({ error: messageOf(error, 'The size of the local history could not be read.') });
    }
  }

  /** Asks, then clears the vault's history and measures again. Answers whether it was cleared. */
  async clear(): Promise<boolean> {
    if (this.get().clearing) return false;
    const yes = await new Promise<boolean>((answered) =>
      this.questions.ask({ kind: 'clearHistory', message: CLEAR_HISTORY_QUESTION, confirmLabel: 'Clear History', danger: true }, answered),
    );
    if (!yes) return false;
    this.patch({ clearing: true, error: null });
    try {
      await this.client.historyClear();
    } catch (error) {
      this.patch({ clearing: false, error: `Could not clear the local history: ${messageOf(error, 'the core refused')}` });
      return false;
    }
    this.patch({ clearing: false });
    await this.measure();
    return true;
  }

  private patch(changes: Partial<HistoryStorageState>): void {
    this.set({ ...this.get(), ...changes });
  }
}
