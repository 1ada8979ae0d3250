// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AiChatRequest } from '../../core-client/types';
import type { ChatHistory, ChatTurn, SavedChat } from './chat-history';
import { AiConfigService, type AiConfig } from './ai-config';
import { CHATS_NOT_SAVED_NOTICE, ChatService, NO_KEY_ERROR, NOT_CONFIGURED_ERROR } from './chat-service';
import { bottomBand, CHAT_DROP_BAND_HEIGHT } from './chat-drop';
import { startedSession } from '../../model/testing/started-session';
import { sessionSnapshot } from '../../model/testing/session-snapshot';

const CHATS_KEY = 'quorvane.aiChats';

interface Pending<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(error: unknown): void;
}

function pending<T>(): Pending<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const ask = (content: string, attachments?: string[]): ChatTurn => ({ role: 'user', content, ...(attachments ? { attachments } : {}) });
const answer = (content: string): ChatTurn => ({ role: 'assistant', content });

function savedChat(id: string, messages: ChatTurn[], updatedAt: number): SavedChat {
  return { id, title: messages[0]?.content ?? 'New chat', messages, createdAt: updatedAt, updatedAt };
}

interface Setup {
  files?: Record<string, string>;
  stored?: ChatHistory;
  config?: Partial<AiConfig>;
  key?: string;
}

async function setup({ files = { 'a.md': 'Alpha note', 'b.md': 'Beta note' }, stored, config, key = 'sk-test' }: Setup = {}) {
  localStorage.clear();
  if (stored) localStorage.setItem(CHATS_KEY, JSON.stringify(stored));
  localStorage.setItem('quorvane.ai', JSON.stringify({ provider: 'anthropic', anthropicModel: 'claude-test', openaiModel: 'gpt-test', ...config }));
  const { vault, session } = await startedSession(files);
  const aiConfig = new AiConfigService({ getAiKey: async () => key, setAiKey: async () => {} });
  await aiConfig.whenLoaded();
  const requests: AiChatRequest[] = [];
  // Each request waits for the test to answer it, unless `reply` is set.
  const outstanding: Pending<string>[] = [];
  let reply: string | null = 'The answer.';
  const aiChat = vi.fn(async (request: AiChatRequest) => {
    requests.push(request);
    if (reply !== null) return reply;
    const waiting = pending<string>();
    outstanding.push(waiting);
    return waiting.promise;
  });
  const cancelAiChat = vi.fn(async (_requestId: string) => {});
  // While held, every read for the prompt waits for the test to let it go.
  let readsHeld: Pending<void> | null = null;
  const readFile = async (path: string) => {
    if (readsHeld) await readsHeld.promise;
    return vault.readFile(path);
  };
  let clock = 1_000;
  const chat = new ChatService(session, aiConfig, { readFile, aiChat, cancelAiChat }, () => (clock += 10));
  return {
    vault,
    session,
    aiConfig,
    chat,
    aiChat,
    requests,
    outstanding,
    cancelAiChat,
    holdReplies: () => void (reply = null),
    holdReads: () => (readsHeld = pending<void>()),
    state: () => chat.get(),
    stored: (): ChatHistory | null => JSON.parse(localStorage.getItem(CHATS_KEY) ?? 'null'),
  };
}

afterEach(() => vi.restoreAllMocks());

