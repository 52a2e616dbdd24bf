// The interview room's host page in headless Chromium with fake camera and microphone, against
// the real back end of the headless host: the page (opened through the kit's harness) starts a
// room and shows its code, link and QR picture; the guest page joins on loopback; both pages see
// each other's video; a recording sends each track's chunks, which land in the room's calls folder
// in the order the page sent them, and the files play as WebM. Also: Start Recording stays off
// after a recording until the room is started anew, Stop Room closes the room, leaving the page
// stops its room and camera, and a browser without WebRTC is told plainly that the page cannot run there.
// Usage: node interview_host.mjs PATH/TO/solvenar-app-host UI_DIR [SCREENSHOT.png]
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs/promises';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { checkList, launchBrowser, limit, localWorkFolder, startHost, tearDown } from './host_session.mjs';

const [hostBinary, uiDir, screenshot] = process.argv.slice(2);
if (!hostBinary || !uiDir) {
  console.error('usage: node interview_host.mjs PATH/TO/solvenar-app-host UI_DIR [SCREENSHOT.png]');
  process.exit(2);
}

const WAIT = limit(30000);
const work = await localWorkFolder('solvenar-interview-host-e2e-');
const host = startHost(hostBinary, work);
const address = await host.address;
const harnessUrl = `${address.base}/?ipc=${address.token}&kit-harness=interview&lang=english`;

// Keeps, in the page, a digest of every chunk the page sends, per track in sending order.
const CHUNK_RECORDER = `(() => {
  window.__sentChunks = [];
  const send = window.fetch.bind(window);
  window.fetch = (url, init) => {
    try {
      const call = init && typeof init.body === 'string' ? JSON.parse(init.body) : null;
      if (call && call.cmd === 'save_interview_recording_chunk') {
        const bytes = new Uint8Array(call.args.chunk);
        window.__sentChunks.push(crypto.subtle.digest('SHA-256', bytes).then((d) => ({
          track: call.args.track, callId: call.args.callId, length: bytes.length,
          sha256: Array.from(new Uint8Array(d), (b) => b.toString(16).padStart(2, '0')).join(''),
        })));
      }
    } catch {}
    return send(url, init);
  };
})();`;

// The EBML header of a Matroska file, with its DocType, followed by the Segment.
function webmHeader(bytes) {
  if (bytes.length < 40 || bytes.readUInt32BE(0) !== 0x1a45dfa3) return 'no EBML header';
  const docType = bytes.indexOf(Buffer.from([0x42, 0x82]));
  if (docType < 0 || docType > 64) return 'no DocType';
  const size = bytes[docType + 2] & 0x7f;
  const name = bytes.subarray(docType + 3, docType + 3 + size).toString('latin1');
  if (name !== 'webm') return `DocType ${name}`;
  if (bytes.indexOf(Buffer.from([0x18, 0x53, 0x80, 0x67])) < 0) return 'no Segment';
  if (bytes.indexOf(Buffer.from([0x1f, 0x43, 0xb6, 0x75])) < 0) return 'no Cluster';
  return 'webm';
}

function ffprobeStreams(file) {
  try {
    const out = execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_type,codec_name', '-of', 'json', file],
                             { encoding: 'utf8' });
    return JSON.parse(out).streams ?? [];
  } catch (err) {
    if (err.code === 'ENOENT') return null;
    return [];
  }
}

const { check, fail, finish } = checkList();
const chromium = await launchBrowser(uiDir, ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
                                             '--autoplay-policy=no-user-gesture-required']);
