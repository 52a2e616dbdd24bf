// The window's walks drive the real window through WebKitWebDriver: a virtual display (Xvfb),
// the driver on a loopback port, and a small W3C WebDriver client over plain fetch. Waiting is
// always polling for a condition with a deadline, never a fixed pause.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import fs from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import { limit, spawnTied } from './host_session.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const POLL_MS = 100;

// The keys of WebDriver's key actions by the names the page reads. WebKitWebDriver hands them to
// the page as X does: Shift+Tab, for one, arrives with the key "Unidentified" and the code "Tab".
const KEYS = {
  Shift: '\uE008', Tab: '\uE004', Enter: '\uE007', Escape: '\uE00C', Space: '\uE00D', PageUp: '\uE00E',
  PageDown: '\uE00F', End: '\uE010', Home: '\uE011', ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014',
  ArrowDown: '\uE015',
};

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function installed(program) {
  return spawnSync('/bin/sh', ['-c', `command -v ${program}`], { stdio: 'ignore' }).status === 0;
}

// A free loopback port (the driver takes no port 0).
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The screen of an Xvfb framebuffer file (XWD, 24 bits in 32-bit pixels) as a PNG.
function xwdToPng(xwd) {
  const field = (i) => xwd.readUInt32BE(i * 4);
  const [headerSize, width, height, byteOrder, bitsPerPixel, bytesPerLine, colours] =
    [field(0), field(4), field(5), field(7), field(11), field(12), field(19)];
  if (bitsPerPixel !== 32) throw new Error(`unexpected framebuffer of ${bitsPerPixel} bits per pixel`);
  const pixels = headerSize + colours * 12;
  const rows = Buffer.alloc(height * (1 + width * 3));
  for (let y = 0; y < height; ++y) {
    const row = y * (1 + width * 3);
    for (let x = 0; x < width; ++x) {
      const p = xwd.readUInt32LE(pixels + y * bytesPerLine + x * 4);
      const value = byteOrder === 0 ? p : ((p & 0xff) << 24 | (p & 0xff00) << 8 | (p >>> 8) & 0xff00 | p >>> 24) >>> 0;
      rows[row + 1 + x * 3] = (value >>> 16) & 0xff;
      rows[row + 2 + x * 3] = (value >>> 8) & 0xff;
      rows[row + 3 + x * 3] = value & 0xff;
    }
  }
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(zlib.crc32(Buffer.concat([Buffer.from(type), data])));
    return Buffer.concat([length, Buffer.from(type), data, crc]);
  };
  const head = Buffer.alloc(13);
  head.writeUInt32BE(width, 0);
  head.writeUInt32BE(height, 4);
  head.set([8, 2, 0, 0, 0], 8);  // 8 bits per channel, RGB
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', head),
                        chunk('IDAT', zlib.deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

// Xvfb on the first free display number, which it reports itself. Its screen is kept in a file
// (`picture` reads it), so a picture of the window never depends on the window answering.
export function startDisplay() {
  const screens = mkdtempSync(path.join(os.tmpdir(), 'solvenar-xvfb-'));
  const child = spawnTied('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1200x24', '-nolisten', 'tcp', '-fbdir', screens],
                      { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  let errors = '';
  child.stderr.on('data', (chunk) => { errors += chunk; });
  const display = new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`Xvfb reported no display: ${errors.slice(-300)}`)), limit(30000));
    child.stdio[3].on('data', (chunk) => {
      text += chunk;
      const m = text.match(/^(\d+)\n/);
      if (m) {
        clearTimeout(timer);
        resolve(`:${m[1]}`);
      }
    });
    child.on('exit', (code) => reject(new Error(`Xvfb ended with ${code}: ${errors.slice(-300)}`)));
  });
  display.catch(() => {});
  return {
    display,
    // The screen as it is now, written to `file` as a PNG.
    async picture(file) {
      await fs.writeFile(file, xwdToPng(await fs.readFile(path.join(screens, 'Xvfb_screen0'))));
    },
    async close() {
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        await new Promise((resolve) => child.once('exit', resolve));
      }
      rmSync(screens, { recursive: true, force: true });
    },
  };
}