describe('sending a question', () => {
  it('does nothing with an empty field and no tags, nor while a question is out', async () => {
    const t = await setup();
    t.chat.setInput('   ');
    await t.chat.send();
    expect(t.aiChat).not.toHaveBeenCalled();
    expect(t.state()).toMatchObject({ openId: null, turns: [], sending: false, input: '   ' });
    expect(t.stored()).toBeNull();

    t.holdReplies();
    t.chat.setInput('first');
    const first = t.chat.send();
    await vi.waitFor(() => expect(t.aiChat).toHaveBeenCalledTimes(1));
    t.chat.setInput('second');
    await t.chat.send();
    expect(t.state().turns).toEqual([ask('first')]);
    expect(t.state().input).toBe('second');
    t.outstanding[0].resolve('done');
    await first;
    expect(t.aiChat).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['the provider is off', { provider: 'off' }, 'sk-test'],
    ['the key is blank', { provider: 'openai' }, ''],
    ['the key is only spaces', { provider: 'anthropic' }, '   '],
  ])('asks for settings and sends nothing when %s, and clears that once it can send', async (_, config, key) => {
    const t = await setup({ config, key });
    t.chat.addTag('a.md');
    t.chat.setInput('Hello');
    await t.chat.send();
    expect(t.state()).toMatchObject({ error: NOT_CONFIGURED_ERROR, input: 'Hello', tags: ['a.md'], turns: [], sending: false });
    expect(t.aiChat).not.toHaveBeenCalled();
    expect(t.stored()).toBeNull();

    await t.aiConfig.update({ provider: 'openai', apiKey: 'sk-good' });
    await t.chat.send();
    expect(t.state().error).toBeNull();
    expect(t.requests[0]).toMatchObject({ provider: 'openai', apiKey: 'sk-good', model: 'gpt-test' });
  });

  it('sends the whole chat with a prompt of the vault as this window holds it, and saves the answer', async () => {
    const earlier = [ask('What is in old?', ['notes/old.md']), answer('Old things.')];
    const t = await setup({
      files: { 'a.md': 'Alpha on disk', 'b.md': 'Beta note', 'notes/old.md': 'Old note', 'zebra.md': 'All about the zebra' },
      stored: { activeId: 'c1', sessions: [savedChat('c1', earlier, 500)] },
    });
    await t.session.editor.openFile('a.md', true);
    t.session.editor.liveEdit('a.md', 'Alpha UNSAVED words');
    t.holdReplies();
    t.chat.addTag('b.md');
    t.chat.setInput('  zebra  ');
    const sent = t.chat.send();

    const asked = ask('zebra', ['b.md']);
    expect(t.state()).toMatchObject({ openId: 'c1', input: '', tags: [], error: null, sending: true, turns: [...earlier, asked] });
    expect(t.stored()).toMatchObject({ activeId: 'c1', sessions: [{ id: 'c1', messages: [...earlier, asked] }] });

    await vi.waitFor(() => expect(t.requests).toHaveLength(1));
    const request = t.requests[0];
    expect(request).toMatchObject({ provider: 'anthropic', apiKey: 'sk-test', model: 'claude-test' });
    expect(request.messages).toEqual([
      { role: 'user', content: 'What is in old?' },
      { role: 'assistant', content: 'Old things.' },
      { role: 'user', content: 'zebra' },
    ]);
    expect(request.system).toContain('propose edits');
    expect(request.system).toContain('### a.md\n_currently open_\n\nAlpha UNSAVED words');
    expect(request.system).not.toContain('Alpha on disk');
    expect(request.system).toContain('The user tagged these files for this message: notes/old.md, b.md.');
    expect(request.system).toContain('### zebra.md\n_matched your question_');
    expect(request.system).toContain('- notes/old.md');

    t.outstanding[0].resolve('Zebras are striped.');
    await sent;
    const answered = [...earlier, asked, answer('Zebras are striped.')];
    expect(t.state()).toMatchObject({ sending: false, error: null, turns: answered });
    expect(t.stored()!.sessions[0].messages).toEqual(answered);
  });

  it.each([
    // input, tags, allowEdits, the user turn, a line of the system prompt
    ['Hi there', [], true, { role: 'user', content: 'Hi there' }, 'propose edits'],
    ['', ['a.md', 'b.md'], false, { role: 'user', content: '(Tagged files)', attachments: ['a.md', 'b.md'] }, 'read-only access'],
  ])('starts a new chat for %j with tags %j (edits allowed: %s)', async (input, tags, allowEdits, turn, line) => {
    const t = await setup({ config: { allowEdits } });
    for (const tag of tags) t.chat.addTag(tag);
    t.chat.setInput(input);
    await t.chat.send();
    const { openId, turns } = t.state();
    expect(openId).toEqual(expect.any(String));
    expect(turns[0]).toStrictEqual(turn);
    expect(t.stored()).toMatchObject({ activeId: openId, sessions: [{ id: openId, title: turn.content }] });
    expect(t.requests[0].system).toContain(line);
  });

  it.each([
    ['an error', new Error('The provider refused the key'), 'The provider refused the key'],
    ['a string', 'Too many requests', 'Too many requests'],
    ['an error without words', new Error(''), 'Request failed'],
    ['something else', { code: 7 }, 'Request failed'],
  ])('after a failure with %s, tells it and puts the question back', async (_, failure, told) => {
    const earlier = [ask('Before'), answer('Earlier answer')];
    const t = await setup({ stored: { activeId: 'c1', sessions: [savedChat('c1', earlier, 500)] } });
    t.aiChat.mockRejectedValueOnce(failure);
    t.chat.addTag('b.md');
    t.chat.setInput('Why?');
    await t.chat.send();
    expect(t.state()).toMatchObject({ error: told, turns: earlier, input: 'Why?', tags: ['b.md'], sending: false });
    // The stored chat still holds the question nobody answered.
    expect(t.stored()!.sessions[0].messages).toEqual([...earlier, ask('Why?', ['b.md'])]);
  });

  it('fails without asking the provider when the key goes while the prompt is put together', async () => {
    const t = await setup();
    const release = t.vault.hold('b.md');
    t.chat.setInput('Anything?');
    const sent = t.chat.send();
    await vi.waitFor(() => expect(t.vault.reads).toContain('b.md'));
    await t.aiConfig.update({ apiKey: '  ' });
    release();
    await sent;
    expect(t.aiChat).not.toHaveBeenCalled();
    expect(t.state()).toMatchObject({ error: NO_KEY_ERROR, input: 'Anything?', turns: [], sending: false });
  });
});

