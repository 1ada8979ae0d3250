// A thin facade over the session's services while callers move to them; it
// keeps no state of its own. To be removed once nothing uses it.
import type { TreeNode } from '../core-client/types';
import type { MarkdownViewMode } from '../store/local';
import type { Session } from '../store/workspaces';
import type { MainView } from './editor-group';
import type { LinksRecord } from './links-record';
import type { OpenedPath } from './opened-paths';
import type { OverlayFlag } from './window-overlays';
import { createSessionServices, type SessionEnvironment, type SessionServices } from './session-services';

export type { MainView } from './editor-group';
export type { SessionClient, SessionEnvironment } from './session-services';
export type { ConfirmRequest } from './questions';
export { SESSION_SAVE_DELAY_MS } from './editor-group';
export { POLL_INTERVAL_MS, watchLimitNotice } from './vault-watch';

export interface SessionState {
  tree: TreeNode[];
  allFiles: string[];
  tabs: string[];
  previewPath: string | null;
  activePath: string | null;
  openError: string | null;
  fileViewMode: MarkdownViewMode;
  mainView: MainView;
  linksData: LinksRecord | null;
  remount: number;
  quickSwitcherOpen: boolean;
  paletteOpen: boolean;
  chatOpen: boolean;
  pendingChatTags: string[];
  pendingCreate: { kind: 'file' | 'folder'; parent: string; nonce: number } | null;
  pendingRename: { path: string; nonce: number } | null;
  progress: string | null;
  reveal: { path: string; anchor: string; nonce: number } | null;
  closeRequest: string | null;
  switchRequest: string | null;
  windowCloseRequest: boolean;
  notice: string | null;
}

export class DocumentSession {
  readonly services: SessionServices;
  private parts: unknown[] = [];
  private merged: SessionState | null = null;

  constructor(env: SessionEnvironment) {
    this.services = createSessionServices(env);
  }

  get documents() {
    return this.services.documents;
  }
  get finder() {
    return this.services.finder;
  }

  private observed() {
    const s = this.services;
    return [s.editor, s.tree, s.links, s.overlays, s.operations, s.progress, s.notices, s.questions] as const;
  }

  get = (): SessionState => {
    const parts = this.observed().map((o) => o.get());
    if (this.merged && parts.every((p, i) => p === this.parts[i])) return this.merged;
    this.parts = parts;
    const s = this.services;
    const question = s.questions.get().current;
    this.merged = {
      ...s.editor.get(),
      remount: 0,
      ...s.tree.get(),
      ...s.links.get(),
      ...s.overlays.get(),
      ...s.operations.get(),
      ...s.progress.get(),
      ...s.notices.get(),
      closeRequest: question?.kind === 'closeTab' ? (question.subject ?? null) : null,
      switchRequest: question?.kind === 'switch' ? (question.subject ?? null) : null,
      windowCloseRequest: question?.kind === 'closeWindow',
    };
    return this.merged;
  };

  subscribe = (listener: () => void): (() => void) => {
    const offs = this.observed().map((o) => o.subscribe(listener));
    return () => offs.forEach((off) => off());
  };

  currentSession = (): Session => this.services.editor.currentSession();
  start = () => this.services.workspace.start();
  warmUp = () => this.services.workspace.warmUp();
  reset = () => this.services.workspace.reset();
  applySession = (session?: Session) => this.services.workspace.applySession(session);
  watchVault = () => this.services.watch.watch();
  refreshTree = () => this.services.tree.refresh();
  refreshFromDisk = () => this.services.watch.refreshFromDisk();
  openFile = (path: string, pin = false, anchor = '') => this.services.editor.openFile(path, pin, anchor);
  liveEdit = (path: string, text: string) => this.services.editor.liveEdit(path, text);
  saveFile = (path: string, text: string) => this.services.editor.saveFile(path, text);
  save = (path: string) => this.services.editor.save(path);
  saveActive = () => this.services.editor.saveActive();
  canSaveActive = () => this.services.editor.canSaveActive();
  isUnsaved = (path: string) => this.services.editor.isUnsaved(path);
  requestCloseTab = (path: string) => this.services.editor.requestCloseTab(path);
  confirmCloseTab = () => this.services.questions.answer(true);
  cancelCloseTab = () => this.services.questions.answer(false);
  closeTab = (path: string) => this.services.editor.closeTab(path);
  requestWindowClose = () => this.services.workspace.requestWindowClose();
  confirmWindowClose = () => this.services.questions.answer(true);
  cancelWindowClose = () => this.services.questions.answer(false);
  resolveConflict = (path: string, reload: boolean) => this.services.editor.resolveConflict(path, reload);
  requestSwitchWorkspace = (id: string, reopen = false) => this.services.workspace.requestSwitchWorkspace(id, reopen);
  confirmSwitchWorkspace = () => this.services.questions.answer(true);
  cancelSwitchWorkspace = () => this.services.questions.answer(false);
  openFromOutside = (opened: OpenedPath) => this.services.workspace.openFromOutside(opened);
  switchWorkspace = (id: string) => this.services.workspace.switchWorkspace(id);
  createFile = (path: string) => this.services.operations.createFile(path);
  createFolder = (path: string) => this.services.operations.createFolder(path);
  deleteItem = (path: string) => this.services.operations.deleteItem(path);
  removeItem = (path: string) => this.services.operations.removeItem(path);
  moveItem = (from: string, to: string) => this.services.operations.moveItem(from, to);
  renameItem = (path: string, name: string) => this.services.operations.renameItem(path, name);
  requestCreate = (kind: 'file' | 'folder') => this.services.operations.requestCreate(kind);
  requestRename = (path: string) => this.services.operations.requestRename(path);
  revealActive = () => this.services.operations.revealActive();
  revealPath = (path: string) => this.services.operations.revealPath(path);
  copyActivePath = () => this.services.operations.copyActivePath();
  copyPath = (path: string) => this.services.operations.copyPath(path);
  showNotice = (text: string) => this.services.notices.show(text);
  dismissNotice = () => this.services.notices.dismiss();
  setFileViewMode = (mode: MarkdownViewMode) => this.services.editor.setFileViewMode(mode);
  setOverlay = (flag: OverlayFlag, open: boolean) => this.services.overlays.setOverlay(flag, open);
  setMainView = (view: MainView) => this.services.editor.setMainView(view);
  remountNoteView = () => undefined;
  showProposedFile = (path: string) => this.services.editor.showProposedFile(path);
  tagForChat = (path: string) => this.services.overlays.tagForChat(path);
  takePendingChatTags = () => this.services.overlays.takePendingChatTags();
}
