// An in-memory stand-in for the core client, for state-transition tests of
// the page's services. It answers with the core's own error texts and kinds; the
// real client and core are exercised end to end in e2e/.
import { ALREADY_EXISTS } from '../../core-client/client';
import { Failure } from '../../base/failure';
import type { DeletedRecord, HistoryOrigin, HistoryVersion, NativeSearchAnswer, TreeNode, VaultMove, WatchLimit, WriteOptions } from '../../core-client/types';
import { noLongerOnDisk } from '../documents';
import { baseName } from '../file-kinds';
import { linksFor } from '../links-record';
import { searchNotes, snippetAround } from '../note-search';
import { rewriteLinksForMove } from '../wiki-links';
import type { SessionClient } from '../session-services';

const NOT_FOUND = 'No such file or directory (os error 2)';

export class MemoryVault implements SessionClient {
  disk = new Map<string, string>();
  vaultPath = '/vault';
  failWrites = new Set<string>();
  failMove: string | null = null;
  reads: string[] = [];
  private listeners = new Set<(moves: VaultMove[]) => void>();
  /** What the local history was asked to keep, oldest first. */
  history: { path: string; content: string; origin: HistoryOrigin }[] = [];
  /** Set: the history refuses to keep anything, with this reason. */
  historyFailure: string | null = null;

  constructor(files: Record<string, string> = {}) {
    for (const [path, text] of Object.entries(files)) this.disk.set(path, text);
  }

  /** Holds reads of `path` until the answered function is called. */
  hold(path: string): () => void {
    let release!: () => void;
    this.gates.set(path, new Promise<void>((resolve) => (release = resolve)));
    return () => {
      this.gates.delete(path);
      release();
    };
  }
  private gates = new Map<string, Promise<void>>();

  /** The core's "vault-changed", with the renames its watcher paired. */
  emitChange(moves: VaultMove[] = []): void {
    for (const listener of this.listeners) listener(moves);
  }

  /** Another program renames an item (a file or a folder with all in it) and the watcher reports it. */
  moveOutside(from: string, to: string, report = true): void {
    for (const p of [...this.disk.keys()]) {
      if (p !== from && !p.startsWith(`${from}/`)) continue;
      const text = this.disk.get(p)!;
      this.disk.delete(p);
      this.disk.set(to + p.slice(from.length), text);
    }
    if (report) this.emitChange([{ from, to }]);
  }

