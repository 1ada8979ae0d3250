// Follows outside changes to the vault: the core's change events (a poll in
// browser mode) list the tree again and compare every loaded file with the
// disk; the document model decides what a difference means. Open files that
// another program renamed follow the rename first, so their words are saved
// at the new path rather than found missing at the old one.
import type { CoreClient, VaultMove, WatchLimit } from '../core-client';
import type { DocumentModel } from './documents';
import type { EditorGroup } from './editor-group';
import type { Notices } from './notices';
import { movedPaths, movesToFollow } from './outside-moves';
import type { VaultTree } from './vault-tree';

export const POLL_INTERVAL_MS = 3000;

/**
 * Says once that part of the vault is looked at by polling, with the number
 * of folders that could be watched (what the core hit, which other programs'
 * watches make smaller than the setting) and how to lift the system's limit.
 */
export function watchLimitNotice({ limit, setting }: WatchLimit): string {
  const count = (n: number) => n.toLocaleString('en-US');
  const watched = limit === null ? '' : ` (it could watch ${count(limit)} of them)`;
  const now = setting === null ? '' : ` (now ${count(setting)}, shared by all your programs)`;
  const raised = setting !== null && setting >= DEFAULT_RAISED_LIMIT ? setting * 2 : DEFAULT_RAISED_LIMIT;
  return (
    `This vault has more folders than the system lets Quorvane watch${watched}; changes in the others are picked up every few seconds. ` +
    `To watch them all, raise the limit${now}: sudo sysctl fs.inotify.max_user_watches=${raised}`
  );
}

const DEFAULT_RAISED_LIMIT = 524288;

export interface VaultWatchEnvironment {
  client: Pick<CoreClient, 'isDesktop' | 'onVaultChanged' | 'onWatchLimited' | 'statFiles'>;
  tree: VaultTree;
  documents: DocumentModel;
  editor: Pick<EditorGroup, 'openPaths' | 'itemMoved'>;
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
  /** Renames reported and not yet looked at, oldest first. */
  private pendingMoves: VaultMove[] = [];

  constructor(private readonly env: VaultWatchEnvironment) {}

  /** Subscribes to outside changes; answers the way to stop. */
  watch(): () => void {
    const { client } = this.env;
    this.stopWatching?.();
    if (client.isDesktop()) {
      this.stopWatching = client.onVaultChanged((moves) => {
        this.pendingMoves.push(...moves);
        void this.refreshFromDisk();
      });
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
    await this.followMoves();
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

  /** Open files carried off by the renames reported so far follow them where the disk agrees. */
  private async followMoves(): Promise<void> {
    const moves = this.pendingMoves.splice(0);
    if (moves.length === 0) return;
    const open = this.env.editor.openPaths();
    const moved = movedPaths(open, moves);
    if (moved.size === 0) return;
    let stamps: Record<string, string | null> | null = null;
    try {
      stamps = await this.env.client.statFiles([...new Set([...moved.keys(), ...moved.values()])]);
    } catch {
      // The disk cannot be asked: the watcher's word stands.
    }
    for (const [from, to] of movesToFollow(moved, stamps, open)) void this.env.editor.itemMoved(from, to, []);
  }
}
