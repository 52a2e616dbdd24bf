// A TCP proxy on loopback between the program and the stand-in partner site, for walks and benches
// that need the site far away, slow or gone. It passes TLS through untouched (the certificate still
// names localhost), so the program sees the stand-in exactly as before, only later or not at all.
//
//   const proxy = await startPartnerProxy(standinPort, { requestDelayMs: 150, connectDelayMs: 150 });
//   ... point the program at proxy.url ...
//   proxy.set({ requestDelayMs: 35000 });   // every request held 35 s
//   proxy.refuse();                          // the site is away: connections refused, open ones cut
//   await proxy.restore();
//
// The model of distance: a new connection waits `connectDelayMs` before anything reaches the site
// (TCP's set-up on a real network; TLS's round trip is its ClientHello's own delay), and every
// piece of the program's data reaches the site `requestDelayMs` after it left, in order (a
// request's trip there and its answer's trip back), so a request sent while an earlier one is on
// its way takes its own whole trip. The site's answers pass at once. `counts.bursts` counts the
// times data left the program with none on its way.
//
// Bounded: at most `maxConnections` at a time (more are closed on arrival), and more than
// `maxHeldBytes` on their way stop reading from the program until some have reached the site.
import net from 'node:net';

export async function startPartnerProxy(targetPort, options = {}) {
  const settings = {
    requestDelayMs: options.requestDelayMs ?? 0,
    connectDelayMs: options.connectDelayMs ?? 0,
  };
  const maxConnections = options.maxConnections ?? 64;
  const maxHeldBytes = options.maxHeldBytes ?? 8 * 1024 * 1024;
  const open = new Set();
  const counts = { connections: 0, bursts: 0, refused: 0 };
  let listening = true;

  const server = net.createServer({ pauseOnConnect: true }, (client) => {
    if (open.size >= maxConnections) {
      counts.refused += 1;
      client.destroy();
      return;
    }
    counts.connections += 1;
    const pair = { client, upstream: null, timers: new Set() };
    open.add(pair);
    const later = (ms, fn) => {
      if (ms <= 0) return fn();
      const timer = setTimeout(() => {
        pair.timers.delete(timer);
        fn();
      }, ms);
      pair.timers.add(timer);
    };
    const close = () => {
      if (!open.delete(pair)) return;
      for (const timer of pair.timers) clearTimeout(timer);
      client.destroy();
      pair.upstream?.destroy();
    };
    pair.close = close;
    client.on('error', close);
    client.on('close', close);

    later(settings.connectDelayMs, () => {
      const upstream = net.connect({ host: '127.0.0.1', port: targetPort });
      pair.upstream = upstream;
      upstream.setNoDelay(true);
      client.setNoDelay(true);
      upstream.on('error', close);
      upstream.on('close', close);
      upstream.on('data', (chunk) => client.write(chunk));
      upstream.on('connect', () => {
        // Every piece reaches the site `requestDelayMs` after it left the program, in order, as
        // over a network; the end of the program's side travels behind its last piece.
        const queue = [];
        let queuedBytes = 0;
        let waiting = false;
        const release = () => {
          waiting = false;
          while (queue.length && queue[0].due <= performance.now()) {
            const piece = queue.shift();
            if (piece.end) {
              upstream.end();
              continue;
            }
            queuedBytes -= piece.chunk.length;
            upstream.write(piece.chunk);
          }
          if (queuedBytes <= maxHeldBytes) client.resume();
          if (queue.length) wake();
        };
        const wake = () => {
          if (waiting) return;
          waiting = true;
          later(Math.max(0, queue[0].due - performance.now()), release);
        };
        const enqueue = (piece) => {
          queue.push({ ...piece, due: performance.now() + settings.requestDelayMs });
          wake();
        };
        client.on('data', (chunk) => {
          if (!queue.length) counts.bursts += 1;
          queuedBytes += chunk.length;
          if (queuedBytes > maxHeldBytes) client.pause();
          enqueue({ chunk });
        });
        client.on('end', () => enqueue({ end: true }));
        client.resume();
      });
    });
  });

  const listen = (port) => new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', reject);
      resolve(server.address().port);
    });
  });
  const port = await listen(0);

  return {
    port,
    url: `https://localhost:${port}`,
    counts,
    set(changes) {
      Object.assign(settings, changes);
    },
    // Cuts every open connection, as a site that went away or a network that dropped would.
    dropConnections() {
      for (const pair of [...open]) pair.close();
    },
    // The site is away: the port stops listening (a new connection is refused, as by a host
    // whose server is down) and every open connection is cut, until restore().
    async refuse() {
      if (!listening) return;
      listening = false;
      const closed = new Promise((resolve) => server.close(() => resolve()));
      this.dropConnections();
      await closed;
    },
    // Listens again on the same port.
    async restore() {
      if (listening) return;
      await listen(port);
      listening = true;
    },
    async close() {
      await this.refuse();
    },
  };
}