  isDesktop = () => true;
  getVaultPath = async () => this.vaultPath;
  setVaultPath = async (path: string) => {
    if (path.includes('missing')) throw new Error('That folder does not exist');
    this.vaultPath = path;
  };
  listTree = async (): Promise<TreeNode[]> => {
    const root: TreeNode[] = [];
    const visible = [...this.disk.keys()].filter((p) => !p.split('/').some((s) => s.startsWith('.')));
    for (const path of visible.sort()) {
      let level = root;
      const parts = path.split('/');
      parts.forEach((name, i) => {
        const sub = parts.slice(0, i + 1).join('/');
        if (i === parts.length - 1) {
          level.push({ name, path: sub, type: 'file' });
          return;
        }
        let folder = level.find((n) => n.path === sub);
        if (!folder) {
          folder = { name, path: sub, type: 'folder', children: [] };
          level.push(folder);
        }
        level = folder.children!;
      });
    }
    return root;
  };
  listings = 0;
  listTreeIfChanged = async (since: string) => {
    this.listings += 1;
    const lines: string[] = [];
    const walk = (nodes: TreeNode[], depth: number) => {
      for (const node of nodes) {
        lines.push(`${node.type === 'folder' ? 'd' : 'f'}${depth} ${node.name.replace(/\\/g, '\\\\').replace(/\n/g, '\\n')}\n`);
        if (node.children) walk(node.children, depth + 1);
      }
    };
    walk(await this.listTree(), 0);
    // Parts of `partLines` lines, as the core sends a large listing.
    const parts: string[] = [];
    for (let i = 0; i < lines.length; i += this.partLines) parts.push(lines.slice(i, i + this.partLines).join(''));
    if (parts.length === 0) parts.push('');
    const stamp = parts.join('');
    this.heldParts = { stamp, parts };
    return stamp === since ? { stamp, entries: null, parts: 0 } : { stamp, entries: parts[0], parts: parts.length };
  };
  partLines = 1000;
  private heldParts: { stamp: string; parts: string[] } | null = null;
  listTreePart = async (stamp: string, part: number) => {
    if (!this.heldParts || this.heldParts.stamp !== stamp || part >= this.heldParts.parts.length) {
      throw new Error('The vault listing changed while it was being read; list it again');
    }
    return this.heldParts.parts[part];
  };
  listFiles = async () => [...this.disk.keys()].filter((p) => !p.split('/').some((s) => s.startsWith('.')));
  readFile = async (path: string) => {
    this.reads.push(path);
    await this.gates.get(path);
    if (!this.disk.has(path)) {
      if ([...this.disk.keys()].some((p) => p.startsWith(`${path}/`))) throw new Failure('Is a directory (os error 21)', 'not-regular');
      throw new Failure(NOT_FOUND, 'not-found');
    }
    return this.disk.get(path)!;
  };
  writeFile = async (path: string, content: string, options: WriteOptions = {}) => {
    const origin = options.origin ?? 'typed';
    if (this.failWrites.has(path)) throw new Error('No space left on device (os error 28)');
    if (options.mustExist && !this.disk.has(path)) throw new Failure(noLongerOnDisk(path), 'not-found');
    const created = !this.disk.has(path);
    // As the core does: the text a write replaces is kept first, labelled with what replaced it.
    if (!created && this.disk.get(path) !== content) this.keep(path, this.disk.get(path)!, origin, this.clock());
    this.disk.set(path, content);
    return { created };
  };
  createFile = async (path: string, content: string) => {
    if (this.disk.has(path) || [...this.disk.keys()].some((p) => p.startsWith(`${path}/`))) throw new Failure(ALREADY_EXISTS, 'exists');
    // Folders exist here only through their files: those with none under them are made now.
    const parts = path.split('/').slice(0, -1);
    const folders = parts.map((_, i) => parts.slice(0, i + 1).join('/'));
    const madeFolders = folders.filter((folder) => !this.holdsAnything(folder));
    return { ...(await this.writeFile(path, content)), madeFolders };
  };
  /** As the core: those of `folders` with nothing under them go (here they exist only through their files). */
  removeEmptyFolders = async (folders: readonly string[]) => {
    this.removedFolders.push(...folders.filter((folder) => !this.holdsAnything(folder)));
    return folders.filter((folder) => !this.holdsAnything(folder)).sort((a, b) => b.split('/').length - a.split('/').length);
  };
  /** Every folder removeEmptyFolders took away, in the order asked. */
  removedFolders: string[] = [];
  private holdsAnything(folder: string): boolean {
    return [...this.disk.keys()].some((p) => p.startsWith(`${folder}/`));
  }
  deletePath = async (path: string, options: { permanent?: boolean } = {}) => {
    const doomed = [...this.disk.keys()].filter((p) => p === path || p.startsWith(`${path}/`));
    if (!doomed.length) throw new Failure(NOT_FOUND, 'not-found');
    if (!options.permanent && !this.hasTrash) {
      throw new Failure(`“${baseName(path)}” cannot be moved to the trash: its drive has no trash.`, 'no-trash');
    }
    const time = this.clock();
    for (const p of doomed) {
      this.keep(p, this.disk.get(p)!, 'deleted', time);
      if (!options.permanent) this.trash.set(p, this.disk.get(p)!);
      this.disk.delete(p);
    }
  };

  // ---- the local history, as the core keeps it ----

  /** Whether the vault's drive has a desktop trash; without one a delete to the trash fails, changing nothing. */
  hasTrash = true;
  /** What was moved to the trash, by the path it had. */
  trash = new Map<string, string>();
  /** Every kept text, oldest first. */
  kept: (HistoryVersion & { path: string; text: string })[] = [];
  private nextVersion = 1;
  /** The history's clock (ms since the epoch); tests may set it. */
  clock = () => Date.now();

  private keep(path: string, text: string, origin: HistoryOrigin, time: number): void {
    this.kept.push({ id: this.nextVersion++, path, text, origin, time, size: new TextEncoder().encode(text).length });
  }

