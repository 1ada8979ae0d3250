// The progress line of a long core task ("Updating links in 312 of 4,000
// notes…"). A service of its own, so a progress tick renders only the line.
import { Observable } from '../base/observable';
import type { CoreClient } from '../core-client';
import { progressText, type ProgressTask } from './task-progress';

/** A task shorter than this shows no progress line. */
const PROGRESS_SHOWN_AFTER_MS = 300;
const PROGRESS_POLL_MS = 200;

export class ProgressLine extends Observable<{ progress: string | null }> {
  constructor(private readonly client: Pick<CoreClient, 'isDesktop' | 'taskProgress'>) {
    super({ progress: null });
  }

  /**
   * Waits for `work`, showing the core's progress of `task` on the line once
   * it has run a moment; the line goes when the work ends.
   */
  async during<T>(task: ProgressTask, work: Promise<T>): Promise<T> {
    if (!this.client.isDesktop()) return work;
    let done = false;
    let shown = false;
    const watch = async () => {
      await new Promise((resolve) => setTimeout(resolve, PROGRESS_SHOWN_AFTER_MS));
      while (!done) {
        try {
          const text = progressText(task, await this.client.taskProgress(task));
          if (done) break;
          if (text !== null) {
            shown = true;
            this.set({ progress: text });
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
      if (shown) this.set({ progress: null });
    }
  }
}
