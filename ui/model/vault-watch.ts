// Follows outside changes to the vault: the core's change events (a poll in
// browser mode) list the tree again and compare every loaded file with the
// disk; the document model decides what a difference means.
import type { CoreClient } from '../core-client';
import type { DocumentModel } from './documents';
import type { Notices } from './notices';
import type { VaultTree } from './vault-tree';

export const POLL_INTERVAL_MS = 3000;

/** Says once that part of the vault is looked at by polling, and how to lift the system's limit. */
export function watchLimitNotice(limit: number | null): string {
  const allowed = limit === null ? 'its limit' : `its limit of ${limit.toLocaleString('en-US')}`;
  return (
    `This vault has more folders than the system lets Quorvane watch (${allowed}); changes in the others are picked up every few seconds. ` +
    'To watch them all, raise the limit: sudo sysctl fs.inotify.max_user_watches=524288'
  );
}

export interface VaultWatchEnvironment {
  client: Pick<CoreClient, 'isDesktop' | 'onVaultChanged' | 'onWatchLimited' | 'statFiles'>;
  tree: VaultTree;
  documents: DocumentModel;
  notices: Notices;
  /** Interval of the disk poll in browser mode; 3000 ms in the app. */
  pollIntervalMs?: number;
}

export class VaultWatch {
  private stopWatching: (() => void) | null = null;
  private refreshing: Promise<void> | null = null;
  private refreshAgain = false;
  /** The disk stamp of each open file as last compared. */
  private stamps = new Map<string, string | null>();

  constructor(private readonly env: VaultWatchEnvironment) {}

  /** Subscribes to outside changes; answers the way to stop. */
  watch(): () => void {
    const { client } = this.env;
    this.stopWatching?.();
    if (client.isDesktop()) {
      this.stopWatching = client.onVaultChanged(() => void this.refreshFromDisk());
    } else {
      const timer = setInterval(() => void this.refreshFromDisk(), this.env.pollIntervalMs ?? POLL_INTERVAL_MS);
      this.stopWatching = () => clearInterval(timer);
    }
    const stopLimit = client.onWatchLimited((limit) => this.env.notices.show(watchLimitNotice(limit)));
    const stop = this.stopWatching;
    return () => {
      stop();
      stopLimit();
      if (this.stopWatching === stop) this.stopWatching = null;
    };
  }

  /** Lists the tree again and compares the loaded files; passes never overlap, changes during one bring one more. */
  refreshFromDisk(): Promise<void> {
    if (this.refreshing) {
      this.refreshAgain = true;
      return this.refreshing;
    }
    this.refreshing = (async () => {
      try {
        do {
          this.refreshAgain = false;
          await this.refreshPass();
        } while (this.refreshAgain);
      } finally {
        this.refreshing = null;
      }
    })();
    return this.refreshing;
  }

  private async refreshPass(): Promise<void> {
    const { documents } = this.env;
    try {
      await this.env.tree.refresh();
    } catch {
      // A vault that cannot be listed now is tried again at the next change.
      return;
    }
    const paths = documents.paths();
    for (const path of [...this.stamps.keys()]) if (!documents.has(path)) this.stamps.delete(path);
    if (paths.length === 0) return;
    let changed = paths;
    try {
      // One call for all open files; only those whose stamp moved are read again.
      const stamps = await this.env.client.statFiles(paths);
      changed = paths.filter((path) => {
        const stamp = stamps[path] ?? null;
        const seen = this.stamps.get(path);
        this.stamps.set(path, stamp);
        return stamp === null || stamp !== seen;
      });
    } catch {
      // No stamps to go by: every open file is compared.
    }
    await Promise.all(changed.map((path) => documents.check(path)));
  }
}
