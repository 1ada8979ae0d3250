// The document model: for every loaded file, the text last read from or
// written to disk (the base), the text being edited, and what state it is in.
// It owns the automatic save and the save action, so a text reaches the disk
// one way only, and it decides what an outside change means: a file is in
// conflict only when the disk differs from its base, never merely because the
// user has typed. Plain TypeScript: views subscribe to the file they show.
// A file that went from disk without our doing is never made again behind
// the user's back: its saves replace only a file that is there. Every save
// names the stamp the file had when it held the base, so the core writes
// nothing over a change another program made since (kind changed-on-disk).
import { Failure, failureKind, messageOf } from '../base/failure';
import type { HistoryOrigin } from '../core-client/types';

export type DocumentState = 'clean' | 'dirty' | 'saving' | 'conflict' | 'gone';

/** Where a text change came from: the user's editor, the disk, or the program (a proposal, a save with a text). */
export type ChangeOrigin = 'user' | 'disk' | 'program';

export interface DocumentClient {
  readFile(path: string): Promise<string>;
  /** The text with the file's stamp as it was read (null where no stamps are kept). */
  readFileStamped?(path: string): Promise<{ text: string; stamp: string | null }>;
  /**
   * With `mustExist`, fails with kind not-found rather than create a file that is not there;
   * `origin` labels the text this write replaces in the local history ("typed" when left out).
   */
  writeFile(path: string, text: string, options?: { mustExist?: boolean; origin?: HistoryOrigin; expectStamp?: string }): Promise<unknown>;
  /** Makes a file only where nothing is (kind exists otherwise). */
  createFile(path: string, text: string): Promise<unknown>;
  /** Keeps a text the window is about to drop in the file's local history; never fails. */
  recordHistory(path: string, text: string, origin: 'outside'): Promise<unknown>;
}

export interface DocumentModelOptions {
  client: DocumentClient;
  /** Pause after the last edit before the automatic save; 1500 ms in the app. */
  autosaveDelayMs?: number;
  /** A save nobody waits for (the automatic one, "Keep my version") failed. */
  onSaveFailed?(path: string, message: string): void;
  /** A text of the file reached the disk, by whichever save. */
  onSaved?(path: string): void;
}

export const AUTOSAVE_DELAY_MS = 1500;

/** What a view of one file hears: the text changed (and from where), or only its state. */
export type DocumentEvent = { kind: 'text'; origin: ChangeOrigin; text: string } | { kind: 'state' };

interface Doc {
  /** Stays the same when the file moves, so a view can outlive a change of path. */
  id: number;
  path: string;
  base: string;
  text: string;
  /** Counts text changes; `savedSeq` is the one whose text is on disk. */
  editSeq: number;
  savedSeq: number;
  /** The sequence number the latest write started with, while writes are in flight. */
  writingSeq: number | null;
  writes: number;
  /** Bumps whenever the base changes or a write starts, so a disk read that overlapped either is dropped. */
  generation: number;
  /** A disk check skipped during a write runs again once the write is done. */
  recheck: boolean;
  /** The disk's text while the user's edits and an outside change wait for a decision. */
  disk: string | null;
  gone: boolean;
  timer: ReturnType<typeof setTimeout> | null;
  /** Open questions ("Close without saving"…) that hold the automatic save. */
  holds: number;
  /** Disk reads in flight; an automatic save due meanwhile waits for their answer. */
  checks: number;
  saveAfterCheck: boolean;
  /** The text of this window's last write of the file, if it wrote it since loading it. */
  written: string | null;
  /** The file's stamp when it last held the base; null until a stamped read or a write tells it. */
  stamp: string | null;
}

/** How many times a save looks again when the file's stamp moved but its text is still the base. */
const STAMP_RETRIES = 3;

/** The words of a save that found the file changed by another program: nothing was written. */
export function changedOnDisk(path: string): string {
  return `\u201c${path.slice(path.lastIndexOf('/') + 1)}\u201d changed on disk since it was last read: nothing was written.`;
}

const stampOfAnswer = (answer: unknown): string | null => {
  const stamp = answer !== null && typeof answer === 'object' ? (answer as { stamp?: unknown }).stamp : undefined;
  return typeof stamp === 'string' && stamp !== '' ? stamp : null;
};

