// Where a folder or file handed to the app from outside (the command line,
// the file manager's "Open with") goes: the workspace whose folder it is or
// holds; else a folder becomes a new workspace and a file is shown where it
// is. Plain functions over paths.

import type { OpenedPath } from '../core-client/types';

export type { OpenedPath };

export type Placement =
  | { kind: 'refuse'; message: string }
  /** An existing workspace, and the file to open in it (vault-relative), if any. */
  | { kind: 'workspace'; id: string; file: string | null }
  /** A new workspace of `folder` (a folder handed over that none is of). */
  | { kind: 'new'; folder: string }
  /**
   * A file in no workspace: shown where it is, read-only. Its folder becomes
   * a workspace only when the user asks (a file in the home folder would
   * otherwise make the whole home a vault).
   */
  | { kind: 'outside'; path: string };

/** A folder path without trailing separators ("/" stays "/"). */
export function normaliseFolder(path: string): string {
  const trimmed = path.replace(/\/+$/, '');
  return trimmed === '' && path.startsWith('/') ? '/' : trimmed;
}

const parentOf = (path: string) => {
  const at = path.lastIndexOf('/');
  return at <= 0 ? '/' : path.slice(0, at);
};

/** The path of `path` inside `folder`, or null when it is not inside. */
function inside(folder: string, path: string): string | null {
  const root = normaliseFolder(folder);
  const prefix = root === '/' ? '/' : `${root}/`;
  return path.startsWith(prefix) && path.length > prefix.length ? path.slice(prefix.length) : null;
}

export function placeOpenedPath(opened: OpenedPath, workspaces: readonly { id: string; vaultPath: string }[]): Placement {
  if (opened.kind === 'not-local') {
    return { kind: 'refuse', message: `Cannot open ${opened.path}: Quorvane opens only files and folders on this computer.` };
  }
  const path = normaliseFolder(opened.path);
  if (opened.kind === 'missing') return { kind: 'refuse', message: `Cannot open ${path}: there is no file or folder there.` };
  if (opened.kind === 'unreadable') return { kind: 'refuse', message: `Cannot open ${path}: Quorvane is not allowed to read it.` };
  if (opened.kind === 'folder') {
    const same = workspaces.find((w) => normaliseFolder(w.vaultPath) === path);
    return same ? { kind: 'workspace', id: same.id, file: null } : { kind: 'new', folder: path };
  }
  // The innermost workspace folder holding the file.
  let best: { id: string; file: string; depth: number } | null = null;
  for (const workspace of workspaces) {
    const file = inside(workspace.vaultPath, path);
    const depth = normaliseFolder(workspace.vaultPath).length;
    if (file !== null && (!best || depth > best.depth)) best = { id: workspace.id, file, depth };
  }
  if (best) return { kind: 'workspace', id: best.id, file: best.file };
  return { kind: 'outside', path };
}

/** The folder of a file shown from outside, and the file's path inside it, for making that folder a workspace. */
export function folderOfOutsideFile(path: string): { folder: string; file: string } {
  const folder = parentOf(path);
  return { folder, file: inside(folder, path) ?? path };
}