describe('stopping a question', () => {
  it.each([
    ['Slow question', ['a.md'], 'Slow question'],
    ['', ['a.md'], ''],
  ])('puts %j back with its tags and drops the late answer', async (input, tags, field) => {
    const t = await setup();
    t.holdReplies();
    for (const tag of tags) t.chat.addTag(tag);
    t.chat.setInput(input);
    const sent = t.chat.send();
    await vi.waitFor(() => expect(t.outstanding).toHaveLength(1));
    t.chat.stop();
    expect(t.state()).toMatchObject({ input: field, tags, sending: false, turns: [], error: null });

    t.outstanding[0].resolve('Too late');
    await sent;
    expect(t.state()).toMatchObject({ turns: [], error: null, sending: false, input: field });
    expect(t.stored()!.sessions[0].messages).not.toContainEqual(answer('Too late'));
  });

  it('ends the request itself, named by the id it went out with, once', async () => {
    const t = await setup();
    t.holdReplies();
    t.chat.setInput('Slow question');
    const sent = t.chat.send();
    await vi.waitFor(() => expect(t.outstanding).toHaveLength(1));
    const { requestId } = t.requests[0];
    expect(requestId).toEqual(expect.any(String));
    t.chat.stop();
    t.chat.stop();
    expect(t.cancelAiChat.mock.calls).toEqual([[requestId]]);
    t.outstanding[0].reject(new Error('The question was stopped before its answer came.'));
    await sent;
    expect(t.state()).toMatchObject({ error: null, input: 'Slow question', sending: false });
    // The next question goes out under a new name.
    t.chat.setInput('Next');
    const next = t.chat.send();
    await vi.waitFor(() => expect(t.outstanding).toHaveLength(2));
    expect(t.requests[1].requestId).not.toBe(requestId);
    t.outstanding[1].resolve('Next answer');
    await next;
    expect(t.cancelAiChat).toHaveBeenCalledTimes(1);
  });

  it('sends nothing when stopped while the prompt is being put together', async () => {
    const t = await setup();
    const reads = t.holdReads();
    t.chat.setInput('Quick stop');
    const sent = t.chat.send();
    await vi.waitFor(() => expect(t.state().sending).toBe(true));
    t.chat.stop();
    reads.resolve();
    await sent;
    expect(t.aiChat).not.toHaveBeenCalled();
    expect(t.state()).toMatchObject({ error: null, input: 'Quick stop', sending: false, turns: [] });
  });

  it('keeps a question sent after the stop going when the stopped one answers or fails late', async () => {
    const t = await setup();
    t.holdReplies();
    t.chat.setInput('First');
    const first = t.chat.send();
    await vi.waitFor(() => expect(t.outstanding).toHaveLength(1));
    t.chat.stop();
    t.chat.setInput('Second');
    const second = t.chat.send();
    await vi.waitFor(() => expect(t.outstanding).toHaveLength(2));
    t.outstanding[0].reject(new Error('Connection reset'));
    await first;
    expect(t.state()).toMatchObject({ sending: true, error: null, turns: [ask('Second')] });
    t.outstanding[1].resolve('Second answer');
    await second;
    expect(t.state()).toMatchObject({ sending: false, turns: [ask('Second'), answer('Second answer')] });
  });
});