/** The words of a file that left the disk: said by a save refused for it. */
export function noLongerOnDisk(path: string): string {
  return `\u201c${path.slice(path.lastIndexOf('/') + 1)}\u201d is no longer on disk: another program moved or deleted it.`;
}

function stateOf(doc: Doc): DocumentState {
  if (doc.gone) return 'gone';
  if (doc.disk !== null) return 'conflict';
  if (doc.editSeq !== doc.savedSeq) return doc.writingSeq === doc.editSeq ? 'saving' : 'dirty';
  return doc.writes > 0 ? 'saving' : 'clean';
}

/** A file with words that are not on disk: it asks before closing. */
export const isUnsavedState = (state: DocumentState | undefined): boolean =>
  state === 'dirty' || state === 'saving' || state === 'conflict' || state === 'gone';

export class DocumentModel {
  private docs = new Map<string, Doc>();
  private globalListeners = new Set<() => void>();
  private statesSnapshot: ReadonlyMap<string, DocumentState> = new Map();
  private conflictSnapshot: readonly string[] = [];
  /** Paths in conflict, in the order their questions arose. */
  private conflictQueue: string[] = [];
  private nextId = 1;

  constructor(private readonly options: DocumentModelOptions) {}

  // ---- reading ----

  has = (path: string): boolean => this.docs.has(path);
  /** The loaded file's identity, kept across moves (a view's key). */
  idOf = (path: string): number | undefined => this.docs.get(path)?.id;
  textOf = (path: string): string | undefined => this.docs.get(path)?.text;
  baseOf = (path: string): string | undefined => this.docs.get(path)?.base;
  /** What this window last wrote to the file while loaded (an outside write changes the base, not this). */
  writtenOf = (path: string): string | undefined => this.docs.get(path)?.written ?? undefined;
  stateOf = (path: string): DocumentState | undefined => {
    const doc = this.docs.get(path);
    return doc && stateOf(doc);
  };
  /** The disk's text of a file in conflict. */
  diskTextOf = (path: string): string | undefined => this.docs.get(path)?.disk ?? undefined;
  paths = (): string[] => [...this.docs.keys()];

  /** Every loaded file's state; a new map only when some state changes, never per keystroke. */
  states = (): ReadonlyMap<string, DocumentState> => this.statesSnapshot;
  /** Files waiting for "Reload from disk" or "Keep my version", oldest first. */
  conflicts = (): readonly string[] => this.conflictSnapshot;
  unsavedPaths = (): string[] => [...this.statesSnapshot].filter(([, s]) => isUnsavedState(s)).map(([p]) => p);
  hasUnsaved = (): boolean => [...this.statesSnapshot.values()].some(isUnsavedState);
  isUnsaved = (path: string): boolean => isUnsavedState(this.statesSnapshot.get(path));

  /** Hears every change of one file: its text (with origin) and its state. */
  subscribe(path: string, listener: (event: DocumentEvent) => void): () => void {
    // A subscription of its own, so it is found wherever a move has taken it.
    const entry = (event: DocumentEvent) => listener(event);
    let set = this.fileListeners.get(path);
    if (!set) this.fileListeners.set(path, (set = new Set()));
    set.add(entry);
    return () => {
      for (const [key, listeners] of this.fileListeners) {
        if (!listeners.delete(entry)) continue;
        if (listeners.size === 0) this.fileListeners.delete(key);
        return;
      }
    };
  }
  // Listeners are kept by path, not on the document, so a view may subscribe before its text is loaded.
  // A moved file takes its listeners along: its view hears it at the new path before it renders again.
  private fileListeners = new Map<string, Set<(event: DocumentEvent) => void>>();

  /** Hears changes of the states map, the conflict queue and which files are loaded. */
  subscribeAll = (listener: () => void): (() => void) => {
    this.globalListeners.add(listener);
    return () => this.globalListeners.delete(listener);
  };

  // ---- loading and forgetting ----

  /** A text just read from disk; a file already loaded keeps what it has. */
  open(path: string, text: string): void {
    if (this.docs.has(path)) return;
    this.docs.set(path, {
      id: this.nextId++,
      path,
      base: text,
      text,
      editSeq: 0,
      savedSeq: 0,
      writingSeq: null,
      writes: 0,
      generation: 0,
      recheck: false,
      disk: null,
      gone: false,
      timer: null,
      holds: 0,
      checks: 0,
      saveAfterCheck: false,
      written: null,
      stamp: null,
    });
    this.publish();
    this.emit(path, { kind: 'text', origin: 'disk', text });
  }

