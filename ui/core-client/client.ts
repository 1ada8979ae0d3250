import { Failure } from '../base/failure';
import { flattenTree } from './tree';
import type {
  AiChatRequest,
  DeletedRecord,
  HistoryOrigin,
  HistorySize,
  HistoryVersion,
  LinksRecordData,
  NativeSearchAnswer,
  OpenedPath,
  JournaledMoveRecord,
  ListingAnswer,
  RecoveredWork,
  RewrittenFileRecord,
  TaskProgress,
  AiModelOption,
  AiModelsRequest,
  QuorvaneHost,
  TreeNode,
  StampedText,
  VaultMove,
  WatchLimit,
  WriteOptions,
  WriteResult,
} from './types';
import { encodeQueryValue, interpretAnswer, takeHistoryNote, toError, type AnswerBody } from './wire';

export interface CoreClientOptions {
  /** Where the development server lives in browser mode; '' (the default) means the page's own origin. */
  baseUrl?: string;
}

const VAULT_CHANGED = 'vault-changed';
const VAULT_WATCH_LIMITED = 'vault-watch-limited';
const OPEN_REQUESTED = 'open-requested';
/** The core's answer when a create finds something at the path. */
export const ALREADY_EXISTS = 'A file or folder already exists at that path';

// Looked up on every call so the same page code runs inside the host and in a plain browser.
function currentHost(): QuorvaneHost | undefined {
  return typeof window === 'undefined' ? undefined : (window.__QUORVANE__ ?? undefined);
}

const HISTORY_NOT_KEPT = 'The local history could not be kept';
/** What a browser says of the local history: it lives beside the desktop app only. */
export const HISTORY_DESKTOP_ONLY = 'Local history is a desktop feature: it is kept only by the desktop app.';

/** Who hears that a command could not keep the local history (the page tells the user). */
const historyListeners = new Set<(text: string) => void>();

function tellHistoryNotKept(text: string): void {
  for (const listener of [...historyListeners]) listener(text);
}

/** The renames a "vault-changed" payload carries; anything else in it is not one. */
export function movesOf(payload: unknown): VaultMove[] {
  const moves = (payload as { moves?: unknown } | null)?.moves;
  if (!Array.isArray(moves)) return [];
  return moves.filter(
    (move): move is VaultMove => typeof move?.from === 'string' && typeof move?.to === 'string' && move.from !== '' && move.to !== '',
  ).map(({ from, to }) => ({ from, to }));
}

// Failures always reject with an Error whose message is the native error text, unchanged.
async function invoke<T>(host: QuorvaneHost, command: string, args: Record<string, unknown> = {}): Promise<T> {
  let answer: unknown;
  try {
    answer = await host.invoke(command, args);
  } catch (reason) {
    throw toError(reason);
  }
  const { value, historyNotKept } = takeHistoryNote(answer);
  if (historyNotKept !== null) tellHistoryNotKept(historyNotKept);
  return value as T;
}

function historyHost(): QuorvaneHost {
  const host = currentHost();
  if (!host) throw new Failure(HISTORY_DESKTOP_ONLY);
  return host;
}

