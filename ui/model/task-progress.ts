// The words of the progress line for a long core task, from what the core
// reports (its phase and counts). Plain functions.
import type { TaskProgress } from '../core-client/types';

export type ProgressTask = 'rewrite_links' | 'listing';

const count = (n: number) => n.toLocaleString('en-US');
const notes = (n: number) => (n === 1 ? 'note' : 'notes');

/** The line to show, or null when there is nothing worth saying yet. */
export function progressText(task: ProgressTask, progress: TaskProgress): string | null {
  if (!progress.active) return null;
  if (task === 'listing') return progress.done > 0 ? `Reading the vault: ${count(progress.done)} items…` : 'Reading the vault…';
  if (progress.phase === 'scan') return `Finding links to update: ${count(progress.done)} of ${count(progress.total)} ${notes(progress.total)}…`;
  if (progress.phase === 'write') {
    return `Updating links in ${count(Math.max(1, progress.done))} of ${count(progress.total)} ${notes(progress.total)}…`;
  }
  return 'Updating links…';
}