  /** Drops a file and any automatic save it had pending ("Close without saving", a closed tab, a delete). */
  forget(path: string): void {
    const doc = this.docs.get(path);
    if (!doc) return;
    this.cancelTimer(doc);
    this.docs.delete(path);
    this.dequeueConflict(path);
    this.publish();
  }

  /** Forgets every file at or below a path (a deleted folder). */
  forgetUnder(path: string): void {
    for (const p of this.paths()) if (p === path || p.startsWith(`${path}/`)) this.forget(p);
  }

  /** Forgets everything (another workspace's session replaces this one). */
  clear(): void {
    for (const doc of this.docs.values()) this.cancelTimer(doc);
    this.docs.clear();
    this.conflictQueue = [];
    this.publish();
  }

  /** An item moved: every path equal to `from` or below it follows to `to`. */
  rename(from: string, to: string, rebase: (path: string) => string): void {
    if (from === to) return;
    const moved = [...this.docs.values()].filter((d) => rebase(d.path) !== d.path);
    if (moved.length === 0) return;
    for (const doc of moved) this.docs.delete(doc.path);
    const listeners = moved.map((doc) => [doc.path, this.fileListeners.get(doc.path)] as const);
    for (const [path] of listeners) this.fileListeners.delete(path);
    for (const doc of moved) {
      doc.path = rebase(doc.path);
      this.docs.set(doc.path, doc);
    }
    for (const [path, set] of listeners) {
      if (!set) continue;
      const there = this.fileListeners.get(rebase(path));
      if (there) for (const listener of set) there.add(listener);
      else this.fileListeners.set(rebase(path), set);
    }
    this.conflictQueue = this.conflictQueue.map(rebase);
    this.publish();
  }

  // ---- editing and saving ----

  /**
   * A change of the text: the file becomes dirty and its automatic save
   * restarts. From the user it came from the editor; from the program (an
   * edit proposal putting words back) the editor applies it as an edit, in place.
   */
  edit(path: string, text: string, origin: 'user' | 'program' = 'user'): void {
    const doc = this.docs.get(path);
    if (!doc) return;
    const before = stateOf(doc);
    doc.text = text;
    doc.editSeq += 1;
    // Typing into a file that went from disk goes on here; nothing saves it until the user says where.
    this.schedule(doc);
    this.emit(path, { kind: 'text', origin, text });
    if (stateOf(doc) !== before) this.publish();
  }

  /**
   * The save action (the shortcut, the palette): writes the current text at
   * once, even when nothing changed, cancelling the pending automatic save.
   * Saving a file in conflict is the user's choice of their own version.
   */
  async save(path: string): Promise<void> {
    await this.saveAs(path);
  }

  private async saveAs(path: string, origin?: HistoryOrigin): Promise<void> {
    const doc = this.docs.get(path);
    if (!doc) return;
    // Only the user, asked, makes it again (`recreate`).
    if (doc.gone) throw new Failure(noLongerOnDisk(path), 'not-found');
    if (doc.disk !== null) this.settleConflict(doc, doc.disk);
    this.cancelTimer(doc);
    await this.write(doc, doc.text, origin);
  }

  /**
   * Makes a file that went from disk again at its path with the text shown
   * (the user said so). Fails with kind exists when something is there now:
   * what it is then decides, as for any outside change.
   */
  async recreate(path: string): Promise<void> {
    const doc = this.docs.get(path);
    if (!doc || !doc.gone) return;
    const text = doc.text;
    const seq = doc.editSeq;
    try {
      await this.options.client.createFile(path, text);
    } catch (error) {
      if (failureKind(error) === 'exists') void this.check(path);
      throw error;
    }
    if (this.docs.get(path) !== doc) return;
    doc.gone = false;
    doc.base = text;
    doc.written = text;
    doc.generation += 1;
    doc.savedSeq = seq;
    this.schedule(doc);
    this.publish();
    this.options.onSaved?.(path);
  }

  /**
   * Writes a given text as the file's new text (a save with a text, an edit
   * proposal, a restore): an open file's view applies it as an edit, which
   * Undo takes back. `origin` says why the text it replaces is kept.
   */
  async saveText(path: string, text: string, origin?: HistoryOrigin): Promise<void> {
    const doc = this.docs.get(path);
    if (!doc) {
      await this.writeToDisk(path, text, origin);
      this.options.onSaved?.(path);
      return;
    }
    if (doc.text !== text) {
      doc.text = text;
      doc.editSeq += 1;
      this.emit(path, { kind: 'text', origin: 'program', text });
    }
    await this.saveAs(path, origin);
  }

