// The AI chat panel at the bottom of the main column: its header with the
// history list, the conversation and the input area. It only renders the
// chat service's state and hands the user's actions to it.
import { FileText, History, LoaderCircle, SquarePen, Sparkles, Trash2, X } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef, useSyncExternalStore } from 'react';
import { CHAT_DROP_BAND_HEIGHT } from '../model/chat-drop';
import { chatTimeLabel, questionCount, type SavedChat } from '../model/chat-history';
import { AI_PROVIDERS, isAiConfigured } from '../model/ai-config';
import { SETTINGS_TAB_STORAGE_KEY, writeLocal } from '../../store/local';
import { useObservable, useServices } from '../../services/services';
import { ChatInput } from './ChatInput';
import { ChatTurnView } from './ChatTurnView';
import './chat.css';

export function ChatPanel() {
  const { chat, aiConfig, editor, overlays } = useServices();
  const state = useSyncExternalStore(chat.subscribe, chat.get);
  const config = useSyncExternalStore(aiConfig.subscribe, aiConfig.get);
  const { chatOpen } = useObservable(overlays);
  const configured = isAiConfigured(config);
  const openChat = state.history.sessions.find((saved) => saved.id === state.openId);
  const providerName = configured ? (AI_PROVIDERS.find((p) => p.id === config.provider)?.name ?? config.provider) : 'Not configured';

  const openAiSettings = () => {
    writeLocal(SETTINGS_TAB_STORAGE_KEY, 'ai');
    editor.setMainView('settings');
  };

  const messages = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const area = messages.current;
    if (area) area.scrollTop = area.scrollHeight;
  }, [state.turns, state.sending, chatOpen]);

  return (
    <section
      className="chat-panel"
      aria-label="AI chat"
      onKeyDown={(event) => {
        if (event.key !== 'Escape') return;
        event.preventDefault();
        event.stopPropagation();
        chat.escape();
      }}
    >
      <header className="chat-header">
        <Sparkles size={14} className="chat-accent" aria-hidden="true" />
        <span className="chat-heading">Ask your vault</span>
        {openChat && <span className="chat-open-title" title={openChat.title}>· {openChat.title}</span>}
        <span className="flex-space" />
        <span className="chat-provider">{providerName}</span>
        {!configured && (
          <button type="button" className="link-button chat-setup" onClick={() => openAiSettings()}>
            Set up AI
          </button>
        )}
        <HistoryButton />
        <button type="button" className="icon-button" title="New chat" aria-label="New chat" onClick={() => chat.newChat()}>
          <SquarePen size={15} aria-hidden="true" />
        </button>
        <button
          type="button"
          className="icon-button"
          title="Close (Esc)"
          aria-label="Close (Esc)"
          onClick={() => overlays.setOverlay('chatOpen', false)}
        >
          <X size={15} aria-hidden="true" />
        </button>
      </header>
      <div className="chat-messages" ref={messages}>
        {state.turns.length === 0 ? (
          <p className="chat-empty">
            Ask questions about your notes — summaries, connections, where something is mentioned, or help drafting from existing
            material.
            {config.allowEdits && ' When you ask for changes, click Preview to open the edit in the editor — approve or revert from there.'}
            {' Type '}
            <kbd className="chat-key">@</kbd>
            {' or drag files from the vault sidebar to tag them for context. Chats are saved on this device.'}
          </p>
        ) : (
          state.turns.map((turn, index) => <ChatTurnView key={index} turn={turn} index={index} allowEdits={config.allowEdits} />)
        )}
        {state.sending && (
          <div className="chat-thinking">
            <LoaderCircle size={14} className="spin" aria-hidden="true" /> Reading vault and thinking…
          </div>
        )}
      </div>
      {/* Beside the field, not at the end of the conversation: in view however far the chat is scrolled. */}
      {state.error && (
        <p className="chat-error" role="alert">
          {state.error}
        </p>
      )}
      <ChatInput configured={configured} />
    </section>
  );
}

function HistoryButton() {
  const { chat } = useServices();
  const state = useSyncExternalStore(chat.subscribe, chat.get);
  const anchor = useRef<HTMLDivElement>(null);

  // A press anywhere outside the button and the list closes the list.
  useEffect(() => {
    if (!state.historyOpen) return;
    const close = (event: PointerEvent) => {
      if (!anchor.current?.contains(event.target as Node)) chat.closeHistory();
    };
    document.addEventListener('pointerdown', close, true);
    return () => document.removeEventListener('pointerdown', close, true);
  }, [state.historyOpen, chat]);

  const { sessions } = state.history;
  return (
    <div className="chat-history-anchor" ref={anchor}>
      <button
        type="button"
        className={`icon-button${state.historyOpen ? ' active' : ''}`}
        title="Chat history"
        aria-label="Chat history"
        aria-expanded={state.historyOpen}
        onClick={() => chat.toggleHistory()}
      >
        <History size={15} aria-hidden="true" />
      </button>
      {state.historyOpen && (
        <div className="chat-history" role="dialog" aria-label="Saved chats">
          <div className="chat-history-head">
            <span>Saved chats</span>
            <span className="muted">{sessions.length}</span>
          </div>
          {sessions.length === 0 ? (
            <p className="chat-history-empty">No saved chats yet. Start a conversation to save it here.</p>
          ) : (
            <ul className="chat-history-list">
              {sessions.map((saved) => (
                <HistoryRow key={saved.id} saved={saved} open={saved.id === state.openId} />
              ))}
            </ul>
          )}
        </div>
      )}
    </div>
  );
}

function HistoryRow({ saved, open }: { saved: SavedChat; open: boolean }) {
  const { chat } = useServices();
  return (
    <li className={`chat-history-row${open ? ' open' : ''}`} data-chat-id={saved.id}>
      <button type="button" className="chat-history-pick" onClick={() => chat.openChat(saved.id)}>
        <span className="chat-history-title">{saved.title}</span>
        <span className="chat-history-meta">
          {chatTimeLabel(saved.updatedAt)} · {questionCount(saved)} questions
        </span>
      </button>
      <button type="button" className="icon-button chat-history-delete" title="Delete chat" aria-label="Delete chat" onClick={() => chat.deleteChat(saved.id)}>
        <Trash2 size={13} aria-hidden="true" />
      </button>
    </li>
  );
}

/** While the panel is closed: the bottom band of the main column, lit when a file dragged from the sidebar would be tagged there. */
export function ChatDropBand() {
  const { chat } = useServices();
  const active = useSyncExternalStore(chat.subscribe, () => chat.get().dropHover);
  if (!active) return null;
  return (
    <div className="chat-drop-band" style={{ height: CHAT_DROP_BAND_HEIGHT }} aria-hidden="true">
      <FileText size={14} /> Drop to tag file for AI context
    </div>
  );
}
