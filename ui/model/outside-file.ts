// A file handed over from outside that lies in no workspace, shown in the
// window where it is, read-only: its path, and its text once read. Showing
// one replaces the last; nothing of it is ever written.
import { messageOf } from '../base/failure';
import { Observable } from '../base/observable';
import type { CoreClient } from '../core-client';
import { isTextPath } from './file-kinds';

export interface OutsideFileState {
  /** Absolute; null when none is shown. */
  path: string | null;
  /** Its text, once read; null while reading, after a failure, or for a kind that is not read. */
  text: string | null;
  error: string | null;
}

const NONE: OutsideFileState = { path: null, text: null, error: null };

export class OutsideFile extends Observable<OutsideFileState> {
  /** Counts shows and closes: a read that lost the race to a later one is dropped. */
  private request = 0;

  constructor(private readonly client: Pick<CoreClient, 'readOpenedFile'>) {
    super(NONE);
  }

  async show(path: string): Promise<void> {
    const request = ++this.request;
    this.set({ path, text: null, error: null });
    // An image, a PDF…: shown by name only, as in a vault.
    if (!isTextPath(path)) return;
    try {
      const text = await this.client.readOpenedFile(path);
      if (request === this.request) this.set({ path, text, error: null });
    } catch (error) {
      if (request === this.request) this.set({ path, text: null, error: messageOf(error, 'Could not open that file') });
    }
  }

  close(): void {
    this.request += 1;
    if (this.get().path !== null) this.set(NONE);
  }
}