  // ---- outside changes ----

  /**
   * Compares one file with the disk. A read that overlapped a write or a
   * change of the base is dropped: it may predate our own write. Reads the
   * disk; answers once the result is applied.
   */
  async check(path: string, outside = true): Promise<void> {
    const doc = this.docs.get(path);
    if (!doc) return;
    if (doc.writes > 0) {
      doc.recheck = true;
      return;
    }
    const generation = doc.generation;
    const stillCurrent = () => this.docs.get(doc.path) === doc && doc.path === path && doc.generation === generation;
    doc.checks += 1;
    try {
      let disk: { text: string; stamp: string | null };
      try {
        disk = await this.readStamped(path);
      } catch (error) {
        if (!stillCurrent()) return this.recheckLater(doc);
        if (failureKind(error) === 'not-found') this.markGone(doc);
        return;
      }
      if (!stillCurrent()) return this.recheckLater(doc);
      this.applyDisk(doc, disk.text, outside);
      if (doc.base === disk.text && doc.disk === null) doc.stamp = disk.stamp;
    } finally {
      doc.checks -= 1;
      if (doc.checks === 0 && doc.saveAfterCheck) {
        doc.saveAfterCheck = false;
        if (this.docs.get(doc.path) === doc) this.autosaveNow(doc);
      }
    }
  }

  /**
   * This program itself just changed the file outside the save path (a move's
   * link rewrite, whose history the core kept): read it as a check does, so
   * the note takes the new text and its stamp, or asks when it has unsaved words.
   */
  rewrittenOnDisk(path: string): Promise<void> {
    return this.check(path, false);
  }

  /** "Reload from disk": the disk's text becomes base and text; nothing pending survives. */
  reload(path: string): void {
    const doc = this.docs.get(path);
    if (!doc || doc.disk === null) return;
    const disk = doc.disk;
    // The words given up stay in the history; keeping them never holds up the reload.
    if (doc.text !== disk) this.keepInHistory(doc.path, doc.text);
    this.settleConflict(doc, disk);
    this.cancelTimer(doc);
    this.takeDiskText(doc, disk);
    this.publish();
  }

  /** "Keep my version": the disk's text becomes the base and the user's text is written at once. */
  async keepMine(path: string): Promise<void> {
    const doc = this.docs.get(path);
    if (!doc || doc.disk === null) return;
    this.settleConflict(doc, doc.disk);
    this.publish();
    try {
      await this.write(doc, doc.text);
    } catch (error) {
      if (failureKind(error) === 'changed-on-disk') return;
      this.options.onSaveFailed?.(doc.path, messageOf(error, 'Could not save that file'));
    }
  }

  // ---- questions that hold the automatic save ----

  /**
   * Holds the automatic saves of these files while a question about them is
   * open; answers the release, which lets saving resume.
   */
  hold(paths: readonly string[]): () => void {
    const held = paths.map((p) => this.docs.get(p)).filter((d): d is Doc => d !== undefined);
    for (const doc of held) {
      doc.holds += 1;
      this.cancelTimer(doc);
    }
    let released = false;
    return () => {
      if (released) return;
      released = true;
      for (const doc of held) {
        doc.holds -= 1;
        if (this.docs.get(doc.path) === doc) this.schedule(doc);
      }
    };
  }

  // ---- inside ----

  private schedule(doc: Doc): void {
    this.cancelTimer(doc);
    if (doc.holds > 0 || doc.disk !== null || doc.gone || doc.editSeq === doc.savedSeq) return;
    // The timer keeps its own copy: the text as it was at the last edit.
    const text = doc.text;
    doc.timer = setTimeout(() => {
      doc.timer = null;
      // A disk read under way may bring an outside change: its answer decides first.
      if (doc.checks > 0) doc.saveAfterCheck = true;
      else this.autosave(doc, text);
    }, this.options.autosaveDelayMs ?? AUTOSAVE_DELAY_MS);
  }

  private autosaveNow(doc: Doc): void {
    if (doc.holds > 0 || doc.disk !== null || doc.gone || doc.editSeq === doc.savedSeq) return;
    this.autosave(doc, doc.text);
  }

