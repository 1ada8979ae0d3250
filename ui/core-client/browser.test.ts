import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { createCoreClient, type CoreClient } from './client';
import type { AiChatRequest, TreeNode } from './types';
import { startRecordingServer, type Answer, type RecordingServer } from './testing/recording-server';
import { failureOf } from './testing/failure';

// No `window` in this environment, so the client is in browser mode and talks HTTP to the server.
let server: RecordingServer;
let client: CoreClient;

beforeAll(async () => {
  server = await startRecordingServer();
});
afterAll(() => server.close());
beforeEach(() => {
  server.reset();
  client = createCoreClient({ baseUrl: server.baseUrl });
});


const file = (path: string): TreeNode => ({ type: 'file', path, name: path.split('/').pop()! });
const folder = (path: string, children?: TreeNode[]): TreeNode => ({
  type: 'folder',
  path,
  name: path.split('/').pop()!,
  ...(children ? { children } : {}),
});

const TREE: TreeNode[] = [folder('notes', [file('notes/b.md')]), file('a.md')];
const CHAT: AiChatRequest = {
  provider: 'anthropic',
  apiKey: 'sk-ant-test',
  model: 'claude-sonnet-4-20250514',
  system: 'You are helpful.',
  messages: [
    { role: 'user', content: 'Hi' },
    { role: 'assistant', content: 'Hello' },
    { role: 'user', content: 'Summarise “a.md”' },
  ],
};

interface RouteCase {
  name: string;
  call: (c: CoreClient) => Promise<unknown>;
  method: string;
  pathname: string;
  query: Record<string, string>;
  body?: unknown;
  answer: Record<string, unknown>;
  expected: unknown;
}

// Answers carry decoy fields to prove each operation picks the right one.
const ROUTES: RouteCase[] = [
  {
    name: 'getVaultPath',
    call: (c) => c.getVaultPath(),
    method: 'GET',
    pathname: '/api/vault',
    query: {},
    answer: { path: '/home/me/Quorvane', abs: '/decoy' },
    expected: '/home/me/Quorvane',
  },
  {
    name: 'absPath',
    call: (c) => c.absPath('notes/a.md'),
    method: 'GET',
    pathname: '/api/vault',
    query: { abs: 'notes/a.md' },
    answer: { abs: '/home/me/Quorvane/notes/a.md', path: '/decoy' },
    expected: '/home/me/Quorvane/notes/a.md',
  },
  {
    name: 'listTree',
    call: (c) => c.listTree(),
    method: 'GET',
    pathname: '/api/tree',
    query: {},
    answer: { tree: TREE },
    expected: TREE,
  },
  {
    name: 'readFile',
    call: (c) => c.readFile('notes/b.md'),
    method: 'GET',
    pathname: '/api/file',
    query: { path: 'notes/b.md' },
    answer: { content: '# B\n', path: 'decoy' },
    expected: '# B\n',
  },
  {
    name: 'writeFile',
    call: (c) => c.writeFile('notes/new.md', 'line 1\nline “2”'),
    method: 'POST',
    pathname: '/api/file',
    query: {},
    body: { path: 'notes/new.md', content: 'line 1\nline “2”' },
    answer: { created: true },
    expected: { created: true },
  },
  {
    name: 'linksRecord',
    call: (c) => c.linksRecord('notes/b c.md'),
    method: 'GET',
    pathname: '/api/backlinks',
    query: { path: 'notes/b c.md' },
    answer: { tags: ['idea'], outgoing: [{ label: 'a', path: 'a.md' }], backlinks: ['a.md'] },
    expected: { tags: ['idea'], outgoing: [{ label: 'a', path: 'a.md' }], backlinks: ['a.md'] },
  },
  {
    name: 'deletePath',
    call: (c) => c.deletePath('notes/old.md'),
    method: 'DELETE',
    pathname: '/api/file',
    query: { path: 'notes/old.md' },
    answer: { ok: true },
    expected: undefined,
  },
  {
    name: 'movePath',
    call: (c) => c.movePath('a.md', 'notes/a.md'),
    method: 'PATCH',
    pathname: '/api/file',
    query: {},
    body: { from: 'a.md', to: 'notes/a.md' },
    answer: { to: 'notes/a (moved).md', from: 'decoy' },
    expected: 'notes/a (moved).md',
  },
  {
    name: 'aiChat',
    // Extra properties on the request must not leak into the body.
    call: (c) => c.aiChat({ ...CHAT, temperature: 2 } as AiChatRequest),
    method: 'POST',
    pathname: '/api/ai/chat',
    query: {},
    body: CHAT,
    answer: { content: 'Here is the summary.', models: [] },
    expected: 'Here is the summary.',
  },
  {
    name: 'listAiModels',
    call: (c) => c.listAiModels({ provider: 'openai', apiKey: 'sk-test' }),
    method: 'POST',
    pathname: '/api/ai/models',
    query: {},
    body: { provider: 'openai', apiKey: 'sk-test' },
    answer: { models: [{ id: 'gpt-4o', label: 'GPT-4o' }], content: 'decoy' },
    expected: [{ id: 'gpt-4o', label: 'GPT-4o' }],
  },
];

