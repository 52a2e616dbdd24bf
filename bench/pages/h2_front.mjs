// An HTTP/2 front for the stand-in partner site, for the page bench: a TLS server on loopback that
// offers only HTTP/2 (ALPN "h2") and hands every stream on to the stand-in as an HTTPS/1.1 request
// over kept connections, so that the program meets a site whose parallel requests share one
// connection. Its certificate names localhost and is its own authority (made with the openssl
// command); `caFile` is a PEM file that trusts both it and the stand-in.
//
//   const front = await startH2Front(standinUrl, standinCaFile, workFolder);
//   ... point the program (or a delay proxy) at front.port, trusting front.caFile ...
//   await front.close();
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import http2 from 'node:http2';
import https from 'node:https';
import path from 'node:path';
import { promisify } from 'node:util';

// Headers that belong to one HTTP/1.1 connection and have no place in HTTP/2.
const HOP_HEADERS = new Set(['connection', 'keep-alive', 'proxy-connection', 'transfer-encoding', 'upgrade', 'host', 'te']);

async function selfSignedLocalhost(folder) {
  const key = path.join(folder, 'h2-front-key.pem');
  const cert = path.join(folder, 'h2-front-cert.pem');
  await promisify(execFile)('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
                                        '-keyout', key, '-out', cert, '-days', '2', '-subj', '/CN=localhost',
                                        '-addext', 'subjectAltName=DNS:localhost,IP:127.0.0.1']);
  return { key: await fs.readFile(key), cert: await fs.readFile(cert) };
}

export async function startH2Front(standinUrl, standinCaFile, folder) {
  const target = new URL(standinUrl);
  const standinCa = await fs.readFile(standinCaFile);
  const { key, cert } = await selfSignedLocalhost(folder);
  const caFile = path.join(folder, 'h2-front-trust.pem');
  await fs.writeFile(caFile, Buffer.concat([standinCa, Buffer.from('\n'), cert]));
  const agent = new https.Agent({ keepAlive: true, maxSockets: 16, ca: standinCa });
  const counts = { sessions: 0, streams: 0 };
  const sessions = new Set();

  const server = http2.createSecureServer({ key, cert, allowHTTP1: false });
  server.on('session', (session) => {
    counts.sessions += 1;
    sessions.add(session);
    session.on('close', () => sessions.delete(session));
  });
  server.on('stream', (stream, headers) => {
    counts.streams += 1;
    const forwarded = {};
    for (const [name, value] of Object.entries(headers)) {
      if (!name.startsWith(':') && !HOP_HEADERS.has(name)) forwarded[name] = value;
    }
    forwarded.host = target.host;
    const upstream = https.request({
      agent,
      host: target.hostname,
      port: target.port,
      servername: 'localhost',
      method: headers[':method'],
      path: headers[':path'],
      headers: forwarded,
    }, (reply) => {
      const back = { ':status': reply.statusCode };
      for (const [name, value] of Object.entries(reply.headers)) {
        if (!HOP_HEADERS.has(name)) back[name] = value;
      }
      if (stream.destroyed) return reply.resume();
      stream.respond(back);
      reply.pipe(stream);
    });
    upstream.on('error', () => {
      if (!stream.destroyed && !stream.headersSent) stream.respond({ ':status': 502 });
      stream.end();
    });
    stream.on('error', () => upstream.destroy());
    stream.pipe(upstream);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));

  return {
    port: server.address().port,
    caFile,
    counts,
    async close() {
      await new Promise((resolve) => {
        server.close(() => resolve());
        for (const session of sessions) session.destroy();
      });
      agent.destroy();
    },
  };
}
