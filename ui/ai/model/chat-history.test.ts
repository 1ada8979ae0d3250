import { describe, expect, it } from 'vitest';
import { chatTimeLabel, chatTitle, MAX_SAVED_CHATS, questionCount, readChatHistory, saveChat, type ChatHistory, type ChatTurn } from './chat-history';

const ask = (content: string): ChatTurn => ({ role: 'user', content });

describe('saved chats', () => {
  it.each([
    [[], 'New chat'],
    [[{ role: 'assistant', content: 'hi' }, ask('  ')], 'New chat'],
    [[ask('  What is in my notes?\nAnd more lines  ')], 'What is in my notes?'],
    [[ask('x'.repeat(56))], 'x'.repeat(56)],
    [[ask('y'.repeat(60))], `${'y'.repeat(53)}…`],
    [[ask('(Tagged files)')], '(Tagged files)'],
  ] as [ChatTurn[], string][])('title of %j is %j', (turns, title) => {
    expect(chatTitle(turns)).toBe(title);
  });

  it('saves a chat first, keeps its first time, and drops the oldest past 80', () => {
    let history: ChatHistory = { activeId: null, sessions: [] };
    for (let i = 1; i <= MAX_SAVED_CHATS; i++) history = saveChat(history, `c${i}`, [ask(`q${i}`)], i * 10);
    history = saveChat(history, 'c1', [ask('q1'), { role: 'assistant', content: 'a1' }], 1000);
    expect(history.sessions[0]).toMatchObject({ id: 'c1', createdAt: 10, updatedAt: 1000, title: 'q1' });
    expect(questionCount(history.sessions[0])).toBe(1);
    history = saveChat(history, 'c81', [ask('q81')], 2000);
    expect(history.sessions).toHaveLength(MAX_SAVED_CHATS);
    expect(history.sessions.map((chat) => chat.id)).not.toContain('c2');  // the oldest update goes
    expect(history.activeId).toBe('c81');
  });

  it('reads back only what can be a chat, newest first, and an active id only when it is kept', () => {
    const raw = JSON.stringify({
      activeId: 'b',
      sessions: [
        { id: 'a', title: 'A', messages: [], createdAt: 1, updatedAt: 5 },
        { id: 'b', title: 'B', messages: [ask('q')], createdAt: 1, updatedAt: 9 },
        { id: '', messages: [], updatedAt: 1 },
        { id: 'c', messages: 'no', updatedAt: 1 },
        { id: 'd', messages: [], updatedAt: '7' },
        null,
      ],
    });
    expect(readChatHistory(raw)).toMatchObject({ activeId: 'b', sessions: [{ id: 'b' }, { id: 'a' }] });
    expect(readChatHistory(JSON.stringify({ activeId: 'gone', sessions: [] }))).toEqual({ activeId: null, sessions: [] });
    for (const broken of [null, 'not json', '[]', '{"sessions": {}}']) expect(readChatHistory(broken)).toEqual({ activeId: null, sessions: [] });
  });
});

describe('the time label of a saved chat', () => {
  const now = new Date(2026, 2, 29, 10, 30).getTime();  // the day clocks move forward in much of Europe
  it.each([
    ['today', new Date(2026, 2, 29, 0, 5).getTime(), new Date(2026, 2, 29, 0, 5).toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' })],
    ['late yesterday', new Date(2026, 2, 28, 23, 59).getTime(), 'Yesterday'],
    ['early yesterday', new Date(2026, 2, 28, 0, 1).getTime(), 'Yesterday'],
    ['two days ago', new Date(2026, 2, 27, 23, 59).getTime(), new Date(2026, 2, 27).toLocaleDateString(undefined, { month: 'short', day: 'numeric' })],
  ])('%s', (_name, updatedAt, label) => {
    expect(chatTimeLabel(updatedAt, now)).toBe(label);
  });
  it('shows minutes with two digits', () => {
    expect(chatTimeLabel(new Date(2026, 2, 29, 9, 5).getTime(), now)).toMatch(/05/);
  });
});
