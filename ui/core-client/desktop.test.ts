import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createCoreClient, type CoreClient } from './client';
import type { AiChatRequest, QuorvaneHost, TreeNode } from './types';
import { Failure, messageOf } from '../base/failure';
import { failureOf } from './testing/failure';

// The host bridge is the boundary of the client in desktop mode: this stand-in records what
// crosses it and answers as the native side would.
function fakeHost(reply: (command: string, args: Record<string, unknown>) => unknown) {
  const calls: Array<[string, Record<string, unknown>]> = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const host = {
    calls,
    invoke: vi.fn(async (command: string, args: Record<string, unknown>) => {
      calls.push([command, args]);
      return reply(command, args);
    }),
    listen: vi.fn((event: string, handler: (payload: unknown) => void) => {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      set.add(handler);
      return () => set.delete(handler);
    }),
    emit(event: string, payload: unknown) {
      for (const handler of listeners.get(event) ?? []) handler(payload);
    },
    startDragging: vi.fn(),
    toggleMaximize: vi.fn(),
    closeWindow: vi.fn(),
    assetUrl: vi.fn((absolute: string) => `quorvane-vault://localhost${encodeURI(absolute)}`),
  } satisfies QuorvaneHost & Record<string, unknown>;
  return host;
}

const networkTripwire = vi.fn(() => {
  throw new Error('desktop mode must not use the network');
});

let client: CoreClient;
beforeEach(() => {
  networkTripwire.mockClear();
  vi.stubGlobal('fetch', networkTripwire);
  client = createCoreClient({ baseUrl: 'http://127.0.0.1:9' });
});
afterEach(() => {
  vi.unstubAllGlobals();
});

function useHost(reply: (command: string, args: Record<string, unknown>) => unknown) {
  const host = fakeHost(reply);
  vi.stubGlobal('window', { __QUORVANE__: host });
  return host;
}


const TREE: TreeNode[] = [
  { type: 'folder', name: 'notes', path: 'notes', children: [{ type: 'file', name: 'a.md', path: 'notes/a.md' }] },
];
const CHAT: AiChatRequest = {
  provider: 'openai',
  apiKey: 'sk-test',
  model: 'gpt-4o-mini',
  system: 'Answer briefly.',
  messages: [{ role: 'user', content: 'What is in notes/a.md?' }],
};

interface CommandCase {
  name: string;
  call: (c: CoreClient) => Promise<unknown>;
  command: string;
  args: Record<string, unknown>;
  answer: unknown;
  expected: unknown;
}