describe('saved chats', () => {
  it('keeps 80 chats, dropping the one updated longest ago, with the new one first and titled', async () => {
    const sessions = Array.from({ length: 80 }, (_, i) => savedChat(`c${i + 1}`, [ask(`q${i + 1}`)], i + 1));
    const t = await setup({ stored: { activeId: null, sessions } });
    const question = `${'A long question about the garden '.repeat(3)}\nsecond line`;
    t.chat.setInput(question);
    await t.chat.send();
    const ids = t.stored()!.sessions.map((chat) => chat.id);
    expect(ids).toHaveLength(80);
    expect(ids[0]).toBe(t.state().openId);
    expect(ids).not.toContain('c1');
    expect(ids.slice(1, 3)).toEqual(['c80', 'c79']);
    expect(t.stored()!.sessions[0].title).toBe(`${question.slice(0, 53)}…`);
  });

  it.each([
    ['the stored active chat', 'c2', 'c2', [ask('two')]],
    ['a new chat when the active one is not stored', 'gone', null, []],
  ])('opens %s at start', async (_, activeId, openId, turns) => {
    const t = await setup({ stored: { activeId, sessions: [savedChat('c1', [ask('one')], 5), savedChat('c2', [ask('two')], 3)] } });
    expect(t.state()).toMatchObject({ openId, turns });
  });

  it('opens, starts and deletes chats, keeping the stored active chat in step', async () => {
    const one = [ask('one'), answer('1')];
    const two = [ask('two'), answer('2')];
    const t = await setup({ stored: { activeId: 'c1', sessions: [savedChat('c1', one, 5), savedChat('c2', two, 3)] } });
    t.chat.toggleHistory();
    t.chat.setInput('draft');
    t.chat.addTag('a.md');
    t.chat.openChat('c2');
    expect(t.state()).toMatchObject({ openId: 'c2', turns: two, input: '', tags: [], historyOpen: false });
    expect(t.stored()!.activeId).toBe('c2');

    t.chat.openChat('missing');
    expect(t.state().openId).toBe('c2');

    t.chat.deleteChat('c1');  // not the open one
    expect(t.state()).toMatchObject({ openId: 'c2', turns: two });
    expect(t.stored()).toMatchObject({ activeId: 'c2', sessions: [{ id: 'c2' }] });

    t.chat.setInput('draft');
    t.chat.deleteChat('c2');  // the open one
    expect(t.state()).toMatchObject({ openId: null, turns: [], input: '' });
    expect(t.stored()).toEqual({ activeId: null, sessions: [] });

    t.chat.setInput('Back again');
    await t.chat.send();
    const id = t.state().openId;
    t.chat.newChat();
    expect(t.state()).toMatchObject({ openId: null, turns: [] });
    expect(t.stored()).toMatchObject({ activeId: null, sessions: [{ id }] });
  });

  it('saves a late answer to a chat left meanwhile without making it the chat opened at start', async () => {
    const t = await setup({ stored: { activeId: null, sessions: [savedChat('c1', [ask('one'), answer('1')], 5)] } });
    t.holdReplies();
    t.chat.setInput('Question');
    const sent = t.chat.send();
    const asking = t.state().openId;
    await vi.waitFor(() => expect(t.outstanding).toHaveLength(1));
    t.chat.openChat('c1');
    t.outstanding[0].resolve('Answer');
    await sent;
    expect(t.state()).toMatchObject({ openId: 'c1', turns: [ask('one'), answer('1')] });
    const stored = t.stored()!;
    expect(stored.activeId).toBe('c1');
    expect(stored.sessions.find((chat) => chat.id === asking)!.messages).toEqual([ask('Question'), answer('Answer')]);
  });

  it('keeps a chat deleted while its question was out deleted when the answer comes', async () => {
    const t = await setup();
    t.holdReplies();
    t.chat.setInput('Question');
    const sent = t.chat.send();
    const asking = t.state().openId!;
    await vi.waitFor(() => expect(t.outstanding).toHaveLength(1));
    t.chat.newChat();
    t.chat.deleteChat(asking);
    t.outstanding[0].resolve('Answer');
    await sent;
    expect(t.stored()!.sessions.map((chat) => chat.id)).not.toContain(asking);
    expect(t.state().history.sessions).toHaveLength(0);
  });

  it('tells once that chats cannot be saved, and again after a save that worked', async () => {
    const t = await setup();
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    t.chat.setInput('First');
    await t.chat.send();  // two refused saves: the question, then the answer
    expect(sessionSnapshot(t.session).notice).toBe(CHATS_NOT_SAVED_NOTICE);
    t.session.notices.dismiss();
    t.chat.setInput('Second');
    await t.chat.send();
    expect(sessionSnapshot(t.session).notice).toBeNull();
    expect(t.state().turns).toEqual([ask('First'), answer('The answer.'), ask('Second'), answer('The answer.')]);
    expect(t.stored()).toBeNull();

    setItem.mockRestore();
    t.chat.newChat();
    expect(t.stored()!.activeId).toBeNull();
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    t.chat.setInput('Third');
    await t.chat.send();
    expect(sessionSnapshot(t.session).notice).toBe(CHATS_NOT_SAVED_NOTICE);
  });
});