  historyVersions = async (path: string): Promise<HistoryVersion[]> =>
    this.kept
      .filter((v) => v.path === path)
      .reverse()
      .map(({ id, time, origin, size }) => ({ id, time, origin, size }));
  historyText = async (id: number) => {
    const version = this.kept.find((v) => v.id === id);
    if (!version) throw new Failure('That version is no longer in the local history', 'not-found');
    return version.text;
  };
  /** The latest delete of every path not back on disk, newest first. */
  historyDeleted = async (): Promise<DeletedRecord[]> => {
    const latest = new Map<string, DeletedRecord>();
    for (const v of this.kept) if (v.origin === 'deleted' && !this.disk.has(v.path)) latest.set(v.path, { path: v.path, time: v.time, version: v.id });
    return [...latest.values()].sort((a, b) => b.time - a.time || b.version - a.version);
  };
  historySize = async () => ({ bytes: this.kept.reduce((sum, v) => sum + v.size, 0) });
  historyClear = async () => {
    this.kept = [];
  };
  movePath = async (from: string, to: string) => {
    if (this.failMove) throw new Error(this.failMove);
    for (const p of [...this.disk.keys()]) {
      if (p === from || p.startsWith(`${from}/`)) {
        const text = this.disk.get(p)!;
        this.disk.delete(p);
        this.disk.set(to + p.slice(from.length), text);
      }
    }
    // A note's history follows it.
    for (const v of this.kept) if (v.path === from || v.path.startsWith(`${from}/`)) v.path = to + v.path.slice(from.length);
    return to;
  };
  revealPath = async (path: string) => {
    if (!this.disk.has(path)) throw new Failure('Path not found', 'not-found');
  };
  absPath = async (path: string) => `${this.vaultPath}/${path}`;
  closed = false;
  closeWindow = () => {
    this.closed = true;
  };
  stats: string[][] = [];
  /** A stamp from the text itself: it changes whenever the text does. */
  statFiles = async (paths: readonly string[]) => {
    this.stats.push([...paths]);
    return Object.fromEntries(paths.map((p) => [p, this.disk.has(p) ? `${this.disk.get(p)!.length}:${this.disk.get(p)}` : null]));
  };
  limitListeners = new Set<(limit: WatchLimit) => void>();
  onWatchLimited = (handler: (limit: WatchLimit) => void) => {
    this.limitListeners.add(handler);
    return () => this.limitListeners.delete(handler);
  };
  /** Who hears that the history could not be kept (`failHistory` tells them). */
  private historyListeners = new Set<(text: string) => void>();
  /** As the real client: a version that cannot be kept is told to the history listeners, never thrown. */
  recordHistory = async (path: string, content: string, origin: HistoryOrigin) => {
    if (this.historyFailure !== null) {
      this.failHistory(`The local history could not be kept: ${this.historyFailure}`);
      return null;
    }
    this.history.push({ path, content, origin });
    this.keep(path, content, origin, this.clock());
    return this.history.length;
  };
  onHistoryNotKept = (handler: (text: string) => void) => {
    this.historyListeners.add(handler);
    return () => void this.historyListeners.delete(handler);
  };
  failHistory(text: string): void {
    for (const listener of [...this.historyListeners]) listener(text);
  }
  onVaultChanged = (handler: (moves: VaultMove[]) => void) => {
    this.listeners.add(handler);
    return () => this.listeners.delete(handler);
  };

  // The core's finding commands, answered by the page functions that define them. The core
  // reads the files itself, so these reads are not the page's `reads`.
  private coreRead = async (path: string) => {
    if (!this.disk.has(path)) throw new Failure(NOT_FOUND, 'not-found');
    return this.disk.get(path)!;
  };
  searchNotes = async (query: string, limit: number): Promise<NativeSearchAnswer> => ({
    hits: await searchNotes(query, await this.listFiles(), this.coreRead, Math.max(limit, this.disk.size)),
    replaced: false,
  });
  searchSnippets = async (query: string, paths: readonly string[]) =>
    Promise.all(paths.map(async (path) => snippetAround(await this.coreRead(path).catch(() => ''), query)));
  linksRecord = async (path: string) => linksFor(path, await this.listFiles(), this.coreRead);
  /** As the core's one operation: the links are rewritten, then the item moved; a failed move puts the texts back. */
  moveWithLinks = async (from: string, to: string) => {
    const rewritten = await this.rewriteLinks(from, to);
    try {
      await this.movePath(from, to);
    } catch (error) {
      for (const file of rewritten) this.disk.set(file.path, file.previous);
      throw error;
    }
    // As the core answers: paths and stamps, never the texts.
    return { path: to, rewritten: rewritten.map((file) => ({ path: file.path, stamp: '' })), recovered: this.takeRecovered() };
  };
  /** The record of the open AI preview, as the core keeps it outside the vault. */
  previewRecord: { path: string; original: string | null; proposal: string } | null = null;
  previewBegin = async (path: string, original: string | null, proposal: string) => {
    this.previewRecord = { path, original, proposal };
  };
  previewEnd = async () => {
    this.previewRecord = null;
  };
  /** What the next recovery answers, as if an earlier start had been killed midway. */
  unfinished: string[] = [];
  private takeRecovered(): string[] {
    const found = this.unfinished;
    this.unfinished = [];
    return found;
  }
  /** Found at the next start, as after a crash: the move notices and the preview record. */
  recoverOperations = async () => ({ notices: this.takeRecovered(), preview: this.previewRecord });
  rewriteLinks = async (from: string, to: string) =>
    rewriteLinksForMove(from, to, await this.listFiles(), this.readFile, this.writeFile);
  /** Nothing is ever handed over from outside here. */
  takeOpenedPaths = async () => [];
  /** Files outside the vault handed over, by absolute path (what the desktop gave and the page took). */
  outsideFiles = new Map<string, string>();
  readOpenedFile = async (path: string): Promise<string> => {
    const text = this.outsideFiles.get(path);
    if (text === undefined) throw new Failure('Only a file given to Quorvane from outside can be read outside the vault', 'escapes');
    return text;
  };
  onOpenRequested = () => () => {};
  /** Nothing here runs long enough to report on. */
  taskProgress = async () => ({ active: false, phase: '', done: 0, total: 0 });
}