// WebKitWebDriver in `cwd` with `env`; the browsers it starts inherit both. Its standard output
// and error (and so the started programs') are kept in `output.text` and `errors.text`.
export async function startDriver({ cwd, env }) {
  const port = await freePort();
  const child = spawnTied('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    cwd, env, stdio: ['ignore', 'pipe', 'pipe'],
  });
  const errors = { text: '' };
  const output = { text: '' };
  child.stderr.on('data', (chunk) => { errors.text += chunk; });
  child.stdout.on('data', (chunk) => { output.text += chunk; });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  const base = `http://127.0.0.1:${port}`;
  const deadline = Date.now() + limit(30000);
  for (;;) {
    const ready = await fetch(`${base}/status`).then((r) => r.json()).then((s) => s.value?.ready, () => false);
    if (ready) break;
    if (child.exitCode !== null || Date.now() > deadline) throw new Error(`WebKitWebDriver did not start: ${errors.text.slice(-300)}`);
    await pause(POLL_MS);
  }
  return {
    base,
    errors,
    output,
    pid: child.pid,
    async close() {
      if (child.exitCode === null) child.kill('SIGTERM');
      await exited;
    },
  };
}

export class WebDriverError extends Error {
  constructor(error, message) {
    super(`${error}: ${message}`);
    this.error = error;
  }
}

async function request(base, method, path, body) {
  const reply = await fetch(`${base}${path}`, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await reply.json().catch(() => ({}));
  if (json.value && typeof json.value === 'object' && json.value.error) throw new WebDriverError(json.value.error, json.value.message);
  if (!reply.ok) throw new WebDriverError(`HTTP ${reply.status}`, JSON.stringify(json));
  return json.value;
}

// A new session whose browser is `binary` started with `args` (after the driver's own
// "--automation").
export async function newSession(driver, binary, args = []) {
  const value = await request(driver.base, 'POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
  });
  return new Session(driver.base, value.sessionId);
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
    this.timeout = limit(30000);
  }

  call(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body);
  }

  // The page's function `fn` (its source text) called with `args`; its return value.
  execute(fn, ...args) {
    return this.call('POST', '/execute/sync', { script: `return (${fn}).apply(null, arguments);`, args });
  }

  // The page's function `fn` called with `args` and a callback, which it calls with its result.
  executeAsync(fn, ...args) {
    return this.call('POST', '/execute/async', { script: `(${fn}).apply(null, arguments);`, args });
  }

  // Presses the keys one after another, each named as in KEYS, "Shift+" before one held with Shift.
  async press(...strokes) {
    const actions = strokes.flatMap((stroke) => {
      const names = stroke.split('+');
      const codes = names.map((name) => {
        if (!KEYS[name]) throw new Error(`no key named ${name}`);
        return KEYS[name];
      });
      return [...codes.map((value) => ({ type: 'keyDown', value })), ...codes.reverse().map((value) => ({ type: 'keyUp', value }))];
    });
    await this.call('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
    await this.call('DELETE', '/actions');
  }

  // Polls until `fn` returns a truthy value, which it returns.
  async until(what, fn, ...args) {
    const deadline = Date.now() + this.timeout;
    let last;
    for (;;) {
      try {
        const value = await this.execute(fn, ...args);
        if (value) return value;
        last = value;
      } catch (err) {
        last = err.message;
      }
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
      await pause(POLL_MS);
    }
  }

  // The first element matching `css` once it is shown (polled).
  async element(css) {
    const deadline = Date.now() + this.timeout;
    for (;;) {
      const found = await this.call('POST', '/elements', { using: 'css selector', value: css });
      for (const ref of found) {
        const shown = await this.call('GET', `/element/${ref[ELEMENT]}/displayed`).catch(() => false);
        if (shown) return ref[ELEMENT];
      }
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${css}`);
      await pause(POLL_MS);
    }
  }

  async click(css) {
    await this.call('POST', `/element/${await this.element(css)}/click`, {});
  }

  async type(css, text) {
    const id = await this.element(css);
    await this.call('POST', `/element/${id}/clear`, {});
    await this.call('POST', `/element/${id}/value`, { text });
  }

  async text(css) {
    return this.call('GET', `/element/${await this.element(css)}/text`);
  }

  // Which of the named selectors shows first.
  async first(choices) {
    return this.until(`one of ${Object.values(choices).join(', ')}`, (map) => {
      for (const [name, css] of Object.entries(map)) {
        const el = document.querySelector(css);
        if (el && el.getClientRects().length > 0) return name;
      }
      return null;
    }, choices);
  }

  screenshot() {
    return this.call('GET', '/screenshot');
  }

  close() {
    return this.call('DELETE', '');
  }
}