const browser = chromium.browser;
try {
  const page = await browser.newPage();
  await page.setViewportSize({ width: 1366, height: 960 });
  await page.addInitScript({ content: CHUNK_RECORDER });
  const problems = [];
  page.on('console', (m) => {
    const where = m.location()?.url ?? '';
    // The browser's own request for a site icon, which the page does not have, is no fault of the page.
    if (where.endsWith('/favicon.ico')) return;
    if (m.type() === 'error' || /Content Security Policy/i.test(m.text())) problems.push(`${m.text()} ${where}`);
  });
  page.on('pageerror', (err) => problems.push(String(err)));
  await page.goto(harnessUrl);
  await page.waitForSelector('.interview-page', { timeout: WAIT });
  check('the page starts with no room', (await page.getAttribute('.interview-status', 'data-status')) === 'orl_interview_status_idle' &&
        (await page.textContent('.interview-code')).trim() === '------');
  check('the main page did not load the QR library', !(await page.evaluate(() =>
    performance.getEntriesByType('resource').some((r) => /qrLibrary/.test(r.name)))));

  await page.click('.interview-room-action');
  const waiting = await page.waitForFunction(() =>
    document.querySelector('.interview-status')?.dataset.status === 'orl_interview_status_waiting_guest', null, { timeout: WAIT })
    .then(() => true, () => false);
  check('Start Room opens the room and waits for the guest', waiting, await page.textContent('.interview-status'));
  const code = (await page.textContent('.interview-code')).trim();
  const joinUrl = (await page.textContent('.interview-link')).trim();
  const folder = (await page.textContent('.interview-folder')).trim();
  check('the room code, join link and folder are shown', /^\d{6}$/.test(code) && joinUrl.endsWith(`/join?code=${code}`) &&
        folder.startsWith(path.join(work, 'calls', 'orl-interview-')), `${code} ${joinUrl} ${folder}`);
  check('the QR picture of the link is drawn, from a script of its own',
        /^data:image\/png;base64,/.test(await page.getAttribute('.interview-qr', 'src') ?? '') &&
        (await page.evaluate(() => performance.getEntriesByType('resource').some((r) => /qrLibrary-.*\.js$/.test(r.name)))));

  const guest = await browser.newPage();
  await guest.goto(`http://127.0.0.1:${new URL(joinUrl).port}/join?code=${code}`);
  await guest.click('#join');
  const hostSees = await page.waitForFunction(() => {
    const v = document.querySelector('video[data-stream="guest"]');
    return v && v.readyState >= 2 && v.videoWidth > 0;
  }, null, { timeout: WAIT }).then(() => true, () => false);
  check('the host page sees the guest\'s video', hostSees);
  const guestSees = await guest.waitForFunction(() => {
    const v = document.getElementById('host');
    return v.readyState >= 2 && v.videoWidth > 0;
  }, null, { timeout: WAIT }).then(() => true, () => false);
  check('the guest page sees the host\'s video', guestSees);
  const status = await page.getAttribute('.interview-status', 'data-status');
  check('the host page reports the guest', ['orl_interview_status_guest_connected', 'orl_interview_status_live'].includes(status), status);
  // Each tile of the side-by-side picture, above its label strip: an empty tile is one flat colour.
  const drawn = await page.evaluate(() => {
    const context = document.querySelector('.interview-canvas').getContext('2d');
    return [[30, 30, 600, 600], [650, 30, 600, 600]].map(([x, y, w, h]) => {
      const data = context.getImageData(x, y, w, h).data;
      const colours = new Set();
      for (let row = 0; row < h; row += 15) {
        for (let col = 0; col < w; col += 15) {
          const i = (row * w + col) * 4;
          colours.add(`${data[i]},${data[i + 1]},${data[i + 2]}`);
        }
      }
      return colours.size;
    });
  });
  check('the composed picture shows both videos', drawn.every((n) => n > 1), `colours per tile ${drawn}`);
  if (screenshot) await page.screenshot({ path: screenshot, fullPage: true });

  const recordButton = '.interview-start-recording';
  await page.waitForSelector(`${recordButton}:not([disabled])`, { timeout: WAIT });
  await page.click(recordButton);
  check('Start Recording records', (await page.getAttribute('.interview-status', 'data-status')) === 'orl_interview_status_recording' &&
        !(await page.isDisabled('.interview-stop-recording')));
  // A few time slices' worth of chunks on every track.
  await page.waitForFunction(() => ['layout', 'host', 'guest'].every((track) =>
    document.querySelector(`.interview-saved li[data-track="${track}"]`)?.textContent.includes('.webm')), null, { timeout: WAIT })
    .catch(() => {});
  await page.waitForTimeout(4000);
  await page.click('.interview-stop-recording');
  const saved = await page.waitForFunction(() =>
    document.querySelector('.interview-status')?.dataset.status === 'orl_interview_status_saved', null, { timeout: WAIT })
    .then(() => true, () => false);
  check('Stop Recording shows "saved" once every chunk is saved', saved, await page.textContent('.interview-status'));
  check('Start Recording stays off until the room starts anew', await page.isDisabled(recordButton));

  const sent = await page.evaluate(() => Promise.all(window.__sentChunks));
  const callId = path.basename(folder);
  for (const track of ['layout', 'host', 'guest']) {
    const chunks = sent.filter((c) => c.track === track);
    const file = path.join(folder, `${callId}-${track}.webm`);
    const shown = await page.textContent(`.interview-saved li[data-track="${track}"]`);
    const bytes = await fs.readFile(file).catch(() => Buffer.alloc(0));
    let offset = 0;
    const inOrder = chunks.every((c) => {
      const piece = bytes.subarray(offset, offset + c.length);
      offset += c.length;
      return createHash('sha256').update(piece).digest('hex') === c.sha256;
    }) && offset === bytes.length;
    check(`the ${track} track's ${chunks.length} chunks make its file, in sending order`,
          chunks.length >= 3 && chunks.every((c) => c.callId === callId) && inOrder && shown.includes(file),
          `${chunks.length} chunks, ${bytes.length} bytes, shown "${shown}"`);
    check(`the ${track} file is WebM`, webmHeader(bytes) === 'webm', webmHeader(bytes));
    const streams = ffprobeStreams(file);
    if (streams === null) console.log(`info ffprobe is not installed: the ${track} file is checked by its EBML header and by playing it`);
    else check(`ffprobe reads the ${track} file's video`, streams.some((s) => s.codec_type === 'video'), JSON.stringify(streams));
    const player = await browser.newPage();
    await player.goto(pathToFileURL(file).href);
    const plays = await player.waitForFunction(() => {
      const v = document.querySelector('video');
      return v && v.readyState >= 2 && v.videoWidth > 0 && [v.videoWidth, v.videoHeight];
    }, null, { timeout: WAIT }).then((h) => h.jsonValue(), () => null);
    check(`Chromium plays the ${track} file`, plays !== null && (track !== 'layout' || (plays[0] === 1280 && plays[1] === 720)),
          JSON.stringify(plays));
    await player.close();
  }

  await page.click('.interview-room-action');
  const stopped = await page.waitForFunction(() =>
    document.querySelector('.interview-status')?.dataset.status === 'orl_interview_status_idle', null, { timeout: WAIT })
    .then(() => true, () => false);
  const refused = await fetch(`http://127.0.0.1:${new URL(joinUrl).port}/health`).then(() => false, () => true);
  check('Stop Room closes the room and clears the page', stopped && refused &&
        (await page.textContent('.interview-code')).trim() === '------' && (await page.$('img.interview-qr')) === null);
  // Leaving the page while a room runs ends the room and frees the camera.
  await page.click('.interview-room-action');
  await page.waitForFunction(() =>
    document.querySelector('.interview-status')?.dataset.status === 'orl_interview_status_waiting_guest', null, { timeout: WAIT });
  const secondPort = new URL((await page.textContent('.interview-link')).trim()).port;
  const openBefore = await fetch(`http://127.0.0.1:${secondPort}/health`).then((r) => r.ok, () => false);
  await page.evaluate(() => {
    window.__cameraTracks = document.querySelector('video[data-stream="host"]').srcObject.getTracks();
    window.__interviewHarness.leave();
  });
  const freed = await page.waitForFunction(() => window.__cameraTracks.every((track) => track.readyState === 'ended'), null,
                                           { timeout: WAIT }).then(() => true, () => false);
  let closedAfter = false;
  for (let i = 0; i < 50 && !closedAfter; i += 1) {
    closedAfter = await fetch(`http://127.0.0.1:${secondPort}/health`).then(() => false, () => true);
    if (!closedAfter) await new Promise((r) => setTimeout(r, 200));
  }
  check('leaving the page stops the room and the camera', openBefore && freed && closedAfter,
        `open before ${openBefore}, camera freed ${freed}, closed after ${closedAfter}`);
  check('the page ran without an error or a policy violation', problems.length === 0, problems.join(' | '));

  // A browser without WebRTC, like the window's webview.
  const plain = await browser.newPage();
  await plain.addInitScript(() => { delete window.RTCPeerConnection; });
  await plain.goto(harnessUrl);
  await plain.waitForSelector('.interview-page', { timeout: WAIT });
  const said = (await plain.textContent('.interview-unavailable').catch(() => '')) ?? '';
  check('without WebRTC the page says so and offers no room', /WebRTC/.test(said) && (await plain.isDisabled('.interview-room-action')),
        said);
} catch (err) {
  fail(err);
} finally {
  await tearDown({ browsers: [chromium], hosts: [host], work });
}
finish();
