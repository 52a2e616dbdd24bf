// A stand-in for the headless host on loopback: serves the built page, answers POST /ipc when
// the X-Solvenar-IPC header carries the token, and pushes events on GET /events?ipc=TOKEN.
import http from 'node:http';
import fs from 'node:fs/promises';
import path from 'node:path';

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png', '.webp': 'image/webp', '.jpg': 'image/jpeg' };

// `streamDelayMs` delays each event stream's answer; `streamHeldUntil` (a promise) holds it until
// an event of the test as well, such as a command having come.
export async function startMockHost(root, handlers, { streamDelayMs = 0, streamHeldUntil = null } = {}) {
  const token = 'host-token-1';
  const streams = new Set();
  const calls = [];
  const emit = (event, payload) => {
    for (const res of streams) res.write(`data: ${JSON.stringify({ event, payload })}\n\n`);
  };
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname === '/ipc' && req.method === 'POST') {
      if (req.headers['x-solvenar-ipc'] !== token) return res.writeHead(403).end();
      let body = '';
      for await (const chunk of req) body += chunk;
      const { cmd, args } = JSON.parse(body);
      calls.push({ cmd, args, streamsOpen: streams.size });
      const handler = handlers[cmd];
      const answer = handler ? await handler(args, emit) : { ok: false, error: `Command ${cmd} not allowed by ACL` };
      res.writeHead(200, { 'content-type': 'application/json' });
      return res.end(JSON.stringify(answer));
    }
    if (url.pathname === '/events') {
      if (url.searchParams.get('ipc') !== token) return res.writeHead(403).end();
      if (streamDelayMs) await new Promise((resolve) => setTimeout(resolve, streamDelayMs));
      if (streamHeldUntil) await streamHeldUntil;
      res.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-store' });
      res.write(': open\n\n');
      streams.add(res);
      req.on('close', () => streams.delete(res));
      return undefined;
    }
    const rel = url.pathname === '/' ? '/index.html' : url.pathname;
    const file = path.resolve(root, '.' + rel);
    if (!file.startsWith(path.resolve(root))) return res.writeHead(403).end();
    try {
      const data = await fs.readFile(file);
      res.writeHead(200, { 'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream' });
      return res.end(data);
    } catch {
      return res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/?ipc=${token}`,
    streamCount: () => streams.size,
    calls,
    close: () => {
      for (const res of streams) res.end();
      const closed = new Promise((resolve) => server.close(resolve));
      // The page's event stream reconnects on its own; end every connection instead of waiting.
      server.closeAllConnections();
      return closed;
    },
  };
}
