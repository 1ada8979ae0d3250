// The "Recently deleted" list made from the history's deleted files: the
// files of one delete (they share its time) become one folder entry, named
// by the folder they have in common; a file deleted on its own is a file
// entry. And the name a restored file takes when its place is taken. Pure.
import type { DeletedRecord } from '../core-client/types';
import { baseName, joinPath, parentFolder } from './file-kinds';
import { splitExtension } from './tree-logic';

export type DeletedEntry =
  | { kind: 'file'; path: string; time: number; version: number }
  | { kind: 'folder'; path: string; time: number; files: DeletedRecord[] };

/** The deepest folder holding every path ("" when only the vault does). */
export function commonFolder(paths: readonly string[]): string {
  if (paths.length === 0) return '';
  let common = parentFolder(paths[0]).split('/').filter(Boolean);
  for (const path of paths.slice(1)) {
    const parts = parentFolder(path).split('/').filter(Boolean);
    let same = 0;
    while (same < common.length && same < parts.length && common[same] === parts[same]) same += 1;
    common = common.slice(0, same);
  }
  return common.join('/');
}

/** Entries newest first; a delete's files in their path order. */
export function groupDeleted(records: readonly DeletedRecord[]): DeletedEntry[] {
  const byTime = new Map<number, DeletedRecord[]>();
  for (const record of records) {
    const group = byTime.get(record.time);
    if (group) group.push(record);
    else byTime.set(record.time, [record]);
  }
  return [...byTime.entries()]
    .sort(([a], [b]) => b - a)
    .map(([time, files]): DeletedEntry => {
      if (files.length === 1) return { kind: 'file', path: files[0].path, time, version: files[0].version };
      const sorted = [...files].sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
      return { kind: 'folder', path: commonFolder(sorted.map((f) => f.path)), time, files: sorted };
    });
}

/** The name an entry is listed under: a folder at the vault's top is the vault itself. */
export function entryName(entry: DeletedEntry): string {
  return entry.path === '' ? 'vault' : baseName(entry.path);
}

/**
 * Where a restored file goes when its own place is taken: "{stem} (restored){ext}"
 * beside it, then "(restored 2)", "(restored 3)"… until `taken` says no.
 */
export function restoredPath(path: string, taken: (candidate: string) => boolean = () => false): string {
  const [stem, ext] = splitExtension(baseName(path));
  const folder = parentFolder(path);
  for (let n = 1; ; n += 1) {
    const candidate = joinPath(folder, `${stem} (${n === 1 ? 'restored' : `restored ${n}`})${ext}`);
    if (!taken(candidate)) return candidate;
  }
}

/** The notice told after a folder entry is restored. */
export function restoredSentence(count: number, folder: string): string {
  return `Restored ${count} ${count === 1 ? 'file' : 'files'} to “${folder === '' ? 'vault' : baseName(folder)}”.`;
}
