// The services of one window's working session, created together and wired
// to each other: the documents, the editor group, the vault tree and its
// watch, the links panel's record, vault operations, the workspace shown,
// and the notice line, questions, overlays and progress line they report to.
import type { CoreClient } from '../core-client';
import type { WorkspaceService } from '../store/workspace-service';
import { Preferences } from '../store/preferences';
import { ActiveLinks } from './active-links';
import { DocumentModel } from './documents';
import { EditorGroup } from './editor-group';
import { HistoryStorage } from './history-storage';
import { LocalHistory } from './local-history';
import { Notices } from './notices';
import { OutsideFile } from './outside-file';
import { ProgressLine } from './progress-line';
import { Questions } from './questions';
import { RecentlyDeleted } from './recently-deleted';
import { createVaultFinder, type VaultFinder } from './vault-finder';
import { VaultOperations } from './vault-operations';
import { VaultTree } from './vault-tree';
import { VaultWatch } from './vault-watch';
import { WindowOverlays } from './window-overlays';
import { WorkspaceSession } from './workspace-session';
import { RecentNotes } from './recent-notes';

export type SessionClient = Pick<
  CoreClient,
  | 'isDesktop'
  | 'getVaultPath'
  | 'setVaultPath'
  | 'listTree'
  | 'listTreeIfChanged'
  | 'listTreePart'
  | 'listFiles'
  | 'readFile'
  | 'writeFile'
  | 'createFile'
  | 'deletePath'
  | 'movePath'
  | 'moveWithLinks'
  | 'recoverOperations'
  | 'revealPath'
  | 'absPath'
  | 'onVaultChanged'
  | 'onWatchLimited'
  | 'onHistoryNotKept'
  | 'recordHistory'
  | 'statFiles'
  | 'closeWindow'
  | 'searchNotes'
  | 'searchSnippets'
  | 'linksRecord'
  | 'rewriteLinks'
  | 'taskProgress'
  | 'historyVersions'
  | 'historyText'
  | 'historyDeleted'
  | 'historySize'
  | 'historyClear'
  | 'readOpenedFile'
> &
  // Saves check the file's stamp where the client can read it (the desktop's core); test stand-ins may leave it out.
  Partial<Pick<CoreClient, 'readFileStamped'>>;

export interface SessionEnvironment {
  client: SessionClient;
  workspaces: WorkspaceService;
  /** The general preferences (a new set read from storage when absent). */
  preferences?: Preferences;
  /** A blocking alert (window.alert in the page). */
  alert(message: string): void;
  copyText(text: string): Promise<void>;
  /** Delay of the session save after the last tab change; 400 ms in the app. */
  sessionSaveDelayMs?: number;
  /** Interval of the disk poll in browser mode; 3000 ms in the app. */
  pollIntervalMs?: number;
  /** Pause after the last edit before the automatic save; 1500 ms in the app. */
  autosaveDelayMs?: number;
}

export interface SessionServices {
  documents: DocumentModel;
  editor: EditorGroup;
  tree: VaultTree;
  links: ActiveLinks;
  watch: VaultWatch;
  operations: VaultOperations;
  workspace: WorkspaceSession;
  /** Search, links records and link rewriting across the vault. */
  finder: VaultFinder;
  notices: Notices;
  questions: Questions;
  overlays: WindowOverlays;
  progress: ProgressLine;
  preferences: Preferences;
  /** The local history of the note it is shown for. */
  history: LocalHistory;
  /** "Recently deleted": what the history can put back. */
  deleted: RecentlyDeleted;
  /** The history's size, and clearing it. */
  historyStorage: HistoryStorage;
  /** A file given from outside that lies in no workspace, shown where it is. */
  outside: OutsideFile;
  /** The notes opened lately in each workspace. */
  recent: RecentNotes;
}

export function createSessionServices(env: SessionEnvironment): SessionServices {
  const { client, workspaces } = env;
  const notices = new Notices();
  const questions = new Questions();
  const overlays = new WindowOverlays();
  const progress = new ProgressLine(client);
  const finder = createVaultFinder(client);
  // The links record follows the saves, but is made after the documents: reached through this binding.
  let links: ActiveLinks | null = null;
  const documents = new DocumentModel({
    client,
    autosaveDelayMs: env.autosaveDelayMs,
    onSaveFailed: (_path, message) => notices.show(message),
    onSaved: (path) => links?.savedFile(path),
  });
  const editor = new EditorGroup({ client, workspaces, documents, notices, questions, overlays, sessionSaveDelayMs: env.sessionSaveDelayMs });
  links = new ActiveLinks(editor, finder);
  const tree = new VaultTree(client, () => workspaces.get().workspace?.vaultPath ?? null);
  const watch = new VaultWatch({ client, tree, documents, editor, notices, pollIntervalMs: env.pollIntervalMs });
  const preferences = env.preferences ?? new Preferences();
  const operations = new VaultOperations({ client, editor, tree, finder, progress, notices, questions, preferences, alert: env.alert, copyText: env.copyText });
  const history = new LocalHistory({ client, documents, notices });
  const deleted = new RecentlyDeleted({
    client,
    notices,
    refreshTree: () => tree.refresh(),
    openFile: (path) => editor.openFile(path, true),
  });
  const historyStorage = new HistoryStorage(client, questions);
  const recent = new RecentNotes(editor, workspaces);
  // Both speak of one vault: another workspace shown closes them.
  let shownVault = workspaces.get().workspace?.vaultPath ?? null;
  workspaces.subscribe(() => {
    const vault = workspaces.get().workspace?.vaultPath ?? null;
    if (vault === shownVault) return;
    shownVault = vault;
    history.close();
    deleted.close();
  });
  const outside = new OutsideFile(client);
  const workspace = new WorkspaceSession({ client, workspaces, documents, editor, tree, links, overlays, progress, notices, questions, outside });
  // Saves go on when the history cannot be kept; the user hears it once, not at every save.
  const stopHistoryNote = client.onHistoryNotKept((text) => {
    stopHistoryNote();
    notices.show(text);
  });
  return { documents, editor, tree, links, watch, operations, workspace, finder, notices, questions, overlays, progress, preferences, history, deleted, historyStorage, outside, recent };
}