describe('the panel', () => {
  it.each([
    ['an image', 'pic.png', ['a.md']],
    ['a file not in the vault', 'elsewhere.md', ['a.md']],
    ['a file tagged already', 'a.md', ['a.md']],
    ['a text file of the vault', 'b.md', ['a.md', 'b.md']],
  ])('tagging %s (%s)', async (_, path, tags) => {
    const t = await setup({ files: { 'a.md': 'A', 'b.md': 'B', 'pic.png': 'x' } });
    t.chat.addTag('a.md');
    t.chat.addTag(path);
    expect(t.state().tags).toEqual(tags);
  });

  it('closes the history list at the first Escape and the panel at the second', async () => {
    const t = await setup();
    t.session.overlays.setOverlay('chatOpen', true);
    t.chat.toggleHistory();
    t.chat.escape();
    expect(t.state().historyOpen).toBe(false);
    expect(sessionSnapshot(t.session).chatOpen).toBe(true);
    t.chat.escape();
    expect(sessionSnapshot(t.session).chatOpen).toBe(false);
  });
});

describe('a file dragged from the vault sidebar', () => {
  it('lights the drop zones while over them, waking the views only on a change', async () => {
    const t = await setup();
    let wakes = 0;
    t.chat.subscribe(() => wakes++);
    for (const active of [true, true, false, false, true]) t.chat.setDropHover(active);
    expect(t.state().dropHover).toBe(true);
    expect(wakes).toBe(3);
  });

  it('opens the chat with the file let go, waiting for its field to tag it, and ends the hover', async () => {
    const t = await setup();
    t.chat.setDropHover(true);
    t.chat.tagDroppedFile('b.md');
    t.chat.tagDroppedFile('b.md');
    t.chat.tagDroppedFile('');
    expect(t.state().dropHover).toBe(false);
    expect(sessionSnapshot(t.session)).toMatchObject({ chatOpen: true, pendingChatTags: ['b.md'] });
    // What the chat's field does once it shows.
    for (const path of t.session.overlays.takePendingChatTags()) t.chat.addTag(path);
    expect(t.state().tags).toEqual(['b.md']);
  });

  it('finds the drop zones registered, measured when asked, until they are removed', async () => {
    const t = await setup();
    // Measured as the page measures it: a DOMRect, whose sides are getters rather than own fields.
    class Measured {
      get left() { return 200; }
      get top() { return 0; }
      get right() { return 1000; }
      get bottom() { return 800; }
    }
    const column = new Measured();
    let input: { left: number; top: number; right: number; bottom: number } | null = null;
    const removeBand = t.chat.addDropZone(() => bottomBand(column, CHAT_DROP_BAND_HEIGHT));
    t.chat.addDropZone(() => input);
    const at = (points: [number, number][]) => points.map(([x, y]) => t.chat.dropZoneAt(x, y));
    const points: [number, number][] = [
      [600, 800 - CHAT_DROP_BAND_HEIGHT - 1],
      [600, 800 - CHAT_DROP_BAND_HEIGHT],
      [1001, 790],
      [600, 400],
    ];
    expect(at(points)).toEqual([false, true, false, false]);
    input = { left: 300, top: 350, right: 900, bottom: 450 };
    expect(at(points)).toEqual([false, true, false, true]);
    removeBand();
    expect(at(points)).toEqual([false, false, false, true]);
  });
});
