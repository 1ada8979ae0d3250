import { Failure } from '../base/failure';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { changedOnDisk, DocumentModel, noLongerOnDisk, type DocumentEvent } from './documents';

const NOT_FOUND = 'No such file or directory (os error 2)';

/** A disk in memory whose reads and writes can be held, to replay the orderings that lose words. */
class Disk {
  files = new Map<string, string>();
  writes: [string, string][] = [];
  failWrites = false;
  private readGate: Promise<void> | null = null;
  /** Whether a held read answers what the disk held when it was asked (true) or when it is let go. */
  private readsSnapshot = false;
  private writeGate: Promise<void> | null = null;

  constructor(files: Record<string, string>) {
    for (const [p, t] of Object.entries(files)) this.files.set(p, t);
  }
  holdReads(snapshot = false): () => void {
    let release!: () => void;
    this.readsSnapshot = snapshot;
    this.readGate = new Promise((r) => (release = r));
    return () => {
      this.readGate = null;
      release();
    };
  }
  holdWrites(): () => void {
    let release!: () => void;
    this.writeGate = new Promise((r) => (release = r));
    return () => {
      this.writeGate = null;
      release();
    };
  }
  readFile = async (path: string) => {
    const gate = this.readGate;
    const early = this.files.get(path);
    if (gate) await gate;
    const text = this.readsSnapshot ? early : this.files.get(path);
    if (text === undefined) throw new Failure(NOT_FOUND, 'not-found');
    return text;
  };
  writeFile = async (path: string, text: string, options: { mustExist?: boolean } = {}) => {
    if (this.failWrites) throw new Error('No space left on device (os error 28)');
    const gate = this.writeGate;
    this.writes.push([path, text]);
    if (gate) await gate;
    // Looked at when the write lands, as the core does.
    if (options.mustExist && !this.files.has(path)) throw new Failure(noLongerOnDisk(path), 'not-found');
    this.files.set(path, text);
    return { created: false };
  };
  created: [string, string][] = [];
  createFile = async (path: string, text: string) => {
    if (this.files.has(path)) throw new Failure('A file or folder already exists at that path', 'exists');
    this.created.push([path, text]);
    this.files.set(path, text);
    return { created: true };
  };
  history: [string, string][] = [];
  recordHistory = async (path: string, text: string) => {
    this.history.push([path, text]);
    return this.history.length;
  };
}

const settle = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