  private autosave(doc: Doc, text: string): void {
    this.write(doc, text).catch((error) => {
      // The conflict bar asks about it: no failure to report.
      if (failureKind(error) === 'changed-on-disk') return;
      this.options.onSaveFailed?.(doc.path, messageOf(error, 'Could not save that file'));
    });
  }

  private cancelTimer(doc: Doc): void {
    if (doc.timer !== null) clearTimeout(doc.timer);
    doc.timer = null;
  }

  private async write(doc: Doc, text: string, origin?: HistoryOrigin): Promise<void> {
    const seq = doc.text === text ? doc.editSeq : -1;
    let lookedAgain = 0;
    for (;;) {
      const path = doc.path;
      doc.writes += 1;
      doc.writingSeq = seq;
      doc.generation += 1;
      this.publish();
      let movedMeanwhile = false;
      let again = false;
      // The disk's text when another program changed the file since the base was read.
      let changed: { text: string; failure: unknown } | null = null;
      try {
        try {
          const expected = await this.expectedStamp(doc, path);
          if (expected.changed !== null) {
            changed = { text: expected.changed, failure: new Failure(changedOnDisk(path), 'changed-on-disk') };
          } else {
            // A loaded file is only ever replaced: one moved or deleted by another program is not made again.
            const answer = await this.options.client.writeFile(path, text, {
              mustExist: true,
              ...(origin ? { origin } : {}),
              ...(expected.stamp !== null ? { expectStamp: expected.stamp } : {}),
            });
            doc.stamp = stampOfAnswer(answer);
          }
        } catch (error) {
          if (failureKind(error) === 'changed-on-disk') {
            doc.stamp = null;
            let disk: { text: string; stamp: string | null };
            try {
              disk = await this.readStamped(path);
            } catch (readError) {
              if (failureKind(readError) === 'not-found' && this.docs.get(doc.path) === doc) this.markGone(doc);
              throw readError;
            }
            // Only the stamp moved (our own earlier write, a touch): the base is still there, so save on.
            if (disk.text === doc.base && disk.stamp !== null && lookedAgain < STAMP_RETRIES) {
              lookedAgain += 1;
              doc.stamp = disk.stamp;
              again = true;
            } else {
              changed = { text: disk.text, failure: error };
            }
          } else {
            if (failureKind(error) !== 'not-found') throw error;
            // Followed to a new path while the write was under way: written there instead.
            movedMeanwhile = doc.path !== path && this.docs.get(doc.path) === doc;
            if (!movedMeanwhile) {
              if (this.docs.get(doc.path) === doc) this.markGone(doc);
              throw error;
            }
          }
        }
        if (!movedMeanwhile && !again && changed === null) {
          doc.base = text;
          doc.written = text;
          doc.generation += 1;
          if (seq > doc.savedSeq) doc.savedSeq = seq;
          // What was written may equal what is shown now (typed and undone, say).
          else if (doc.text === text) doc.savedSeq = doc.editSeq;
        }
      } finally {
        doc.writes -= 1;
        if (doc.writes === 0) doc.writingSeq = null;
        this.publish();
        if (doc.writes === 0 && doc.recheck && changed === null) {
          doc.recheck = false;
          void this.check(doc.path);
        }
      }
      if (changed !== null) {
        doc.recheck = false;
        // As for any outside change: the conflict bar when our words differ, else the disk's text.
        if (this.docs.get(doc.path) === doc) this.applyDisk(doc, changed.text, true);
        if (doc.disk !== null || doc.text !== text) throw changed.failure;
        break;
      }
      if (!movedMeanwhile && !again) break;
    }
    this.options.onSaved?.(doc.path);
  }

  /**
   * The stamp to write against: the one known for the base, else the disk's
   * own when it still holds the base. `changed` is the disk's text when it
   * no longer does. Without stamps (browser mode), neither.
   */
  private async expectedStamp(doc: Doc, path: string): Promise<{ stamp: string | null; changed: string | null }> {
    if (doc.stamp !== null || !this.options.client.readFileStamped) return { stamp: doc.stamp, changed: null };
    const disk = await this.options.client.readFileStamped(path);
    if (disk.text !== doc.base) return { stamp: null, changed: disk.text };
    doc.stamp = disk.stamp;
    return { stamp: disk.stamp, changed: null };
  }