describe('browser mode routes', () => {
  it.each(ROUTES)('$name sends $method $pathname and takes its answer field', async (route) => {
    server.answer(() => ({ body: route.answer }));

    expect(await route.call(client)).toEqual(route.expected);

    expect(server.requests).toHaveLength(1);
    const [req] = server.requests;
    expect(req.method).toBe(route.method);
    expect(req.pathname).toBe(route.pathname);
    expect(Object.fromEntries(req.query)).toEqual(route.query);
    if (route.body === undefined) {
      expect(req.body).toBe('');
    } else {
      expect(req.contentType).toBe('application/json');
      expect(JSON.parse(req.body)).toStrictEqual(route.body);
    }
  });

  it.each(ROUTES)('$name fails with the server error text', async (route) => {
    server.answer(() => ({ status: 500, statusText: 'Internal Server Error', body: { error: 'Disk is on fire' } }));
    expect((await failureOf(route.call(client))).message).toBe('Disk is on fire');
  });

  it('joins a base URL that ends in a slash without doubling it', async () => {
    const slashed = createCoreClient({ baseUrl: `${server.baseUrl}/` });
    server.answer(() => ({ body: { path: '/v' } }));
    expect(await slashed.getVaultPath()).toBe('/v');
    expect(server.requests.map((r) => r.url)).toEqual(['/api/vault']);
  });
});

describe('browser mode path encoding', () => {
  const PATHS = [
    'notes/my note.md',
    'Q&A/a&b=c.md',
    'issue #12.md',
    'Café/naïve 日本語 ✓.md',
    'x+y 100%.md',
    "(draft)! it's ~*.md",
    'what?/why;not,.md',
  ];

  it.each(PATHS)('%j reaches the server as one intact query value', async (path) => {
    server.answer(() => ({ body: { content: 'text', abs: '/abs' } }));

    await client.readFile(path);
    await client.absPath(path);
    await client.deletePath(path);

    expect(server.requests.map((r) => [...r.query.entries()])).toEqual([
      [['path', path]],
      [['abs', path]],
      [['path', path]],
    ]);
  });

  it.each([
    ['img/cat photo.png', '/api/asset?path=img%2Fcat%20photo.png'],
    ['a&b#c.png', '/api/asset?path=a%26b%23c.png'],
    ['Café.png', '/api/asset?path=Caf%C3%A9.png'],
    ['日.png', '/api/asset?path=%E6%97%A5.png'],
    ['a+b=c?.png', '/api/asset?path=a%2Bb%3Dc%3F.png'],
    ["-_.!~*'().png", "/api/asset?path=-_.!~*'().png"],
  ])('assetUrl(%j) is built without a request', async (path, route) => {
    expect(await client.assetUrl(path)).toBe(server.baseUrl + route);
    expect(await createCoreClient().assetUrl(path)).toBe(route);
    expect(server.requests).toHaveLength(0);
  });
});