function setup(files: Record<string, string>) {
  const disk = new Disk(files);
  const failures: string[] = [];
  const model = new DocumentModel({ client: disk, onSaveFailed: (path, message) => failures.push(`${path}: ${message}`) });
  for (const [p, t] of Object.entries(files)) model.open(p, t);
  const events: DocumentEvent[] = [];
  model.subscribe('a.md', (e) => events.push(e));
  const wait = async (ms: number) => {
    await vi.advanceTimersByTimeAsync(ms);
    await settle();
  };
  const outside = (path: string, text: string | null) => (text === null ? disk.files.delete(path) : disk.files.set(path, text));
  return { disk, model, failures, events, wait, outside };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('editing and saving', () => {
  it('saves 1.5 s after the last edit, with the text of that edit, and only then', async () => {
    const { disk, model, wait } = setup({ 'a.md': 'start' });
    model.edit('a.md', 'start 1');
    await wait(1000);
    model.edit('a.md', 'start 12');
    await wait(1400);
    expect(disk.writes).toEqual([]);
    expect(model.stateOf('a.md')).toBe('dirty');
    await wait(100);
    expect(disk.writes).toEqual([['a.md', 'start 12']]);
    expect(model.stateOf('a.md')).toBe('clean');
    expect(model.baseOf('a.md')).toBe('start 12');
  });

  it('the save action writes at once and only once, also with nothing changed', async () => {
    const { disk, model, wait } = setup({ 'a.md': 'x' });
    model.edit('a.md', 'xy');
    await model.save('a.md');
    await wait(3000);
    expect(disk.writes).toEqual([['a.md', 'xy']]);
    await model.save('a.md');
    expect(disk.writes).toHaveLength(2);
  });

  it('shows saving while the write is out, and stays dirty when typed during it', async () => {
    const { disk, model, wait } = setup({ 'a.md': 'x' });
    const release = disk.holdWrites();
    model.edit('a.md', 'x1');
    await wait(1500);
    expect(model.stateOf('a.md')).toBe('saving');
    model.edit('a.md', 'x12');
    expect(model.stateOf('a.md')).toBe('dirty');
    release();
    await settle();
    expect(model.stateOf('a.md')).toBe('dirty');
    await wait(1500);
    expect(disk.files.get('a.md')).toBe('x12');
    expect(model.stateOf('a.md')).toBe('clean');
  });

  it('a failed save keeps the words and says so; the next edit tries again', async () => {
    const { disk, model, failures, wait } = setup({ 'a.md': 'x' });
    disk.failWrites = true;
    model.edit('a.md', 'mine');
    await wait(1500);
    expect(failures).toEqual(['a.md: No space left on device (os error 28)']);
    expect(model.stateOf('a.md')).toBe('dirty');
    expect(model.textOf('a.md')).toBe('mine');
    await expect(model.save('a.md')).rejects.toThrow('No space left');
    disk.failWrites = false;
    model.edit('a.md', 'mine!');
    await wait(1500);
    expect(disk.files.get('a.md')).toBe('mine!');
  });

  it('saveText writes the given text and tells the view it came from the program', async () => {
    const { disk, model, events } = setup({ 'a.md': 'x' });
    await model.saveText('a.md', 'proposed');
    expect(disk.files.get('a.md')).toBe('proposed');
    expect(events).toContainEqual({ kind: 'text', origin: 'program', text: 'proposed' });
    expect(model.stateOf('a.md')).toBe('clean');
  });
});

describe('outside changes', () => {
  it.each([
    // before, what the user did, what the disk now holds, state after, text after
    ['clean file changed', null, 'theirs', 'clean', 'theirs'],
    ['dirty file, disk unchanged (another file changed)', 'mine', 'base', 'dirty', 'mine'],
    ['dirty file changed', 'mine', 'theirs', 'conflict', 'mine'],
    ['dirty file, disk now holds the same words', 'mine', 'mine', 'clean', 'mine'],
    ['clean file deleted', null, null, 'gone', 'base'],
    ['dirty file deleted', 'mine', null, 'gone', 'mine'],
  ])('%s', async (_name, typed, onDisk, state, text) => {
    const { disk, model, wait, outside } = setup({ 'a.md': 'base' });
    if (typed !== null) model.edit('a.md', typed);
    await wait(500);
    outside('a.md', onDisk);
    await model.check('a.md');
    expect(model.stateOf('a.md')).toBe(state);
    expect(model.textOf('a.md')).toBe(text);
    // Whatever the answer, nothing is written behind the user's back...
    await wait(5000);
    const written = state === 'dirty' ? [['a.md', 'mine']] : [];
    expect(disk.writes).toEqual(written);
    // ...and the disk holds the other program's words until the user decides.
    expect(disk.files.get('a.md')).toBe(state === 'dirty' ? 'mine' : (onDisk ?? undefined));
  });

  it('an unrelated change while dirty does not restart or drop the automatic save', async () => {
    const { disk, model, wait } = setup({ 'a.md': 'base' });
    model.edit('a.md', 'mine');
    await wait(1000);
    await model.check('a.md');
    await wait(500);
    expect(disk.writes).toEqual([['a.md', 'mine']]);
  });

  it('applies a clean file\'s outside change as a disk edit for the open view', async () => {
    const { model, events, outside } = setup({ 'a.md': 'base' });
    outside('a.md', 'theirs');
    await model.check('a.md');
    expect(events).toContainEqual({ kind: 'text', origin: 'disk', text: 'theirs' });
  });

  it('outside write between a keystroke and its autosave: held, then reload or keep', async () => {
    for (const answer of ['reload', 'keep'] as const) {
      const { disk, model, wait, outside, events } = setup({ 'a.md': 'base' });
      model.edit('a.md', 'mine');
      await wait(700);
      outside('a.md', 'theirs');
      await model.check('a.md');
      await wait(3000);  // the answer comes well after the autosave delay
      expect(disk.files.get('a.md')).toBe('theirs');
      if (answer === 'reload') {
        model.reload('a.md');
        expect(model.textOf('a.md')).toBe('theirs');
        expect(model.stateOf('a.md')).toBe('clean');
        expect(events.at(-2)).toEqual({ kind: 'text', origin: 'disk', text: 'theirs' });
        await wait(3000);
        expect(disk.writes).toEqual([]);
      } else {
        await model.keepMine('a.md');
        expect(disk.files.get('a.md')).toBe('mine');
        expect(model.baseOf('a.md')).toBe('mine');
        expect(model.stateOf('a.md')).toBe('clean');
      }
      expect(model.conflicts()).toEqual([]);
    }
  });

  it('two dirty files changed outside wait in turn; neither is written', async () => {
    const { disk, model, wait, outside } = setup({ 'a.md': 'A', 'b.md': 'B' });
    model.edit('a.md', 'A mine');
    model.edit('b.md', 'B mine');
    outside('a.md', 'A theirs');
    outside('b.md', 'B theirs');
    await Promise.all([model.check('b.md'), model.check('a.md')]);
    expect(model.conflicts()).toEqual(['b.md', 'a.md']);
    await wait(5000);
    expect(disk.writes).toEqual([]);
    model.reload('b.md');
    expect(model.conflicts()).toEqual(['a.md']);
    outside('a.md', 'A theirs again');
    await model.check('a.md');
    expect(model.conflicts()).toEqual(['a.md']);
    expect(model.diskTextOf('a.md')).toBe('A theirs again');
  });

  it('typing on in conflict writes nothing; saving is choosing my version', async () => {
    const { disk, model, wait, outside } = setup({ 'a.md': 'base' });
    model.edit('a.md', 'mine');
    outside('a.md', 'theirs');
    await model.check('a.md');
    model.edit('a.md', 'mine, more');
    await wait(3000);
    expect(disk.writes).toEqual([]);
    await model.save('a.md');
    expect(disk.files.get('a.md')).toBe('mine, more');
    expect(model.conflicts()).toEqual([]);
  });

  it('a conflict whose disk goes back to the base settles and saving resumes', async () => {
    const { disk, model, wait, outside } = setup({ 'a.md': 'base' });
    model.edit('a.md', 'mine');
    outside('a.md', 'theirs');
    await model.check('a.md');
    outside('a.md', 'base');
    await model.check('a.md');
    expect(model.stateOf('a.md')).toBe('dirty');
    await wait(1500);
    expect(disk.files.get('a.md')).toBe('mine');
  });

  it('a file deleted outside is never written back by typing or saving, only made again when the user says so', async () => {
    const { disk, model, wait, outside } = setup({ 'a.md': 'base' });
    model.edit('a.md', 'mine');
    outside('a.md', null);
    await model.check('a.md');
    model.edit('a.md', 'mine!');  // typing goes on in memory
    await wait(3000);
    expect(model.stateOf('a.md')).toBe('gone');
    expect(disk.files.has('a.md')).toBe(false);
    await expect(model.save('a.md')).rejects.toMatchObject({ kind: 'not-found', message: '\u201ca.md\u201d is no longer on disk: another program moved or deleted it.' });
    expect(disk.writes).toEqual([]);
    await model.recreate('a.md');
    expect(disk.created).toEqual([['a.md', 'mine!']]);
    expect(model.stateOf('a.md')).toBe('clean');
    // Saving goes on as usual from there.
    model.edit('a.md', 'mine!!');
    await wait(1500);
    expect(disk.files.get('a.md')).toBe('mine!!');
  });

  it('a save that finds the file gone marks it deleted and makes nothing, whichever save it was', async () => {
    for (const how of ['autosave', 'save'] as const) {
      const { disk, model, wait, outside, failures } = setup({ 'a.md': 'base' });
      model.edit('a.md', 'mine');
      outside('a.md', null);  // not looked at yet: the save is the first to find out
      if (how === 'save') await expect(model.save('a.md')).rejects.toMatchObject({ kind: 'not-found' });
      else await wait(1500);
      expect(disk.files.has('a.md')).toBe(false);
      expect(model.stateOf('a.md')).toBe('gone');
      expect(failures).toEqual(how === 'autosave' ? [`a.md: ${noLongerOnDisk('a.md')}`] : []);
      model.edit('a.md', 'mine, more');
      await wait(3000);
      expect(disk.writes).toHaveLength(1);
      // Back on disk: the mark goes and the usual rules apply (the disk holds the base: saving resumes).
      outside('a.md', 'base');
      await model.check('a.md');
      expect(model.stateOf('a.md')).toBe('dirty');
      await wait(1500);
      expect(disk.files.get('a.md')).toBe('mine, more');
    }
  });

  it('making a deleted file again over something that appeared there meanwhile refuses, and compares with it', async () => {
    const { disk, model, outside } = setup({ 'a.md': 'base' });
    model.edit('a.md', 'mine');
    outside('a.md', null);
    await model.check('a.md');
    outside('a.md', 'theirs');
    await expect(model.recreate('a.md')).rejects.toMatchObject({ kind: 'exists' });
    await vi.waitFor(() => expect(model.stateOf('a.md')).toBe('conflict'));
    expect(disk.files.get('a.md')).toBe('theirs');
  });

  it('the text an outside change replaces is kept in the history, and so are the words "Reload from disk" drops', async () => {
    const { disk, model, outside } = setup({ 'a.md': 'base', 'b.md': 'B' });
    outside('a.md', 'theirs');
    await model.check('a.md');
    expect(disk.history).toEqual([['a.md', 'base']]);
    // Unchanged, or our own link rewrite (kept by the core already): nothing more.
    await model.check('a.md');
    disk.files.set('b.md', 'B rewritten');
    await model.rewrittenOnDisk('b.md');
    expect(model.textOf('b.md')).toBe('B rewritten');
    expect(disk.history).toHaveLength(1);
    model.edit('a.md', 'theirs and mine');
    outside('a.md', 'theirs, again');
    await model.check('a.md');
    expect(model.stateOf('a.md')).toBe('conflict');
    expect(disk.history).toHaveLength(1);  // nothing replaced yet: the user decides
    model.reload('a.md');
    expect(disk.history).toEqual([['a.md', 'base'], ['a.md', 'theirs and mine']]);
    expect(model.textOf('a.md')).toBe('theirs, again');
  });

  it('a history that cannot be kept never holds up the reload', async () => {
    const { disk, model, outside } = setup({ 'a.md': 'base' });
    let answer!: () => void;
    disk.recordHistory = () => new Promise((resolve) => (answer = () => resolve(0)));
    model.edit('a.md', 'mine');
    outside('a.md', 'theirs');
    await model.check('a.md');
    model.reload('a.md');
    expect(model.textOf('a.md')).toBe('theirs');
    expect(model.stateOf('a.md')).toBe('clean');
    answer();
  });

  it('drops a disk read that overlapped its own write, and looks again after it', async () => {
    const { disk, model, wait, outside } = setup({ 'a.md': 'base' });
    model.edit('a.md', 'mine');
    const releaseRead = disk.holdReads(true);
    const check = model.check('a.md');  // the read of "base" is under way...
    await model.save('a.md');           // ...when our own write lands
    releaseRead();
    await check;
    expect(model.textOf('a.md')).toBe('mine');
    expect(model.stateOf('a.md')).toBe('clean');
    expect(model.conflicts()).toEqual([]);
    // A check skipped during a write runs once the write is done, and sees what came meanwhile.
    const holdWrite = disk.holdWrites();
    const second = model.save('a.md');
    await model.check('a.md');  // skipped: our write is out
    const holdRead = disk.holdReads();
    holdWrite();
    await second;
    outside('a.md', 'theirs');
    holdRead();
    await wait(10);
    expect(model.textOf('a.md')).toBe('theirs');
    expect(model.stateOf('a.md')).toBe('clean');
  });

  it('an automatic save due during a disk read waits for its answer', async () => {
    const { disk, model, wait, outside } = setup({ 'a.md': 'base' });
    model.edit('a.md', 'mine');
    await wait(1400);
    outside('a.md', 'theirs');
    const release = disk.holdReads();
    const check = model.check('a.md');
    await wait(500);  // the autosave falls due while the read is out
    expect(disk.writes).toEqual([]);
    release();
    await check;
    await wait(10);
    expect(model.stateOf('a.md')).toBe('conflict');
    expect(disk.writes).toEqual([]);
    expect(disk.files.get('a.md')).toBe('theirs');
  });

  it('a link rewrite on disk shows in a clean file and raises a conflict in a dirty one', async () => {
    const { disk, model } = setup({ 'a.md': 'see [[b]]', 'c.md': 'see [[b]]' });
    model.edit('c.md', 'see [[b]] and mine');
    for (const path of ['a.md', 'c.md']) disk.files.set(path, 'see [[x/b]]');
    await Promise.all([model.rewrittenOnDisk('a.md'), model.rewrittenOnDisk('c.md')]);
    expect(model.textOf('a.md')).toBe('see [[x/b]]');
    expect(model.stateOf('a.md')).toBe('clean');
    expect(model.stateOf('c.md')).toBe('conflict');
  });
});

describe('questions and moves', () => {
  it('a close question holds the automatic save; cancelling resumes it, confirming drops it', async () => {
    const { disk, model, wait } = setup({ 'a.md': 'base', 'b.md': 'B' });
    model.edit('a.md', 'mine');
    model.edit('b.md', 'B mine');
    const release = model.hold(['a.md', 'b.md']);
    await wait(3000);  // the question stays open past the delay
    expect(disk.writes).toEqual([]);
    model.forget('a.md');  // "Close without saving" for a.md
    release();             // the other file's question was cancelled
    await wait(1500);
    expect(disk.writes).toEqual([['b.md', 'B mine']]);
    expect(disk.files.get('a.md')).toBe('base');
    expect(model.unsavedPaths()).toEqual([]);
  });

  it('a moved file keeps its edits, and its automatic save writes under the new path', async () => {
    const { disk, model, wait } = setup({ 'notes/a.md': 'base' });
    model.edit('notes/a.md', 'mine');
    disk.files.set('archive/a.md', 'base');
    disk.files.delete('notes/a.md');
    model.rename('notes', 'archive', (p) => (p.startsWith('notes/') ? `archive/${p.slice(6)}` : p));
    expect(model.textOf('archive/a.md')).toBe('mine');
    await wait(1500);
    expect(disk.writes).toEqual([['archive/a.md', 'mine']]);
    expect(disk.files.has('notes/a.md')).toBe(false);
  });

  it('a moved file keeps its identity and its listeners, and a write under way follows it', async () => {
    const { disk, model, wait } = setup({ 'a.md': 'base' });
    const id = model.idOf('a.md');
    const heard: DocumentEvent[] = [];
    const stop = model.subscribe('a.md', (e) => heard.push(e));
    model.edit('a.md', 'mine');
    const release = disk.holdWrites();
    await wait(1500);  // the automatic save is out for a.md...
    disk.files.set('b/a.md', disk.files.get('a.md')!);
    disk.files.delete('a.md');  // ...when another program moves it
    model.rename('a.md', 'b/a.md', (p) => (p === 'a.md' ? 'b/a.md' : p));
    release();
    await wait(0);
    expect(disk.files.get('b/a.md')).toBe('mine');
    expect(disk.files.has('a.md')).toBe(false);
    expect(model.stateOf('b/a.md')).toBe('clean');
    expect(model.idOf('b/a.md')).toBe(id);
    disk.files.set('b/a.md', 'rewritten');
    await model.rewrittenOnDisk('b/a.md');
    expect(heard.at(-1)).toEqual({ kind: 'text', origin: 'disk', text: 'rewritten' });
    stop();
    disk.files.set('b/a.md', 'again');
    await model.rewrittenOnDisk('b/a.md');
    expect(heard.at(-1)).toEqual({ kind: 'text', origin: 'disk', text: 'rewritten' });
  });

  it('keystrokes after the first do not change the states snapshot', () => {
    const { model } = setup({ 'a.md': 'base' });
    let heard = 0;
    model.subscribeAll(() => heard++);
    model.edit('a.md', 'b');
    const snapshot = model.states();
    model.edit('a.md', 'bc');
    model.edit('a.md', 'bcd');
    expect(model.states()).toBe(snapshot);
    expect(heard).toBe(1);
  });
});

/** A disk that stamps its files as the core does: any change of a file, ours or another program's, moves its stamp. */
class StampedDisk extends Disk {
  private bumps = new Map<string, number>();
  stampedReads = 0;
  stampOf = (path: string) => `${this.files.get(path)}\u0000${this.bumps.get(path) ?? 0}`;
  /** Another program touches the file: its stamp moves, its text stays. */
  touch = (path: string) => this.bumps.set(path, (this.bumps.get(path) ?? 0) + 1);
  readFileStamped = async (path: string) => {
    this.stampedReads += 1;
    const text = await this.readFile(path);
    return { text, stamp: this.stampOf(path) };
  };
  override writeFile = async (path: string, text: string, options: { mustExist?: boolean; expectStamp?: string } = {}) => {
    // Checked right before replacing, as the core does: a file changed since refuses the write.
    if (options.expectStamp !== undefined && options.expectStamp !== this.stampOf(path)) {
      throw new Failure(changedOnDisk(path), 'changed-on-disk');
    }
    if (options.mustExist && !this.files.has(path)) throw new Failure(noLongerOnDisk(path), 'not-found');
    this.writes.push([path, text]);
    this.files.set(path, text);
    this.touch(path);
    return { created: false, stamp: this.stampOf(path) };
  };
}

describe('saves against the file as it was read', () => {
  function stamped(text: string) {
    const disk = new StampedDisk({ 'a.md': text });
    const failures: string[] = [];
    const model = new DocumentModel({ client: disk, onSaveFailed: (path, message) => failures.push(`${path}: ${message}`) });
    model.open('a.md', text);
    const wait = async (ms: number) => {
      await vi.advanceTimersByTimeAsync(ms);
      await settle();
    };
    return { disk, model, failures, wait };
  }

  it('an outside write before the automatic save is never overwritten: the conflict bar asks, no failure is reported', async () => {
    const { disk, model, failures, wait } = stamped('base');
    model.edit('a.md', 'base, mine');
    disk.files.set('a.md', 'theirs');
    await wait(1500);
    expect(disk.writes).toEqual([]);
    expect(disk.files.get('a.md')).toBe('theirs');
    expect(model.stateOf('a.md')).toBe('conflict');
    expect(model.diskTextOf('a.md')).toBe('theirs');
    expect(model.textOf('a.md')).toBe('base, mine');
    expect(failures).toEqual([]);
    // "Keep my version" writes against the text it was shown.
    await model.keepMine('a.md');
    expect(disk.files.get('a.md')).toBe('base, mine');
    expect(model.stateOf('a.md')).toBe('clean');
  });

  it('an outside write that lands between the stamped read and the write is refused by the disk and asked about', async () => {
    const { disk, model, wait } = stamped('base');
    model.edit('a.md', 'one');
    await wait(1500);
    expect(disk.files.get('a.md')).toBe('one');
    model.edit('a.md', 'one two');
    disk.files.set('a.md', 'theirs');  // the stamp of our last write no longer holds
    await expect(model.save('a.md')).rejects.toMatchObject({ kind: 'changed-on-disk' });
    expect(disk.files.get('a.md')).toBe('theirs');
    expect(model.stateOf('a.md')).toBe('conflict');
  });

  it('saves on when only the stamp moved, and when the disk already holds our words', async () => {
    const { disk, model, failures, wait } = stamped('base');
    model.edit('a.md', 'one');
    await wait(1500);
    const reads = disk.stampedReads;
    disk.touch('a.md');
    model.edit('a.md', 'one two');
    await wait(1500);
    expect(disk.files.get('a.md')).toBe('one two');
    expect(disk.stampedReads).toBe(reads + 1);
    model.edit('a.md', 'one two three');
    disk.files.set('a.md', 'one two three');
    await wait(1500);
    expect(model.stateOf('a.md')).toBe('clean');
    expect(model.baseOf('a.md')).toBe('one two three');
    expect(failures).toEqual([]);
  });

  it('a later save names the stamp its own write answered: no read in between', async () => {
    const { disk, model, wait } = stamped('base');
    for (const text of ['1', '12', '123']) {
      model.edit('a.md', text);
      await wait(1500);
    }
    expect(disk.writes.map(([, t]) => t)).toEqual(['1', '12', '123']);
    expect(disk.stampedReads).toBe(1);
  });
});
