/** One file or folder of the vault tree, as `list_tree` answers it. */
export interface TreeNode {
  name: string;
  /** Vault-relative, `/`-separated, no leading `/`. */
  path: string;
  type: 'file' | 'folder';
  children?: TreeNode[];
}

/**
 * What changed from the listing a caller holds to the current one, as
 * `list_tree_if_changed` answers it. Only the topmost item of a change is
 * named: a folder gone or new carries everything below it.
 */
export interface ListingDifference {
  /** In the old listing's order: each item's place among its folder's items, and of its first file in the file list. */
  removed: { path: string; index: number; at: number; files: number }[];
  /** In the new listing's order: the folder ("" the top), the places in the new listing, the item as listing lines. */
  added: { folder: string; index: number; at: number; entries: string }[];
}

/** The answer of `list_tree_if_changed`. */
export interface ListingAnswer {
  stamp: string;
  /** The first part of the listing's lines; null when unchanged or when `difference` says what changed. */
  entries: string | null;
  parts: number;
  difference?: ListingDifference;
}

/** An item another program renamed within the vault, as the core's watcher paired it (vault-relative, "/"-separated). */
/** The vault has more folders than the core could watch. */
export interface WatchLimit {
  /** How many it could watch before the system refused more: the limit in force for this vault. */
  limit: number | null;
  /** The system's setting, shared by all the user's programs (so often larger); null when unknown. */
  setting: number | null;
}

export interface VaultMove {
  from: string;
  to: string;
}

export interface WriteOptions {
  /** Replace only a file that is there (a note loaded from disk): a missing one fails with kind not-found and nothing is created. */
  mustExist?: boolean;
  /** What replaces the file's text, as the local history labels the text it keeps ("typed" when left out). */
  origin?: HistoryOrigin;
  /**
   * The file's stamp when it held the text this one replaces (from `readFileStamped` or the last
   * write): a file changed since fails with kind changed-on-disk and nothing is written.
   */
  expectStamp?: string;
}

export interface WriteResult {
  /** True when the write made a new file. */
  created: boolean;
  /** The folders a create made for the file, outermost first (desktop only). */
  madeFolders?: string[];
  /** The written file's stamp, for the next write's `expectStamp` (desktop only). */
  stamp?: string;
}

/** A file's text with the stamp of the file it was read from (null where no stamps are kept). */
export interface StampedText {
  text: string;
  stamp: string | null;
}

/**
 * Why the local history kept a text: what replaced or deleted it (a save of
 * typed words, another program, an AI edit, a link rewrite, a restore, a delete).
 */
export type HistoryOrigin = 'typed' | 'outside' | 'ai-edit' | 'link-rewrite' | 'restore' | 'deleted';

/** One earlier text of a note, as `history_versions` answers it (newest first). */
export interface HistoryVersion {
  id: number;
  /** When it was replaced, in ms since the epoch. */
  time: number;
  origin: HistoryOrigin;
  /** Its length in bytes. */
  size: number;
}

/** A deleted file whose text the history keeps; every file of one delete has the same `time`. */
export interface DeletedRecord {
  path: string;
  time: number;
  /** The version holding its text when it was deleted (read it with `historyText`). */
  version: number;
}

export interface HistorySize {
  /** The texts kept. */
  bytes: number;
  /** The database's files on disk, when known. */
  fileBytes?: number;
}

/** One file a note search found (the native answer and the page's are the same shape). */
export interface SearchHitRecord {
  path: string;
  snippet: string;
  score: number;
}

/** What the core's note search answers: every hit whose score reaches the limit-th best score, unordered among equals. */
export interface NativeSearchAnswer {
  hits: SearchHitRecord[];
  /** Many hits tied at the limit-th score, as their paths alone in list order: their snippets are asked for when shown. */
  ties?: { score: number; paths: string[] };
  /** True when a newer search on the same channel replaced this one before it finished; `hits` is then empty. */
  replaced: boolean;
}

export interface LinksRecordData {
  tags: string[];
  outgoing: { label: string; path: string | null }[];
  backlinks: string[];
}

/** A file whose links a move rewrote, with its text before and after. */
export interface RewrittenFileRecord {
  path: string;
  previous: string;
  text: string;
}

/** An AI preview left open when the app last stopped: shown again for the user to approve or revert. */
export interface RecoveredPreview {
  path: string;
  /** The file's text before the preview; null when the preview created the file. */
  original: string | null;
  proposal: string;
}

/** What the vault's open found left unfinished by an earlier start. */
export interface RecoveredWork {
  /** One sentence per piece of work finished or undone. */
  notices: string[];
  preview: RecoveredPreview | null;
}

/** The answer of a move with its links rewritten in one operation. */
export interface JournaledMoveRecord {
  /** The destination, cleaned of leading slashes and backslashes. */
  path: string;
  /** The notes whose links the move rewrote: each one's path before the move and its new stamp. */
  rewritten: { path: string; stamp: string }[];
  /** What unfinished work of an earlier start was found first, and done. */
  recovered: string[];
}

export type AiProvider = 'anthropic' | 'openai';

export interface ChatMessage {
  role: 'user' | 'assistant';
  content: string;
}

export interface AiModelOption {
  id: string;
  label: string;
}

export interface AiChatRequest {
  provider: AiProvider;
  apiKey: string;
  model: string;
  system: string;
  messages: ChatMessage[];
  /** Names the request for cancelAiChat; unique for the page's life. */
  requestId?: string;
}

export interface AiModelsRequest {
  provider: AiProvider;
  apiKey: string;
}

/** A path the desktop asked the app to open ("quorvane PATH", "Open with"), as it is on disk when taken. */
export interface OpenedPath {
  /** Absolute; for "not-local", the address itself (https://…, another machine's file). */
  path: string;
  kind: 'folder' | 'file' | 'missing' | 'unreadable' | 'not-local';
}

/** The bridge the desktop host puts into the page. */
export interface QuorvaneHost {
  /** Rejects with the native error text as a string. */
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  /** Returns the unsubscribe operation. */
  listen(event: string, handler: (payload: unknown) => void): () => void;
  startDragging(): void;
  toggleMaximize(): void;
  closeWindow(): void;
  /** Turns an absolute file path into a URL of the host's vault-file scheme. */
  assetUrl(absolutePath: string): string;
}

declare global {
  interface Window {
    __QUORVANE__?: QuorvaneHost;
  }
}

/** A long core task's progress: its phase ("scan", "write", "list"), and how far (total 0: not known). */
export interface TaskProgress {
  active: boolean;
  phase: string;
  done: number;
  total: number;
}
