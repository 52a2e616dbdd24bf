// A TCP proxy on loopback between the program and the stand-in partner site, for walks and benches
// that need the site far away, slow or gone. It passes TLS through untouched (the certificate still
// names localhost), so the program sees the stand-in exactly as before, only later or not at all.
//
//   const proxy = await startPartnerProxy(standinPort, { requestDelayMs: 150, connectDelayMs: 300 });
//   ... point the program at proxy.url ...
//   proxy.set({ requestDelayMs: 35000 });   // every request held 35 s
//   proxy.refuse();                          // the site is away: connections refused, open ones cut
//   await proxy.restore();
//
// The model of distance: a new connection waits `connectDelayMs` before anything reaches the site
// (TCP and TLS set-up on a real network), and each burst of the program's data is held
// `requestDelayMs` from its first byte (a request's trip there and its answer's trip back). Data
// that arrives while a burst is held joins it, so a request written in several pieces is held
// once. The site's answers pass at once.
//
// Bounded: at most `maxConnections` at a time (more are closed on arrival), and a held burst of more
// than `maxHeldBytes` stops reading from the program until it is released.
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
        // The data of one burst, held from its first byte, sent together.
        let held = null;
        client.on('data', (chunk) => {
          if (held) {
            held.chunks.push(chunk);
            held.bytes += chunk.length;
            if (held.bytes > maxHeldBytes) client.pause();
            return;
          }
          held = { chunks: [chunk], bytes: chunk.length };
          counts.bursts += 1;
          later(settings.requestDelayMs, () => {
            const burst = held;
            held = null;
            for (const piece of burst.chunks) upstream.write(piece);
            client.resume();
          });
        });
        client.on('end', () => later(settings.requestDelayMs, () => upstream.end()));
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
