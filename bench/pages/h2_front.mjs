// An HTTP/2 front for the stand-in partner site, for the page bench: a TLS server on loopback that
// offers HTTP/2 (ALPN "h2") and hands every stream on to the stand-in as an HTTPS/1.1 request
// over kept connections, so that the program meets a site whose parallel requests share one
// connection. A client that offers only HTTP/1.1 is served too, as a real site's server does
// (with Node's keep-alive: 5 s idle, no limit of requests). Its certificate names localhost and
// is its own authority (made with the openssl command); `caFile` is a PEM file that trusts both
// it and the stand-in.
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
  const counts = { sessions: 0, streams: 0, requests: 0 };  // requests: HTTP/1.1 ones
  const sessions = new Set();

  const server = http2.createSecureServer({ key, cert, allowHTTP1: true });
  server.on('session', (session) => {
    counts.sessions += 1;
    sessions.add(session);
    session.on('close', () => sessions.delete(session));
  });
  // Each HTTP/2 stream or HTTP/1.1 request, through the compatibility interface that serves both.
  server.on('request', (request, response) => {
    if (request.httpVersionMajor === 2) counts.streams += 1;
    else counts.requests += 1;
    const forwarded = {};
    for (const [name, value] of Object.entries(request.headers)) {
      if (!name.startsWith(':') && !HOP_HEADERS.has(name)) forwarded[name] = value;
    }
    forwarded.host = target.host;
    const upstream = https.request({
      agent,
      host: target.hostname,
      port: target.port,
      servername: 'localhost',
      method: request.method,
      path: request.url,
      headers: forwarded,
    }, (reply) => {
      const back = {};
      for (const [name, value] of Object.entries(reply.headers)) {
        if (!HOP_HEADERS.has(name)) back[name] = value;
      }
      if (response.destroyed) return reply.resume();
      response.writeHead(reply.statusCode, back);
      reply.pipe(response);
    });
    upstream.on('error', () => {
      if (!response.destroyed && !response.headersSent) response.writeHead(502);
      response.end();
    });
    request.on('error', () => upstream.destroy());
    request.pipe(upstream);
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