const COMMANDS: CommandCase[] = [
  { name: 'getVaultPath', call: (c) => c.getVaultPath(), command: 'get_vault_path', args: {}, answer: '/home/me/Documents/Quorvane', expected: '/home/me/Documents/Quorvane' },
  { name: 'setVaultPath', call: (c) => c.setVaultPath('/srv/vault'), command: 'set_vault_path', args: { path: '/srv/vault' }, answer: '/srv/vault', expected: undefined },
  { name: 'pickVaultFolder (chosen)', call: (c) => c.pickVaultFolder(), command: 'pick_vault_folder', args: {}, answer: '/home/me/Work', expected: '/home/me/Work' },
  { name: 'pickVaultFolder (cancelled)', call: (c) => c.pickVaultFolder(), command: 'pick_vault_folder', args: {}, answer: null, expected: null },
  { name: 'revealPath', call: (c) => c.revealPath('notes/a.md'), command: 'reveal_path', args: { path: 'notes/a.md' }, answer: 'ignored', expected: undefined },
  { name: 'absPath', call: (c) => c.absPath('notes/a b.md'), command: 'abs_path', args: { path: 'notes/a b.md' }, answer: '/v/notes/a b.md', expected: '/v/notes/a b.md' },
  { name: 'listTree', call: (c) => c.listTree(), command: 'list_tree', args: {}, answer: TREE, expected: TREE },
  { name: 'readFile', call: (c) => c.readFile('notes/a.md'), command: 'read_file', args: { path: 'notes/a.md' }, answer: '# A', expected: '# A' },
  { name: 'writeFile', call: (c) => c.writeFile('notes/a.md', 'new text'), command: 'write_file', args: { path: 'notes/a.md', content: 'new text' }, answer: { created: false }, expected: { created: false } },
  { name: 'writeFile (must exist)', call: (c) => c.writeFile('notes/a.md', 'new text', { mustExist: true }), command: 'write_file', args: { path: 'notes/a.md', content: 'new text', mustExist: true }, answer: { created: false }, expected: { created: false } },
  { name: 'deletePath', call: (c) => c.deletePath('notes'), command: 'delete_path', args: { path: 'notes' }, answer: null, expected: undefined },
  { name: 'writeFile with an origin', call: (c) => c.writeFile('notes/a.md', 'old', { origin: 'restore' }), command: 'write_file', args: { path: 'notes/a.md', content: 'old', origin: 'restore' }, answer: { created: false }, expected: { created: false } },
  { name: 'deletePath permanently', call: (c) => c.deletePath('notes', { permanent: true }), command: 'delete_path', args: { path: 'notes', permanent: true }, answer: null, expected: undefined },
  { name: 'historyVersions', call: (c) => c.historyVersions('a.md'), command: 'history_versions', args: { path: 'a.md' }, answer: [{ id: 3, time: 5, origin: 'typed', size: 2 }], expected: [{ id: 3, time: 5, origin: 'typed', size: 2 }] },
  { name: 'historyText', call: (c) => c.historyText(3), command: 'history_text', args: { id: 3 }, answer: 'old', expected: 'old' },
  { name: 'historyDeleted', call: (c) => c.historyDeleted(), command: 'history_deleted', args: {}, answer: [{ path: 'a.md', time: 9, version: 4 }], expected: [{ path: 'a.md', time: 9, version: 4 }] },
  { name: 'historySize', call: (c) => c.historySize(), command: 'history_size', args: {}, answer: { bytes: 10, fileBytes: 4096 }, expected: { bytes: 10, fileBytes: 4096 } },
  { name: 'historyClear', call: (c) => c.historyClear(), command: 'history_clear', args: {}, answer: null, expected: undefined },
  { name: 'movePath', call: (c) => c.movePath('notes/a.md', 'b.md'), command: 'move_path', args: { from: 'notes/a.md', to: 'b.md' }, answer: 'b.md', expected: 'b.md' },
  // The native side lists files itself; the client must not flatten list_tree instead.
  { name: 'listFiles', call: (c) => c.listFiles(), command: 'list_files', args: {}, answer: ['notes/a.md', 'x.png'], expected: ['notes/a.md', 'x.png'] },
  { name: 'aiChat', call: (c) => c.aiChat({ ...CHAT, stream: true } as AiChatRequest), command: 'ai_chat', args: { ...CHAT }, answer: 'It holds a heading.', expected: 'It holds a heading.' },
  { name: 'takeOpenedPaths', call: (c) => c.takeOpenedPaths(), command: 'take_opened_paths', args: {}, answer: [{ path: '/home/me/Notes', kind: 'folder' }], expected: [{ path: '/home/me/Notes', kind: 'folder' }] },
  { name: 'listAiModels', call: (c) => c.listAiModels({ provider: 'anthropic', apiKey: 'sk-ant' }), command: 'list_ai_models', args: { provider: 'anthropic', apiKey: 'sk-ant' }, answer: [{ id: 'm1', label: 'Model 1' }], expected: [{ id: 'm1', label: 'Model 1' }] },
];

describe('desktop mode commands', () => {
  it.each(COMMANDS)('$name invokes $command with exactly its argument keys', async (c) => {
    const host = useHost(() => c.answer);

    expect(await c.call(client)).toEqual(c.expected);

    expect(host.calls).toHaveLength(1);
    expect(host.calls[0][0]).toBe(c.command);
    expect(host.calls[0][1]).toStrictEqual(c.args);
    expect(networkTripwire).not.toHaveBeenCalled();
  });

  it.each([
    'Source not found',
    'A file or folder already exists at the destination',
    'Permission denied (os error 13)',
    'Ünïcode “quoted” — text',
    '',
  ])('every command failing with %j fails with that exact text', async (text) => {
    useHost(() => Promise.reject(text));
    for (const c of COMMANDS) {
      const err = await failureOf(c.call(client));
      expect(err.message, c.name).toBe(text);
    }
  });

  it('keeps the system text and the core\'s mark on it, so the page can say it in its own words', async () => {
    useHost(() => Promise.reject({ message: 'No such file or directory (os error 2)', kind: 'not-found', system: 'ENOENT' }));
    const failure = (await failureOf(client.readFile('gone.md'))) as Failure;
    expect([failure.message, failure.kind, failure.system]).toEqual(['No such file or directory (os error 2)', 'not-found', 'ENOENT']);
    expect(messageOf(failure)).toBe('This note is no longer on disk. It may have been moved or deleted by another program.');
  });

  it.each([
    ['an Error', new Error('Path escapes vault directory')],
    ['an object with a message', { message: 'Path escapes vault directory' }],
  ])('a host rejecting with %s keeps the text', async (_label, reason) => {
    useHost(() => Promise.reject(reason));
    expect((await failureOf(client.readFile('../x'))).message).toBe('Path escapes vault directory');
  });
});

