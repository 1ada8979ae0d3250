// The AI chat panel's state and what the user does with it: the open chat
// and its turns, the saved chats, the question being written and its tagged
// files, sending a question and what a failure puts back, and files dragged
// from the vault sidebar onto the chat. Lives as long as the window, whether
// the panel shows or not; views only render it.
import { messageOf } from '../../base/failure';
import type { AiChatRequest, CoreClient } from '../../core-client';
import { isAiConfigured, modelForProvider, type AiConfigService } from './ai-config';
import { assembleSystemPrompt, MATCHES_TAKEN, TAGGED_FILES_ONLY, taggedPathsOf } from './chat-prompt';
import { newChatId, readChatHistory, saveChat, type ChatHistory, type ChatTurn } from './chat-history';
import { isTextPath } from '../../model/file-kinds';
import { searchNotes } from '../../model/note-search';
import { boxHolds, type ChatDropTarget, type ChatDropZone } from './chat-drop';
import { AI_CHATS_STORAGE_KEY, readLocal, tryWriteLocal } from '../../store/local';
import { Observable } from '../../base/observable';
import type { SessionServices } from '../../model/session-services';

/** What the chat reads and tells of the window's session. */
export type ChatSession = Pick<SessionServices, 'editor' | 'tree' | 'documents' | 'overlays' | 'finder' | 'notices'>;

export const NOT_CONFIGURED_ERROR = 'Configure a provider and API key in Settings → AI.';
export const NO_KEY_ERROR = 'Add an API key in Settings → AI to use chat.';
export const CHATS_NOT_SAVED_NOTICE =
  "Chats could not be saved: this device's storage for Quorvane is full. The open chat stays here until Quorvane closes.";

export interface ChatPanelState {
  /** The chat shown, or null for a new one not yet sent. */
  openId: string | null;
  turns: readonly ChatTurn[];
  history: ChatHistory;
  input: string;
  /** Files tagged for the next question, in the order added, each once. */
  tags: readonly string[];
  sending: boolean;
  error: string | null;
  historyOpen: boolean;
  /** A file dragged from the vault sidebar is over a place that would tag it. */
  dropHover: boolean;
}

export type ChatClient = Pick<CoreClient, 'aiChat' | 'readFile' | 'cancelAiChat'>;


export class ChatService extends Observable<ChatPanelState> implements ChatDropTarget {
  /** Counts questions sent, so that a stopped one's late answer is dropped. */
  private sendSeq = 0;
  /** The request of the question being answered, for Stop to end. */
  private requestId: string | null = null;
  /** Whether the user was told that chats could not be saved, since the last save that worked. */
  private toldSaveFailed = false;
  /** The places on screen where a dragged file is let go to be tagged. */
  private readonly dropZones = new Set<ChatDropZone>();

  constructor(
    private readonly session: ChatSession,
    private readonly aiConfig: AiConfigService,
    private readonly client: ChatClient,
    private readonly now: () => number = Date.now,
  ) {
    const history = readChatHistory(readLocal(AI_CHATS_STORAGE_KEY));
    const open = history.sessions.find((chat) => chat.id === history.activeId);
    super({
      openId: open?.id ?? null,
      turns: open?.messages ?? [],
      history,
      input: '',
      tags: [],
      sending: false,
      error: null,
      historyOpen: false,
      dropHover: false,
    });
  }

  setInput(input: string): void {
    this.patch({ input });
  }

  /** Tags a vault text file for the next question; anything else, or a file tagged already, is ignored. */
  addTag(path: string): void {
    const { tags } = this.get();
    if (tags.includes(path) || !isTextPath(path) || !this.session.tree.get().allFiles.includes(path)) return;
    this.patch({ tags: [...tags, path] });
  }

  removeTag(path: string): void {
    this.patch({ tags: this.get().tags.filter((tag) => tag !== path) });
  }

  /** Adds a place where a dragged file is let go to be tagged; answers its removal. */
  addDropZone(zone: ChatDropZone): () => void {
    this.dropZones.add(zone);
    return () => void this.dropZones.delete(zone);
  }

  dropZoneAt(x: number, y: number): boolean {
    for (const zone of this.dropZones) {
      const box = zone();
      if (box && boxHolds(box, x, y)) return true;
    }
    return false;
  }

  setDropHover(active: boolean): void {
    // Asked on every pointer move of a drag: only a change wakes the views.
    if (this.get().dropHover !== active) this.patch({ dropHover: active });
  }

  /** A file let go over the chat: the chat opens and its field takes the file as a tag. */
  tagDroppedFile(path: string): void {
    this.setDropHover(false);
    if (path) this.session.overlays.tagForChat(path);
  }

  toggleHistory(): void {
    this.patch({ historyOpen: !this.get().historyOpen });
  }

  closeHistory(): void {
    if (this.get().historyOpen) this.patch({ historyOpen: false });
  }

  /** Escape in the panel: the history list first, then the panel itself. */
  escape(): void {
    if (this.get().historyOpen) this.closeHistory();
    else this.session.overlays.setOverlay('chatOpen', false);
  }

  openChat(id: string): void {
    const { history } = this.get();
    const chat = history.sessions.find((saved) => saved.id === id);
    if (!chat) return;
    this.patch({ openId: id, turns: chat.messages, input: '', tags: [], error: null, historyOpen: false });
    this.store({ ...history, activeId: id });
  }

  newChat(): void {
    this.patch({ openId: null, turns: [], input: '', tags: [], error: null, historyOpen: false });
    this.store({ ...this.get().history, activeId: null });
  }

  deleteChat(id: string): void {
    const { history, openId } = this.get();
    const sessions = history.sessions.filter((chat) => chat.id !== id);
    if (openId === id) {
      this.patch({ openId: null, turns: [], input: '', tags: [] });
      this.store({ activeId: null, sessions });
    } else this.store({ ...history, sessions });
  }

