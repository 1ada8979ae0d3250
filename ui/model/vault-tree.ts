// The vault's tree and its flat file list, listed from the core. A large
// listing is read and digested in steps, each its own task, so the window
// keeps answering; a listing begun before the first render is taken over.
import { Observable } from '../base/observable';
import { nextTask } from '../base/next-task';
import type { CoreClient } from '../core-client';
import { flattenTree, ListingReader, shareUnchangedInParts } from '../core-client/tree';
import type { ListingDifference, TreeNode } from '../core-client/types';
import { applyListingDifference } from './listing-difference';
import { prepareWikiResolver, updateWikiResolver } from './wiki-links';

export interface VaultTreeState {
  tree: TreeNode[];
  allFiles: string[];
}

export type TreeClient = Pick<CoreClient, 'isDesktop' | 'listTree' | 'listTreeIfChanged' | 'listTreePart' | 'onVaultChanged'>;

/** How many items of a listing are read in one task. */
const LISTING_LINES_PER_TASK = 10_000;

interface Listed {
  stamp: string;
  /** The whole listing; null when unchanged or when `difference` says what changed. */
  tree: TreeNode[] | null;
  difference?: ListingDifference;
}

interface EarlyListing {
  vaultPath: string;
  listing: Promise<Listed>;
  changed: boolean;
  stop(): void;
}

export class VaultTree extends Observable<VaultTreeState> {
  /** Counts listings, so that an older one finishing late changes nothing. */
  private listRequest = 0;
  /** The stamp of the listing the tree was made from ("" for none yet). */
  private listingStamp = '';
  /** The listing begun before the first render, with whether the vault changed since. */
  private early: EarlyListing | null = null;

  constructor(
    private readonly client: TreeClient,
    /** The folder of the workspace shown, which an early listing must be of to be taken. */
    private readonly currentVault: () => string | null,
  ) {
    super({ tree: [], allFiles: [] });
  }

  /** Begins listing `vaultPath` once `pointed` is done; the next `refresh` takes it unless the vault changed meanwhile. */
  listEarly(vaultPath: string, pointed: Promise<void>): void {
    if (this.early) return;
    const early: EarlyListing = {
      vaultPath,
      listing: pointed.then(() => this.listIfChanged('')),
      changed: false,
      stop: () => {},
    };
    early.listing.catch(() => {}); // a failure is met again by listing afresh
    early.stop = this.client.onVaultChanged(() => {
      early.changed = true;
    });
    this.early = early;
  }

  /** The vault the early listing is of, if one was begun. */
  earlyVault(): string | null {
    return this.early?.vaultPath ?? null;
  }

  dropEarlyListing(): void {
    this.early?.stop();
    this.early = null;
  }

  /** Forgets the tree (another vault is about to be listed, or the window starts afresh). */
  reset(): void {
    this.dropEarlyListing();
    this.listingStamp = '';
    this.listRequest += 1;
    this.set({ tree: [], allFiles: [] });
  }

  /**
   * Lists the vault again; nothing changes when the listing is the one the
   * tree was made from, and a change from it comes as its difference.
   */
  async refresh(): Promise<void> {
    const request = ++this.listRequest;
    const held = this.get();
    let { stamp, tree: listed, difference } = (await this.takeEarlyListing()) ?? (await this.listIfChanged(this.listingStamp));
    if (difference) {
      // Only for the tree it was computed from, and only as the latest listing asked for.
      if (request !== this.listRequest || this.get() !== held) return;
      const applied = applyListingDifference(held.tree, held.allFiles, difference);
      if (applied) {
        this.listingStamp = stamp;
        this.set({ tree: applied.tree, allFiles: applied.allFiles });
        void updateWikiResolver(held.allFiles, applied.allFiles, applied.removedFiles, applied.addedFiles);
        return;
      }
      // It does not fit what the page holds: the whole listing then.
      ({ stamp, tree: listed } = await this.listIfChanged(''));
    }
    // The same listing as the tree was made from: nothing crossed the bridge, nothing to do.
    if (listed === null) return;
    // A large listing is digested in steps, each its own task, so the window keeps answering.
    await nextTask();
    if (request !== this.listRequest) return;
    const previous = this.get().tree;
    // Most changes (our own saves among them) leave the listing as it was: nothing to draw again.
    const tree = await shareUnchangedInParts(previous, listed, nextTask);
    if (this.get().tree !== previous) return;
    if (tree === previous) {
      this.listingStamp = stamp;
      return;
    }
    await nextTask();
    const allFiles = flattenTree(tree);
    await nextTask();
    // A later listing has the last word.
    if (request !== this.listRequest || this.get().tree !== previous) return;
    this.listingStamp = stamp;
    this.set({ tree, allFiles });
    // Links are resolved against the new list; its table is built now, in steps, rather than at the first click.
    void prepareWikiResolver(allFiles);
  }

  /**
   * The vault's listing, with `tree` null when its stamp is `since` (the
   * listing the tree was made from). A large listing is read in parts, each
   * its own reply, so no single one holds the page for long.
   */
  private async listIfChanged(since: string): Promise<Listed> {
    // Without stamps (browser mode) the whole listing comes every time.
    if (!this.client.isDesktop()) return { stamp: '', tree: await this.client.listTree() };
    const { stamp, entries, parts, difference } = await this.client.listTreeIfChanged(since, since !== '');
    if (entries === null) return { stamp, tree: null, difference };
    const texts = [entries];
    for (let part = 1; part < parts; part++) texts.push(await this.client.listTreePart(stamp, part));
    const reader = new ListingReader(texts);
    while (reader.read(LISTING_LINES_PER_TASK)) await nextTask();
    return { stamp, tree: reader.tree() };
  }

  /** The early listing, when it is still the vault's and nothing changed since it began. */
  private async takeEarlyListing(): Promise<Listed | null> {
    const early = this.early;
    this.early = null;
    if (!early) return null;
    // Still listening while the listing is awaited: a change meanwhile makes it stale too.
    try {
      if (this.listingStamp !== '' || early.vaultPath !== this.currentVault()) return null;
      const listed = await early.listing;
      return early.changed ? null : listed;
    } catch {
      return null;
    } finally {
      early.stop();
    }
  }
}