describe('desktop mode host facilities', () => {
  it('assetUrl resolves the absolute path, then asks the host for its URL', async () => {
    const host = useHost(() => '/home/me/Vault/img/cat #1.png');
    expect(await client.assetUrl('img/cat #1.png')).toBe('quorvane-vault://localhost/home/me/Vault/img/cat%20#1.png');
    expect(host.calls).toEqual([['abs_path', { path: 'img/cat #1.png' }]]);
    expect(host.assetUrl).toHaveBeenCalledWith('/home/me/Vault/img/cat #1.png');
  });

  it('assetUrl fails with the abs_path error and builds no URL', async () => {
    const host = useHost(() => Promise.reject('Path escapes vault directory'));
    expect((await failureOf(client.assetUrl('../etc/passwd'))).message).toBe('Path escapes vault directory');
    expect(host.assetUrl).not.toHaveBeenCalled();
  });

  it('onVaultChanged subscribes to "vault-changed", hands on the renames it carries and unsubscribes', () => {
    const host = useHost(() => null);
    const handler = vi.fn();
    const unsubscribe = client.onVaultChanged(handler);

    host.emit('vault-changed', null);
    host.emit('vault-changed', { ignored: true });
    host.emit('vault-changed', { moves: [{ from: 'a.md', to: 'b/a.md' }, { from: 'f', to: 7 }, null, { from: '', to: 'x' }, { from: 'f', to: 'g', extra: 1 }] });
    host.emit('something-else', null);
    expect(handler.mock.calls).toEqual([[[]], [[]], [[{ from: 'a.md', to: 'b/a.md' }, { from: 'f', to: 'g' }]]]);

    unsubscribe();
    host.emit('vault-changed', null);
    expect(handler).toHaveBeenCalledTimes(3);
  });

  it('window operations go to the host', () => {
    const host = useHost(() => null);
    client.toggleMaximize();
    client.startWindowDrag();
    expect(host.toggleMaximize).toHaveBeenCalledTimes(1);
    expect(host.startDragging).toHaveBeenCalledTimes(1);
  });

  it('decides the mode on every call', async () => {
    expect(client.isDesktop()).toBe(false);
    expect(await client.pickVaultFolder()).toBeNull();

    const host = useHost(() => '/picked');
    expect(client.isDesktop()).toBe(true);
    expect(await client.pickVaultFolder()).toBe('/picked');

    vi.stubGlobal('window', { __QUORVANE__: undefined });
    expect(client.isDesktop()).toBe(false);
    expect(await client.pickVaultFolder()).toBeNull();
    expect(host.calls).toHaveLength(1);
  });
});

describe('recordHistory', () => {
  it('invokes history_record with the path, the text and its origin, and answers the version', async () => {
    const host = useHost(() => ({ id: 7 }));
    expect(await client.recordHistory('notes/a.md', 'old text', 'outside')).toBe(7);
    expect(host.calls).toStrictEqual([['history_record', { path: 'notes/a.md', content: 'old text', origin: 'outside' }]]);
  });

  it('never fails: a refused record is told to the history listeners and answers null', async () => {
    useHost(() => Promise.reject({ message: 'No space left on device (os error 28)', kind: 'other' }));
    const heard: string[] = [];
    const stop = client.onHistoryNotKept((text) => heard.push(text));
    expect(await client.recordHistory('a.md', 'words', 'outside')).toBeNull();
    // Said once, whether the core said it in full or gave only a reason.
    useHost(() => Promise.reject({ message: 'The local history could not be kept: database is locked', kind: 'other' }));
    expect(await client.recordHistory('a.md', 'words', 'outside')).toBeNull();
    expect(heard).toEqual([
      'The local history could not be kept: No space left on device (os error 28)',
      'The local history could not be kept: database is locked',
    ]);
    stop();
  });

  it('is nothing in a browser, which has no history', async () => {
    expect(await client.recordHistory('a.md', 'words', 'outside')).toBeNull();
    expect(networkTripwire).not.toHaveBeenCalled();
  });
});

describe('an answer that says the local history could not be kept', () => {
  it('gives the caller the usual answer and tells the listeners why', async () => {
    const note = 'The local history could not be kept: No space left on device (os error 28)';
    useHost((command) =>
      command === 'move_path' ? { value: 'b.md', historyNotKept: note } : command === 'write_file' ? { created: false, historyNotKept: note } : { created: true },
    );
    const heard: string[] = [];
    const stop = client.onHistoryNotKept((text) => heard.push(text));
    expect(await client.movePath('a.md', 'b.md')).toBe('b.md');
    expect(await client.writeFile('b.md', 'text')).toEqual({ created: false });
    expect(await client.createFile('c.md', '')).toEqual({ created: true });
    expect(heard).toEqual([note, note]);
    stop();
    await client.movePath('a.md', 'b.md');
    expect(heard).toHaveLength(2);
  });
});