describe('browser mode answer handling', () => {
  const ERRORS: Array<[string, Answer, string]> = [
    ['HTML error page', { status: 500, statusText: 'Internal Server Error', body: '<html>boom</html>' }, 'Internal Server Error'],
    ['empty body', { status: 502, statusText: 'Bad Gateway', body: '' }, 'Bad Gateway'],
    ['JSON error field', { status: 404, statusText: 'Not Found', body: { error: 'Path escapes vault directory' } }, 'Path escapes vault directory'],
    ['JSON without error field', { status: 409, statusText: 'Conflict', body: { message: 'not used' } }, 'Conflict'],
    ['JSON null', { status: 418, statusText: 'Custom Reason', body: 'null' }, 'Custom Reason'],
    ['JSON string', { status: 400, statusText: 'Bad Request', body: '"just text"' }, 'Bad Request'],
    ['error that is not text', { status: 500, statusText: 'Server Error', body: { error: { code: 1 } } }, 'Server Error'],
  ];

  it.each(ERRORS)('a failing answer with %s fails with %j', async (_label, answer, message) => {
    server.answer(() => answer);
    expect((await failureOf(client.readFile('a.md'))).message).toBe(message);
  });

  it.each([
    ['{}', false],
    ['', false],
    ['not json', false],
    [{ created: false }, false],
    [{ created: null }, false],
    [{ created: 0 }, false],
    [{ created: true }, true],
    [{ created: 1 }, true],
  ] as Array<[unknown, boolean]>)('writeFile answered with %j yields created %s', async (body, created) => {
    server.answer(() => ({ body }));
    expect(await client.writeFile('a.md', 'x')).toStrictEqual({ created });
  });
});

describe('browser mode listFiles', () => {
  it.each([
    ['an empty vault', [], []],
    ['only empty folders', [folder('a', []), folder('b'), folder('c', [folder('c/d', [])])], []],
    [
      'files and folders, depth first in display order',
      [
        folder('zeta', [file('zeta/1.md'), folder('zeta/deep', [file('zeta/deep/2.sql')]), file('zeta/3.ts')]),
        folder('empty', []),
        file('b.md'),
        file('a.md'),
      ],
      ['zeta/1.md', 'zeta/deep/2.sql', 'zeta/3.ts', 'b.md', 'a.md'],
    ],
  ] as Array<[string, TreeNode[], string[]]>)('flattens %s', async (_label, tree, files) => {
    server.answer(() => ({ body: { tree } }));
    expect(await client.listFiles()).toEqual(files);
    expect(server.requests.map((r) => `${r.method} ${r.url}`)).toEqual(['GET /api/tree']);
  });
});

describe('browser mode desktop-only operations', () => {
  it('answers without contacting the server', async () => {
    expect(client.isDesktop()).toBe(false);
    expect(await client.pickVaultFolder()).toBeNull();
    expect((await failureOf(client.setVaultPath('/tmp/vault'))).message).toBe(
      'Changing vault path is only supported in the desktop app',
    );
    expect((await failureOf(client.revealPath('notes/a.md'))).message).toBe(
      'Show in Files works only in the desktop app',
    );
    const unsubscribe = client.onVaultChanged(() => {
      throw new Error('browser mode has no events');
    });
    unsubscribe();
    client.toggleMaximize();
    client.startWindowDrag();
    for (const call of [client.historyVersions('a.md'), client.historyText(1), client.historyDeleted(), client.historySize(), client.historyClear()]) {
      expect((await failureOf(call)).message).toBe('Local history is a desktop feature: it is kept only by the desktop app.');
    }
    expect(server.requests).toHaveLength(0);
  });
});