export function createCoreClient(options: CoreClientOptions = {}) {
  const base = (options.baseUrl ?? '').replace(/\/+$/, '');

  /** Browser mode's chat requests under way, by request id, for a stop to abort. */
  const browserChats = new Map<string, AbortController>();

  async function request(method: string, route: string, body?: unknown, signal?: AbortSignal): Promise<AnswerBody> {
    const init: RequestInit = { method, ...(signal ? { signal } : {}) };
    if (body !== undefined) {
      init.headers = { 'Content-Type': 'application/json' };
      init.body = JSON.stringify(body);
    }
    const answer = await fetch(base + route, init);
    return interpretAnswer(answer.status, answer.statusText, await answer.text());
  }

  const withPath = (route: string, path: string) => `${route}?path=${encodeQueryValue(path)}`;

  const client = {
    isDesktop(): boolean {
      return currentHost() !== undefined;
    },

    async getVaultPath(): Promise<string> {
      const host = currentHost();
      if (host) return invoke<string>(host, 'get_vault_path');
      return (await request('GET', '/api/vault')).path as string;
    },

    async setVaultPath(path: string): Promise<void> {
      const host = currentHost();
      if (!host) throw new Error('Changing vault path is only supported in the desktop app');
      await invoke(host, 'set_vault_path', { path });
    },

    async pickVaultFolder(): Promise<string | null> {
      const host = currentHost();
      if (!host) return null;
      return (await invoke<string | null>(host, 'pick_vault_folder')) ?? null;
    },

    async revealPath(path: string): Promise<void> {
      const host = currentHost();
      if (!host) throw new Error('Show in Files works only in the desktop app');
      await invoke(host, 'reveal_path', { path });
    },

    async absPath(path: string): Promise<string> {
      const host = currentHost();
      if (host) return invoke<string>(host, 'abs_path', { path });
      return (await request('GET', `/api/vault?abs=${encodeQueryValue(path)}`)).abs as string;
    },

    async assetUrl(path: string): Promise<string> {
      const host = currentHost();
      if (host) return host.assetUrl(await client.absPath(path));
      return base + withPath('/api/asset', path);
    },

    async listTree(): Promise<TreeNode[]> {
      const host = currentHost();
      if (host) return invoke<TreeNode[]>(host, 'list_tree');
      return (await request('GET', '/api/tree')).tree as TreeNode[];
    },

    async readFile(path: string): Promise<string> {
      const host = currentHost();
      if (host) return invoke<string>(host, 'read_file', { path });
      return (await request('GET', withPath('/api/file', path))).content as string;
    },

    /** The text with the stamp of the file as it was read, for a write's `expectStamp`; browser mode has no stamps. */
    async readFileStamped(path: string): Promise<StampedText> {
      const host = currentHost();
      if (host) return invoke<StampedText>(host, 'read_file', { path, stamp: true });
      return { text: await client.readFile(path), stamp: null };
    },

    /**
     * The vault's listing only when it differs from the one whose stamp the
     * caller holds (`entries` null otherwise), as one line per item (read it
     * with `ListingReader`), in `parts` parts of which this is the first.
     * Asked for with `difference`, a change from the listing the core sent
     * last comes as a `difference` (with `entries` null) unless it is large.
     * Desktop only.
     */
    async listTreeIfChanged(since: string, difference = false): Promise<ListingAnswer> {
      const host = currentHost();
      if (!host) throw new Error('Listing stamps are only available in the desktop app.');
      return invoke<ListingAnswer>(host, 'list_tree_if_changed', difference ? { since, difference } : { since });
    },

    /** A further part (1 and up) of the listing `listTreeIfChanged` answered with that stamp. */
    async listTreePart(stamp: string, part: number): Promise<string> {
      const host = currentHost();
      if (!host) throw new Error('Listing stamps are only available in the desktop app.');
      return invoke<string>(host, 'list_tree_part', { stamp, part });
    },

    /**
     * A stamp per path that changes whenever the file may have changed (null:
     * no such file). Desktop only: the development server has no such route,
     * so callers treat a failure as "look at every file".
     */
    async statFiles(paths: readonly string[]): Promise<Record<string, string | null>> {
      const host = currentHost();
      if (!host) throw new Error('File stamps are only available in the desktop app.');
      return invoke<Record<string, string | null>>(host, 'stat_files', { paths: [...paths] });
    },

    /**
     * Writes the file's text; the local history keeps the text it replaces,
     * labelled with `origin` (what replaced it; "typed" when left out). With
     * `mustExist`, a file no longer there (moved or deleted by another
     * program) fails with kind not-found instead of being made again;
     * browser mode can only look first.
     */
    async writeFile(path: string, content: string, options: WriteOptions = {}): Promise<WriteResult> {
      const host = currentHost();
      if (host) {
        return invoke<WriteResult>(host, 'write_file', {
          path,
          content,
          ...(options.mustExist ? { mustExist: true } : {}),
          ...(options.origin ? { origin: options.origin } : {}),
          ...(options.expectStamp ? { expectStamp: options.expectStamp } : {}),
        });
      }
      if (options.mustExist) await client.readFile(path);
      const answer = await request('POST', '/api/file', { path, content });
      return { created: Boolean(answer.created) };
    },

    /**
     * Why an AI proposal may not write `path` ("Refused: …"), by the core's
     * look at the vault's .gitignore and the links on the way; null when it
     * may. Browser mode has no such look: null.
     */
    async proposalPathRefusal(path: string): Promise<string | null> {
      const host = currentHost();
      if (!host) return null;
      return invoke<string | null>(host, 'proposal_path_refusal', { path });
    },

    /**
     * Keeps `content` in the note's local history as a version of `path`
     * (desktop only). Never fails: a version that could not be kept is told
     * to the onHistoryNotKept listeners, and the answer is null.
     */
    async recordHistory(path: string, content: string, origin: HistoryOrigin): Promise<number | null> {
      const host = currentHost();
      if (!host) return null;
      try {
        const answer = await invoke<{ id?: unknown } | null>(host, 'history_record', { path, content, origin });
        return typeof answer?.id === 'number' ? answer.id : null;
      } catch (error) {
        // The core says it in full when its history failed; anything else (a path refused, say) is said here.
        const reason = error instanceof Error ? error.message : String(error);
        tellHistoryNotKept(reason.startsWith(HISTORY_NOT_KEPT) ? reason : `${HISTORY_NOT_KEPT}: ${reason}`);
        return null;
      }
    },

    /**
     * Creates a file only when nothing is at the path; fails with the core's
     * "A file or folder already exists at that path" otherwise. Browser mode
     * has no exclusive create: it checks with a read first.
     */
    async createFile(path: string, content: string, options: Pick<WriteOptions, 'origin'> = {}): Promise<WriteResult> {
      const host = currentHost();
      if (host) return invoke<WriteResult>(host, 'create_file', { path, content, ...(options.origin ? { origin: options.origin } : {}) });
      let exists = true;
      try {
        await client.readFile(path);
      } catch {
        exists = false;
      }
      if (exists) throw new Failure(ALREADY_EXISTS, 'exists');
      return client.writeFile(path, content, options);
    },

    /**
     * Removes those of `folders` (a create's `madeFolders`) that are empty
     * now, innermost first, and answers them; never a folder that holds
     * anything, a link or a place outside the vault. Browser mode removes
     * none.
     */
    async removeEmptyFolders(folders: readonly string[]): Promise<string[]> {
      const host = currentHost();
      if (!host || folders.length === 0) return [];
      return invoke<string[]>(host, 'remove_empty_folders', { folders: [...folders] });
    },

    /**
     * Moves an item to the desktop's trash; fails with kind "no-trash",
     * changing nothing, when its drive has none. `permanent` deletes it for
     * good instead (the only way in browser mode).
     */
    async deletePath(path: string, options: { permanent?: boolean } = {}): Promise<void> {
      const host = currentHost();
      if (host) {
        await invoke(host, 'delete_path', options.permanent ? { path, permanent: true } : { path });
        return;
      }
      await request('DELETE', withPath('/api/file', path));
    },

    /** A note's earlier texts, newest first (desktop only). */
    async historyVersions(path: string): Promise<HistoryVersion[]> {
      return invoke<HistoryVersion[]>(historyHost(), 'history_versions', { path });
    },

    /** The text of one kept version (desktop only). */
    async historyText(id: number): Promise<string> {
      return invoke<string>(historyHost(), 'history_text', { id });
    },

    /** Deleted files the history can bring back, newest first; a delete's files share its time (desktop only). */
    async historyDeleted(): Promise<DeletedRecord[]> {
      return invoke<DeletedRecord[]>(historyHost(), 'history_deleted', {});
    },

    /** What the vault's local history takes on this computer (desktop only). */
    async historySize(): Promise<HistorySize> {
      return invoke<HistorySize>(historyHost(), 'history_size', {});
    },

    /** Forgets every kept version and deleted file of this vault (desktop only). */
    async historyClear(): Promise<void> {
      await invoke(historyHost(), 'history_clear', {});
    },

    async movePath(from: string, to: string): Promise<string> {
      const host = currentHost();
      if (host) return invoke<string>(host, 'move_path', { from, to });
      return (await request('PATCH', '/api/file', { from, to })).to as string;
    },

    /**
     * Moves an item and rewrites the links that point at it as one operation
     * (desktop only): the core records every note's texts before the first
     * write, so a move killed midway is finished or undone at the next start.
     * `recovered` tells what unfinished work of an earlier start it found first.
     */
    async moveWithLinks(from: string, to: string): Promise<JournaledMoveRecord> {
      const host = currentHost();
      if (!host) throw new Error('Moving with the links rewritten in one step is only available in the desktop app.');
      return invoke<JournaledMoveRecord>(host, 'move_with_links', { from, to });
    },

    /**
     * Finishes or undoes work an earlier start left unfinished in this vault,
     * one sentence each, and answers an AI preview left open (desktop only).
     */
    async recoverOperations(): Promise<RecoveredWork> {
      const host = currentHost();
      if (!host) return { notices: [], preview: null };
      return invoke<RecoveredWork>(host, 'recover_operations', {});
    },

    /**
     * Keeps the record of an AI preview before its text reaches the disk, so
     * a crash during review brings it back with the original (desktop only;
     * `original` null when the preview creates the file).
     */
    async previewBegin(path: string, original: string | null, proposal: string): Promise<void> {
      const host = currentHost();
      if (!host) return;
      await invoke(host, 'preview_begin', original === null ? { path, proposal } : { path, original, proposal });
    },

    /** The preview was approved or reverted: its record goes (desktop only). */
    async previewEnd(): Promise<void> {
      const host = currentHost();
      if (host) await invoke(host, 'preview_end', {});
    },

    async listFiles(): Promise<string[]> {
      const host = currentHost();
      if (host) return invoke<string[]>(host, 'list_files');
      return flattenTree((await client.listTree()) ?? []);
    },

    /**
     * The core's note search over the vault's files, read afresh (desktop
     * only): `query` already trimmed and in lower case. A newer search on the
     * same `channel` stops this one early.
     */
    async searchNotes(query: string, limit: number, channel = ''): Promise<NativeSearchAnswer> {
      const host = currentHost();
      if (!host) throw new Error('The core search is only available in the desktop app.');
      return invoke<NativeSearchAnswer>(host, 'search_notes', { query, limit, channel });
    },

    /** The snippets of `paths` for `query` (trimmed, in lower case) as the core's search makes them (desktop only). */
    async searchSnippets(query: string, paths: readonly string[]): Promise<string[]> {
      const host = currentHost();
      if (!host) throw new Error('The core search is only available in the desktop app.');
      return invoke<string[]>(host, 'search_snippets', { query, paths });
    },

    /** The links record of `path`: computed by the core in the desktop app, by the development server in a browser. */
    async linksRecord(path: string): Promise<LinksRecordData> {
      const host = currentHost();
      if (host) return invoke<LinksRecordData>(host, 'links_for', { path });
      return (await request('GET', withPath('/api/backlinks', path))) as unknown as LinksRecordData;
    },

    /**
     * Rewrites on disk every link that points at `from` (or into it) to point
     * at `to`, before a move (desktop only). A failed write puts back what was
     * rewritten and fails; the answer lets a failed move put the texts back.
     */
    async rewriteLinks(from: string, to: string): Promise<RewrittenFileRecord[]> {
      const host = currentHost();
      if (!host) throw new Error('The core link rewriting is only available in the desktop app.');
      return invoke<RewrittenFileRecord[]>(host, 'rewrite_links', { from, to });
    },

    /**
     * How far the running link rewrite or vault listing has come (desktop
     * only; elsewhere nothing ever runs in the core and this says so).
     */
    async taskProgress(task: 'rewrite_links' | 'listing'): Promise<TaskProgress> {
      const host = currentHost();
      if (!host) return { active: false, phase: '', done: 0, total: 0 };
      return invoke<TaskProgress>(host, 'task_progress', { task });
    },

    /** The AI key from the system keyring ("" when none is kept). A browser has no keyring: "". */
    async getAiKey(): Promise<string> {
      const host = currentHost();
      if (!host) return '';
      return (await invoke<string | null>(host, 'get_ai_key')) ?? '';
    },

    /** Keeps the AI key in the system keyring; an empty key removes it. Desktop only. */
    async setAiKey(key: string): Promise<void> {
      const host = currentHost();
      if (!host) throw new Error('The system keyring is only available in the desktop app.');
      await invoke(host, 'set_ai_key', { key });
    },

    async aiChat({ provider, apiKey, model, system, messages, requestId }: AiChatRequest): Promise<string> {
      const args = { provider, apiKey, model, system, messages };
      const host = currentHost();
      if (host) return invoke<string>(host, 'ai_chat', requestId ? { ...args, requestId } : args);
      const stop = new AbortController();
      if (requestId) browserChats.set(requestId, stop);
      try {
        return (await request('POST', '/api/ai/chat', args, stop.signal)).content as string;
      } finally {
        if (requestId) browserChats.delete(requestId);
      }
    },

    /**
     * Stops the chat request named `requestId`: its connection to the
     * provider closes at once and it fails; one that has not started yet
     * never connects. Answered at once, whatever else runs.
     */
    async cancelAiChat(requestId: string): Promise<void> {
      const host = currentHost();
      if (host) {
        await invoke(host, 'cancel_ai_chat', { requestId });
        return;
      }
      browserChats.get(requestId)?.abort();
    },

    async listAiModels({ provider, apiKey }: AiModelsRequest): Promise<AiModelOption[]> {
      const args = { provider, apiKey };
      const host = currentHost();
      if (host) return invoke<AiModelOption[]>(host, 'list_ai_models', args);
      return (await request('POST', '/api/ai/models', args)).models as AiModelOption[];
    },

    /**
     * Something in the vault changed on disk; `moves` are the renames within
     * it the core saw since its last report (often none). Browser mode has
     * no events (the caller polls instead), so there it returns a no-op.
     */
    onVaultChanged(handler: (moves: VaultMove[]) => void): () => void {
      const host = currentHost();
      if (!host) return () => {};
      return host.listen(VAULT_CHANGED, (payload) => handler(movesOf(payload)));
    },

    /** A command did its work but could not keep the local history; `handler` hears why. */
    onHistoryNotKept(handler: (text: string) => void): () => void {
      historyListeners.add(handler);
      return () => void historyListeners.delete(handler);
    },

    /** The vault has more folders than the system lets the core watch: how many it could, and the system's setting. */
    onWatchLimited(handler: (limit: WatchLimit) => void): () => void {
      const host = currentHost();
      if (!host) return () => {};
      return host.listen(VAULT_WATCH_LIMITED, (payload) => {
        const { limit, setting } = (payload ?? {}) as { limit?: unknown; setting?: unknown };
        handler({ limit: typeof limit === 'number' ? limit : null, setting: typeof setting === 'number' ? setting : null });
      });
    },

    /**
     * The paths the desktop asked the app to open since the last call, oldest
     * first; taking them empties the queue. A browser is never handed any.
     */
    async takeOpenedPaths(): Promise<OpenedPath[]> {
      const host = currentHost();
      if (!host) return [];
      return invoke<OpenedPath[]>(host, 'take_opened_paths');
    },

    /**
     * The text of a file the desktop handed over (`takeOpenedPaths` answered
     * it) that lies in no vault, by the rules of a vault's notes. Any other
     * path outside the vault is refused. A browser is never handed any.
     */
    async readOpenedFile(path: string): Promise<string> {
      const host = currentHost();
      if (!host) throw new Failure('Files from outside the vault open only in the desktop app.');
      return invoke<string>(host, 'read_opened_file', { path });
    },

    /** More paths are waiting (a later "quorvane PATH"); take them with takeOpenedPaths. */
    onOpenRequested(handler: () => void): () => void {
      const host = currentHost();
      if (!host) return () => {};
      return host.listen(OPEN_REQUESTED, () => handler());
    },

    /** Closes the window for good (after the page has asked about unsaved edits). */
    closeWindow(): void {
      const host = currentHost();
      if (host) host.closeWindow();
      else window.close();
    },

    toggleMaximize(): void {
      currentHost()?.toggleMaximize();
    },

    startWindowDrag(): void {
      currentHost()?.startDragging();
    },
  };
  return client;
}

export type CoreClient = ReturnType<typeof createCoreClient>;