  private async readStamped(path: string): Promise<{ text: string; stamp: string | null }> {
    const { client } = this.options;
    if (client.readFileStamped) return client.readFileStamped(path);
    return { text: await client.readFile(path), stamp: null };
  }

  private keepInHistory(path: string, text: string): void {
    this.options.client.recordHistory(path, text, 'outside').catch(() => {
      // The client tells the user itself; a lost version never stops what the user asked for.
    });
  }

  // A typed save names no origin: the core takes it for "typed".
  private writeToDisk(path: string, text: string, origin: HistoryOrigin | undefined): Promise<unknown> {
    const { client } = this.options;
    return origin ? client.writeFile(path, text, { origin }) : client.writeFile(path, text);
  }

  private recheckLater(doc: Doc): void {
    if (this.docs.get(doc.path) !== doc) return;
    if (doc.writes > 0) doc.recheck = true;
  }

  /** `outside`: another program wrote it (our own link rewrite kept its history already). */
  private applyDisk(doc: Doc, disk: string, outside: boolean): void {
    const wasGone = doc.gone;
    doc.gone = false;
    if (disk === doc.base) {
      // Back to what we last saw: a question about it has no reason any more.
      const settled = doc.disk !== null;
      if (settled) this.settleConflict(doc, disk);
      if ((settled || wasGone) && doc.timer === null) this.schedule(doc);
      this.publish();
      return;
    }
    if (doc.editSeq === doc.savedSeq || disk === doc.text) {
      // No edits of ours, or the disk already holds them: the disk's text is the file's text.
      // The text it replaces was only on disk: it goes into the history first.
      if (outside && doc.text !== disk) this.keepInHistory(doc.path, doc.text);
      if (doc.disk !== null) this.settleConflict(doc, disk);
      this.cancelTimer(doc);
      this.takeDiskText(doc, disk);
      this.publish();
      return;
    }
    // Edits of ours and a different text on disk: nothing is written until the user decides.
    this.cancelTimer(doc);
    doc.disk = disk;
    if (!this.conflictQueue.includes(doc.path)) this.conflictQueue.push(doc.path);
    this.publish();
  }

  private markGone(doc: Doc): void {
    if (doc.gone) return;
    // Never written back silently: the pending save goes, the text stays.
    this.cancelTimer(doc);
    if (doc.disk !== null) {
      doc.disk = null;
      this.dequeueConflict(doc.path);
    }
    doc.gone = true;
    this.publish();
  }

  private settleConflict(doc: Doc, disk: string): void {
    doc.disk = null;
    if (doc.base !== disk) doc.stamp = null;
    doc.base = disk;
    doc.generation += 1;
    this.dequeueConflict(doc.path);
  }

  private takeDiskText(doc: Doc, disk: string): void {
    if (doc.base !== disk) doc.stamp = null;
    doc.base = disk;
    doc.generation += 1;
    doc.editSeq += 1;
    doc.savedSeq = doc.editSeq;
    if (doc.text === disk) return;
    doc.text = disk;
    this.emit(doc.path, { kind: 'text', origin: 'disk', text: disk });
  }

  private dequeueConflict(path: string): void {
    this.conflictQueue = this.conflictQueue.filter((p) => p !== path);
  }

  private emit(path: string, event: DocumentEvent): void {
    const listeners = this.fileListeners.get(path);
    if (listeners) for (const listener of [...listeners]) listener(event);
  }

  /** Rebuilds the snapshots when something changed and tells whoever listens. */
  private publish(): void {
    const previous = this.statesSnapshot;
    const states = new Map<string, DocumentState>();
    for (const [path, doc] of this.docs) states.set(path, stateOf(doc));
    const changed = [...states].filter(([p, s]) => previous.get(p) !== s).map(([p]) => p);
    for (const p of previous.keys()) if (!states.has(p)) changed.push(p);
    const sameConflicts =
      this.conflictQueue.length === this.conflictSnapshot.length && this.conflictQueue.every((p, i) => this.conflictSnapshot[i] === p);
    if (changed.length === 0 && sameConflicts) return;
    if (changed.length > 0) this.statesSnapshot = states;
    if (!sameConflicts) this.conflictSnapshot = [...this.conflictQueue];
    for (const listener of [...this.globalListeners]) listener();
    for (const path of changed) this.emit(path, { kind: 'state' });
  }
}
