// The book reader against the real back end: the reader page opened through the component
// harness on the headless host, a paragraph highlighted and another commented, the host stopped
// and started again on the same product folder, and both annotations shown again.
// Usage: node reader_round_trip.mjs PATH/TO/solvenar-app-host UI_DIR
import { spawn } from 'node:child_process';
import fs from 'node:fs/promises';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';

const [hostArg, uiDir] = process.argv.slice(2);
if (!hostArg || !uiDir) {
  console.error('usage: node reader_round_trip.mjs PATH/TO/solvenar-app-host UI_DIR');
  process.exit(2);
}
const hostBinary = path.resolve(hostArg);
const { chromium } = createRequire(path.join(path.resolve(uiDir), 'package.json'))('playwright-core');

const work = await fs.mkdtemp(path.join(os.tmpdir(), 'solvenar-reader-e2e-'));
await fs.writeFile(path.join(work, 'app.ini'), `[System]\nUser Data Folder = ${work}\n`);

// Starts the host on the product folder and runs its boot sequence, as the page does at start.
async function startHost() {
  const host = spawn(hostBinary, ['--listen', '127.0.0.1:0'], {
    cwd: work,
    env: { ...process.env, HOME: work, XDG_DATA_HOME: path.join(work, 'xdg') },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const exited = new Promise((resolve) => host.on('exit', (code) => resolve(code)));
  const address = await new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error('the host printed no ready line')), 60000);
    host.stdout.on('data', (chunk) => {
      seen += chunk;
      const m = seen.match(/^solvenar-app-host listening on (http:\/\/127\.0\.0\.1:\d+)\/\?ipc=(\S+)$/m);
      if (m) {
        clearTimeout(timer);
        resolve({ base: m[1], token: m[2] });
      }
    });
  });
  const invoke = async (cmd, args = {}) => {
    const r = await fetch(`${address.base}/ipc`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Solvenar-IPC': address.token },
      body: JSON.stringify({ cmd, args }),
    });
    return r.json();
  };
  const boot = await invoke('start_boot_sequence');
  if (!boot.ok) throw new Error(`boot failed: ${boot.error}`);
  const stop = async () => {
    await invoke('graceful_shutdown').catch(() => null);
    const code = await Promise.race([exited, new Promise((r) => setTimeout(() => r('still running'), 20000))]);
    if (host.exitCode === null) host.kill('SIGKILL');
    return code;
  };
  return { url: `${address.base}/?kit-harness=reader&ipc=${address.token}`, stop, kill: () => host.exitCode === null && host.kill('SIGKILL') };
}

let passed = 0;
let failed = 0;
function check(name, ok, detail = '') {
  if (ok) passed += 1;
  else failed += 1;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${ok || !detail ? '' : `: ${detail}`}`);
}

const NOTE = 'A note that outlives the host';
const userDataDir = await fs.mkdtemp(path.join(os.tmpdir(), 'solvenar-reader-e2e-browser-'));
const browser = await chromium.launchPersistentContext(userDataDir, {
  executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking'],
});
let host = null;
try {
  host = await startHost();
  let page = await browser.newPage();
  page.setDefaultTimeout(30000);
  await page.goto(host.url);
  await page.waitForSelector('.acim-section-heading h2');
  const title = await page.locator('.acim-section-heading h2').innerText();
  check('the reader opens the first Text section of a fresh store', (await page.locator('.acim-book-tab[aria-pressed="true"]').innerText()).includes('Text'), title);
  check('the section has paragraphs', (await page.locator('.acim-paragraph').count()) >= 2);
  await page.click('.acim-paragraph[data-anchor="p:0"] .acim-highlight');
  await page.waitForSelector('.acim-paragraph[data-anchor="p:0"] p.is-highlighted');
  await page.click('.acim-paragraph[data-anchor="p:1"] .acim-comment');
  await page.fill('.acim-composer textarea', NOTE);
  await page.click('.acim-save-comment');
  await page.waitForSelector('.acim-paragraph[data-anchor="p:1"] .acim-annotation-note');
  check('highlight and comment show at once', true);
  await page.close();

  check('graceful_shutdown ends the host with exit code 0', (await host.stop()) === 0);
  host = await startHost();
  page = await browser.newPage();
  page.setDefaultTimeout(30000);
  await page.goto(host.url);
  await page.waitForSelector('.acim-section-heading h2');
  check('after the restart the reader opens the last section again', (await page.locator('.acim-section-heading h2').innerText()) === title);
  await page.waitForSelector('.acim-paragraph[data-anchor="p:0"] p.is-highlighted');
  check('after the restart the highlight is still there', true);
  const note = await page.locator('.acim-paragraph[data-anchor="p:1"] .acim-annotation-note').innerText();
  check('after the restart the comment is still there', note === NOTE, note);
  await page.close();
} catch (err) {
  failed += 1;
  console.log(`FAIL ${err?.stack ?? err}`);
} finally {
  await browser.close();
  if (host) await host.stop().catch(() => host.kill());
  await fs.rm(userDataDir, { recursive: true, force: true });
  await fs.rm(work, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
