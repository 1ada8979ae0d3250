// A real HTTP server on loopback for browser-mode tests: it records every request and
// answers with whatever the current test sets.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';

export interface RecordedRequest {
  method: string;
  /** The raw request target, exactly as it arrived. */
  url: string;
  pathname: string;
  query: URLSearchParams;
  contentType: string | undefined;
  body: string;
}

export interface Answer {
  status?: number;
  statusText?: string;
  /** Sent as is when a string, else as JSON. */
  body?: unknown;
}

export interface RecordingServer {
  baseUrl: string;
  requests: RecordedRequest[];
  answer(fn: (req: RecordedRequest) => Answer): void;
  reset(): void;
  close(): Promise<void>;
}

export async function startRecordingServer(): Promise<RecordingServer> {
  const requests: RecordedRequest[] = [];
  let respond: (req: RecordedRequest) => Answer = () => ({ body: {} });

  const server: Server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on('data', (c: Buffer) => chunks.push(c));
    req.on('end', () => {
      const url = new URL(req.url ?? '/', 'http://placeholder');
      const recorded: RecordedRequest = {
        method: req.method ?? '',
        url: req.url ?? '',
        pathname: url.pathname,
        query: url.searchParams,
        contentType: req.headers['content-type'],
        body: Buffer.concat(chunks).toString('utf8'),
      };
      requests.push(recorded);
      const { status = 200, statusText, body = {} } = respond(recorded);
      const text = typeof body === 'string' ? body : JSON.stringify(body);
      res.writeHead(status, statusText, { 'Content-Type': 'application/json; charset=utf-8' });
      res.end(text);
    });
  });

  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;

  return {
    baseUrl: `http://127.0.0.1:${port}`,
    requests,
    answer(fn) {
      respond = fn;
    },
    reset() {
      requests.length = 0;
      respond = () => ({ body: {} });
    },
    close: () => new Promise<void>((resolve, reject) => server.close((e) => (e ? reject(e) : resolve()))),
  };
}
