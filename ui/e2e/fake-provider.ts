// A stand-in for an AI provider's API on this computer, for end-to-end tests:
// it lists models, records every chat request it receives and answers each
// with the next reply queued (text, an error, or no answer at all).
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';

/** `stream`: a reply of that many bytes sent in 256 KB pieces with no declared length, as a stream comes. */
export type FakeReply = { text: string } | { status: number; message: string } | { stream: number } | 'stall';

/** A streamed reply: how far it got, and whether the app closed the connection before its end. */
export interface StreamedReply {
  sent: number;
  finished: boolean;
  closedAt: number | null;
}

export interface RecordedRequest {
  method: string;
  path: string;
  headers: IncomingMessage['headers'];
  body: unknown;
}

export interface Stall {
  request: RecordedRequest;
  ended: boolean;
  endedAt: number | null;
}

export interface FakeProvider {
  /** "http://127.0.0.1:PORT", for QUORVANE_OPENAI_BASE_URL / QUORVANE_ANTHROPIC_BASE_URL. */
  baseUrl: string;
  requests: RecordedRequest[];
  /** Chat requests only, oldest first. */
  chats(): RecordedRequest[];
  /** Queues the answer to the next chat request. */
  queue(reply: FakeReply): void;
  /**
   * The chat requests answered with a stall, oldest first, each with whether
   * the app has given it up (closed its end) and when (Date.now()).
   */
  stalls(): Stall[];
  /** The streamed replies, oldest first. */
  streams(): StreamedReply[];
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

const STREAM_HEAD = '{"choices":[{"index":0,"message":{"role":"assistant","content":"';
const STREAM_TAIL = '"},"finish_reason":"stop"}]}';
const STREAM_PIECE = 256 * 1024;

/** Bytes `from` to `to` of an OpenAI reply `total` bytes long whose content is all "x". */
function streamSlice(total: number, from: number, to: number): string {
  const body = (i: number) => (i < STREAM_HEAD.length ? STREAM_HEAD[i] : i >= total - STREAM_TAIL.length ? STREAM_TAIL[i - (total - STREAM_TAIL.length)] : 'x');
  const xsFrom = Math.max(from, STREAM_HEAD.length);
  const xsTo = Math.min(to, total - STREAM_TAIL.length);
  if (xsTo - xsFrom < 2) return Array.from({ length: to - from }, (_, k) => body(from + k)).join('');
  let text = '';
  for (let i = from; i < xsFrom; i++) text += body(i);
  text += 'x'.repeat(xsTo - xsFrom);
  for (let i = xsTo; i < to; i++) text += body(i);
  return text;
}

/** Sends the reply piece by piece, each when the last has gone out, until its end or the app closes the connection. */
function streamReply(response: ServerResponse, total: number): StreamedReply {
  const record: StreamedReply = { sent: 0, finished: false, closedAt: null };
  response.writeHead(200, { 'content-type': 'application/json' });
  response.on('close', () => (record.closedAt = Date.now()));
  const next = () => {
    if (record.closedAt !== null) return;
    if (record.sent >= total) {
      record.finished = true;
      response.end();
      return;
    }
    const to = Math.min(total, record.sent + STREAM_PIECE);
    const piece = streamSlice(total, record.sent, to);
    record.sent = to;
    if (response.write(piece)) setTimeout(next, 10);
    else response.once('drain', () => setTimeout(next, 10));
  };
  next();
  return record;
}

/** An OpenAI-style provider offering `models`. */
export async function startFakeProvider(models: string[]): Promise<FakeProvider> {
  const requests: RecordedRequest[] = [];
  const replies: FakeReply[] = [];
  const stalled: ServerResponse[] = [];
  const stalls: Stall[] = [];
  const streams: StreamedReply[] = [];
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
        const stall: Stall = { request: requests[requests.length - 1], ended: false, endedAt: null };
        stalls.push(stall);
        response.on('close', () => Object.assign(stall, { ended: true, endedAt: Date.now() }));
        return;
      }
      if ('stream' in reply) {
        streams.push(streamReply(response, reply.stream));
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
    streams: () => streams,
    close: () =>
      new Promise((resolve) => {
        for (const response of stalled) response.destroy();
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