  /** Sends the question in the field with its tagged files; a failure puts both back. */
  async send(): Promise<void> {
    const state = this.get();
    const question = state.input.trim();
    if ((!question && state.tags.length === 0) || state.sending) return;
    if (!isAiConfigured(this.aiConfig.get())) {
      this.patch({ error: NOT_CONFIGURED_ERROR });
      return;
    }
    const tags = [...state.tags];
    const chatId = state.openId ?? newChatId(this.now());
    const asked: ChatTurn = { role: 'user', content: question || TAGGED_FILES_ONLY, ...(tags.length ? { attachments: tags } : {}) };
    const turns = [...state.turns, asked];
    const seq = ++this.sendSeq;
    const requestId = newChatId(this.now());
    this.requestId = requestId;
    this.patch({ error: null, input: '', tags: [], openId: chatId, turns, sending: true });
    this.saveTurns(chatId, turns);

    try {
      const reply = await this.ask(question, turns, () => seq !== this.sendSeq, requestId);
      if (seq !== this.sendSeq) return;
      const answered = [...turns, { role: 'assistant' as const, content: reply }];
      const { openId, history } = this.get();
      if (openId === chatId) this.patch({ turns: answered });
      // A chat deleted while its question was out stays deleted.
      if (openId === chatId || history.sessions.some((chat) => chat.id === chatId)) this.saveTurns(chatId, answered);
    } catch (error) {
      if (seq !== this.sendSeq) return;
      this.putBack(chatId, asked, question, tags, messageOf(error) || 'Request failed');
    } finally {
      if (seq === this.sendSeq) {
        this.requestId = null;
        this.patch({ sending: false });
      }
    }
  }

  /** Abandons the question being answered: its answer, should it come, is dropped, and the question is back in the field. */
  stop(): void {
    const { sending, openId, turns } = this.get();
    if (!sending) return;
    this.sendSeq += 1;
    // The request itself ends too: the provider stops working (and billing) on it.
    if (this.requestId) void this.client.cancelAiChat(this.requestId).catch(() => undefined);
    this.requestId = null;
    const asked = turns.at(-1);
    if (!openId || !asked || asked.role !== 'user') {
      this.patch({ sending: false });
      return;
    }
    this.putBack(openId, asked, asked.content === TAGGED_FILES_ONLY && asked.attachments ? '' : asked.content, asked.attachments ?? [], null);
    this.patch({ sending: false });
  }

  private putBack(chatId: string, asked: ChatTurn, question: string, tags: readonly string[], error: string | null): void {
    const state = this.get();
    const shown = state.openId === chatId ? state.turns.filter((turn) => turn !== asked) : state.turns;
    // Files tagged while the question was out stay tagged, after the ones put back.
    const restored = [...tags, ...state.tags.filter((tag) => !tags.includes(tag))];
    this.patch({ error, turns: shown, input: question, tags: restored });
  }

  private async ask(question: string, turns: readonly ChatTurn[], stopped: () => boolean, requestId: string): Promise<string> {
    const system = await this.buildPrompt(question, turns);
    // Stopped while the prompt was put together: nothing goes out.
    if (stopped()) throw new Error('Stopped');
    // The settings may have changed while the prompt was put together.
    const current = this.aiConfig.get();
    if (!isAiConfigured(current)) throw new Error(NO_KEY_ERROR);
    const request: AiChatRequest = {
      provider: current.provider as AiChatRequest['provider'],
      apiKey: current.apiKey,
      model: modelForProvider(current),
      system,
      messages: turns.map(({ role, content }) => ({ role, content })),
      requestId,
    };
    return this.client.aiChat(request);
  }

  /** The system prompt for a question of a chat whose turns (the question's included) are `turns`, from the vault as it is now. */
  async buildPrompt(question: string, turns: readonly ChatTurn[]): Promise<string> {
    const { allFiles } = this.session.tree.get();
    const { activePath } = this.session.editor.get();
    const { documents } = this.session;
    const fileContents = new Map<string, string>();
    for (const path of documents.paths()) {
      const text = documents.textOf(path);
      if (text !== undefined) fileContents.set(path, text);
    }
    const config = this.aiConfig.get();
    return assembleSystemPrompt({
      question,
      vaultFiles: allFiles,
      activePath,
      fileContents,
      allowEdits: config.allowEdits,
      taggedPaths: taggedPathsOf(turns),
      readFile: (path) => this.client.readFile(path),
      search: (query, files, limit) =>
        query.trim()
          ? this.session.finder.searchVault(query, limit ?? MATCHES_TAKEN, 'chat')
          : searchNotes(query, files, (path) => this.client.readFile(path), limit),
    });
  }

  private saveTurns(id: string, turns: readonly ChatTurn[]): void {
    if (!id || turns.length === 0) return;
    const { history, openId } = this.get();
    const saved = saveChat(history, id, turns, this.now());
    // An answer to a chat left meanwhile is saved, but the chat shown stays the one opened at the next start.
    this.store(openId === id ? saved : { ...saved, activeId: history.activeId });
  }

  /** Keeps the history shown and writes it; a refused write is told once, and the chats stay in memory. */
  private store(history: ChatHistory): void {
    this.patch({ history });
    if (tryWriteLocal(AI_CHATS_STORAGE_KEY, JSON.stringify(history))) {
      this.toldSaveFailed = false;
      return;
    }
    if (this.toldSaveFailed) return;
    this.toldSaveFailed = true;
    this.session.notices.show(CHATS_NOT_SAVED_NOTICE);
  }

  private patch(changes: Partial<ChatPanelState>): void {
    this.set({ ...this.get(), ...changes });
  }
}
