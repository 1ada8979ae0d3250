// Saved chats: their titles, saving one (newest first, at most 80 kept) and
// reading them back from storage with what cannot be a chat left out. Plain
// functions over plain records; the chat panel keeps them in local storage.

export interface ChatTurn {
  role: 'user' | 'assistant';
  content: string;
  /** Tagged paths, user turns only; absent when none. */
  attachments?: string[];
}

export interface SavedChat {
  id: string;
  title: string;
  messages: ChatTurn[];
  createdAt: number;
  updatedAt: number;
}

export interface ChatHistory {
  activeId: string | null;
  /** Most recently updated first. */
  sessions: SavedChat[];
}

export const MAX_SAVED_CHATS = 80;
const TITLE_LONGEST = 56;
const TITLE_CUT = 53;

/** The first question's first line, cut to 53 characters and "…" when longer than 56; "New chat" without one. */
export function chatTitle(turns: readonly ChatTurn[]): string {
  const first = turns.find((turn) => turn.role === 'user');
  const text = first?.content.trim() ?? '';
  if (!text) return 'New chat';
  const line = text.split('\n')[0];
  return line.length > TITLE_LONGEST ? `${line.slice(0, TITLE_CUT)}…` : line;
}

/** A new chat's id: a random UUID, or where none is offered the time and a few random characters. */
export function newChatId(now = Date.now()): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return `chat-${now}-${Math.random().toString(36).slice(2, 9)}`;
}

/** The history with `turns` saved under `id`: first, the others after it newest first, at most 80. */
export function saveChat(history: ChatHistory, id: string, turns: readonly ChatTurn[], now: number): ChatHistory {
  const before = history.sessions.find((chat) => chat.id === id);
  const record: SavedChat = { id, title: chatTitle(turns), messages: [...turns], createdAt: before?.createdAt ?? now, updatedAt: now };
  const others = history.sessions.filter((chat) => chat.id !== id).sort((a, b) => b.updatedAt - a.updatedAt);
  return { activeId: id, sessions: [record, ...others].slice(0, MAX_SAVED_CHATS) };
}

/** Reads the stored history: chats without an id, a list of turns or a numeric time are left out. */
export function readChatHistory(raw: string | null): ChatHistory {
  let stored: unknown = null;
  try {
    stored = raw === null ? null : JSON.parse(raw);
  } catch {
    // unreadable: no chats
  }
  if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) return { activeId: null, sessions: [] };
  const { sessions, activeId } = stored as { sessions?: unknown; activeId?: unknown };
  const kept = (Array.isArray(sessions) ? sessions : []).filter(
    (chat): chat is SavedChat =>
      chat !== null &&
      typeof chat === 'object' &&
      typeof chat.id === 'string' &&
      chat.id !== '' &&
      Array.isArray(chat.messages) &&
      typeof chat.updatedAt === 'number',
  );
  kept.sort((a, b) => b.updatedAt - a.updatedAt);
  const active = typeof activeId === 'string' && kept.some((chat) => chat.id === activeId) ? activeId : null;
  return { activeId: active, sessions: kept };
}

/** How many questions a chat holds: its user turns. */
export const questionCount = (chat: SavedChat): number => chat.messages.filter((turn) => turn.role === 'user').length;

/** When a chat was last saved: the time today, "Yesterday", else the short month and day (local time). */
export function chatTimeLabel(updatedAt: number, now = Date.now()): string {
  const when = new Date(updatedAt);
  const today = new Date(now);
  const sameDay = (a: Date, b: Date) =>
    a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
  if (sameDay(when, today)) return when.toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' });
  // The day before by the calendar, not 24 hours back: daylight saving days are 23 or 25 hours long.
  const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1);
  if (sameDay(when, yesterday)) return 'Yesterday';
  return when.toLocaleDateString(undefined, { month: 'short', day: 'numeric' });
}
