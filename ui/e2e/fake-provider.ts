// A stand-in for an AI provider's API on this computer, for end-to-end tests:
// it lists models, records every chat request it receives and answers each
// with the next reply queued (text, an error, or no answer at all).
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';

export type FakeReply = { text: string } | { status: number; message: string } | 'stall';

export interface RecordedRequest {
  method: string;
  path: string;
  headers: IncomingMessage['headers'];
  body: unknown;
}

export interface FakeProvider {
  /** "http://127.0.0.1:PORT", for QUORVANE_OPENAI_BASE_URL / QUORVANE_ANTHROPIC_BASE_URL. */
  baseUrl: string;
  requests: RecordedRequest[];
  /** Chat requests only, oldest first. */
  chats(): RecordedRequest[];
  /** Queues the answer to the next chat request. */
  queue(reply: FakeReply): void;
  /** The chat requests answered with a stall, oldest first, each with whether the app has given it up (closed its end). */
  stalls(): { request: RecordedRequest; ended: boolean }[];
  close(): Promise<void>;
}

const readBody = (request: IncomingMessage): Promise<string> =>
  new Promise((resolve, reject) => {
    let text = '';
    request.setEncoding('utf8');
    request.on('data', (chunk) => (text += chunk));
    request.on('end', () => resolve(text));
    request.on('error', reject);
  });

const json = (response: ServerResponse, status: number, value: unknown) => {
  response.writeHead(status, { 'content-type': 'application/json' });
  response.end(JSON.stringify(value));
};

/** An OpenAI-style provider offering `models`. */
export async function startFakeProvider(models: string[]): Promise<FakeProvider> {
  const requests: RecordedRequest[] = [];
  const replies: FakeReply[] = [];
  const stalled: ServerResponse[] = [];
  const stalls: { request: RecordedRequest; ended: boolean }[] = [];
  const server = createServer(async (request, response) => {
    const text = await readBody(request);
    let body: unknown = null;
    try {
      body = text ? JSON.parse(text) : null;
    } catch {
      body = text;
    }
    const path = request.url ?? '';
    requests.push({ method: request.method ?? '', path, headers: request.headers, body });
    if (request.method === 'GET' && path.startsWith('/v1/models')) {
      json(response, 200, { object: 'list', data: models.map((id) => ({ id, object: 'model' })) });
      return;
    }
    if (request.method === 'POST' && path === '/v1/chat/completions') {
      const reply = replies.shift() ?? { text: 'No reply was queued.' };
      if (reply === 'stall') {
        stalled.push(response);  // kept open, never answered
        const stall = { request: requests[requests.length - 1], ended: false };
        stalls.push(stall);
        response.on('close', () => (stall.ended = true));
        return;
      }
      if ('status' in reply) {
        json(response, reply.status, { error: { message: reply.message, type: 'server_error' } });
        return;
      }
      json(response, 200, { choices: [{ index: 0, message: { role: 'assistant', content: reply.text }, finish_reason: 'stop' }] });
      return;
    }
    json(response, 404, { error: { message: `No route ${path}` } });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const address = server.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  return {
    baseUrl: `http://127.0.0.1:${port}`,
    requests,
    chats: () => requests.filter((r) => r.path === '/v1/chat/completions'),
    queue: (reply) => void replies.push(reply),
    stalls: () => stalls,
    close: () =>
      new Promise((resolve) => {
        for (const response of stalled) response.destroy();
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
