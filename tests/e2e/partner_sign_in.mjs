// Signs a member in through the whole program: headless Chromium drives the page that the
// headless host serves, and the host talks HTTPS to the stand-in partner site, trusting its test
// authority through app.ini. The sign-in page signs the demo member in and reaches the home page;
// a second start of the host finds the saved sign-in and skips the sign-in page; "Delete Saved
// Login" on the account page returns to the sign-in page, and a third start asks again.
// Usage: node partner_sign_in.mjs PATH/TO/solvenar-app-host PATH/TO/partner-site-standin UI_DIR
// Exits with 77 (skipped) while the host does not have the sign-in commands at all.
import { spawn } from 'node:child_process';
import fs from 'node:fs/promises';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';

const [hostArg, standinArg, uiDir] = process.argv.slice(2);
if (!hostArg || !standinArg || !uiDir) {
  console.error('usage: node partner_sign_in.mjs PATH/TO/solvenar-app-host PATH/TO/partner-site-standin UI_DIR');
  process.exit(2);
}
const hostBinary = path.resolve(hostArg);
const standinBinary = path.resolve(standinArg);
const { chromium } = createRequire(path.join(path.resolve(uiDir), 'package.json'))('playwright-core');

const DEMO_LOGIN = 'demo';
const DEMO_PASSWORD = 'demo-pass-2026';
const BOOT_LIMIT = 120000;

let passed = 0;
let failed = 0;
function check(name, ok, detail = '') {
  if (ok) passed += 1;
  else failed += 1;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${ok || !detail ? '' : `: ${detail}`}`);
}

// Starts a program and resolves with its first standard-output match of `ready`.
function start(binary, args, options, ready, what) {
  const child = spawn(binary, args, { ...options, stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  const match = new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error(`${what} printed no ready line`)), 30000);
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      const m = seen.match(ready);
      if (m) {
        clearTimeout(timer);
        resolve(m);
      }
    });
    child.on('exit', (code) => reject(new Error(`${what} ended with ${code} before it was ready`)));
  });
  return { child, exited, match };
}

const work = await fs.mkdtemp(path.join(os.tmpdir(), 'solvenar-partner-e2e-'));
const journalFile = path.join(work, 'partner-requests.jsonl');
const caFile = path.join(work, 'partner-ca.pem');
const standin = start(standinBinary, ['--listen', '127.0.0.1:0', '--tls', '--demo', '--ca-out', caFile,
                                      '--journal', journalFile], {}, /^partner-site-standin listening on (\S+)$/m,
                      'the stand-in partner site');
const site = (await standin.match)[1];
await fs.writeFile(path.join(work, 'app.ini'),
                   `[System]\nUser Data Folder = ${path.join(work, 'data')}\n\n` +
                   `[Partner]\nSite Address = ${site}\nCA File = ${caFile}\n`);

async function partnerRequests(route) {
  const text = await fs.readFile(journalFile, 'utf8').catch(() => '');
  return text.split('\n').filter(Boolean).map((line) => JSON.parse(line)).filter((r) => r.route === route);
}

function startHost() {
  const host = start(hostBinary, ['--listen', '127.0.0.1:0'], {
    cwd: work,
    env: { ...process.env, HOME: work, XDG_DATA_HOME: path.join(work, 'xdg') },
  }, /^solvenar-app-host listening on (http:\/\/127\.0\.0\.1:\d+)\/\?ipc=(\S+)$/m, 'the host');
  return { ...host, address: host.match.then((m) => ({ base: m[1], token: m[2] })) };
}

async function stopHost(page, host, address) {
  await page.evaluate(async (token) => {
    await fetch('/ipc', { method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Solvenar-IPC': token },
                          body: JSON.stringify({ cmd: 'graceful_shutdown', args: {} }) }).catch(() => null);
  }, address.token);
  return Promise.race([host.exited, new Promise((r) => setTimeout(() => r('still running'), 10000))]);
}

// The page after boot: the sign-in form or the home page, whichever shows first.
async function landing(page) {
  const form = page.waitForSelector('.member-login-form .member-login-actions button[type="submit"]:not([disabled])',
                                    { timeout: BOOT_LIMIT }).then(() => 'sign-in');
  const home = page.waitForSelector('.shell-frame .home-page', { timeout: BOOT_LIMIT }).then(() => 'home');
  return Promise.race([form, home]);
}

const userDataDir = await fs.mkdtemp(path.join(os.tmpdir(), 'solvenar-partner-e2e-browser-'));
const browser = await chromium.launchPersistentContext(userDataDir, {
  executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking'],
});
const hosts = [];
let skipped = false;
try {
  // First start: nothing saved, so the sign-in page; the demo member signs in.
  let host = startHost();
  hosts.push(host);
  let address = await host.address;
  const probe = await fetch(`${address.base}/ipc`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Solvenar-IPC': address.token },
    body: JSON.stringify({ cmd: 'authenticate_wordpress_member', args: {} }),
  }).then((r) => r.json());
  if (/^Command authenticate_wordpress_member (not found|not allowed by ACL)$/.test(probe.error ?? '')) {
    skipped = true;
    throw new Error(`skipped: ${probe.error}`);
  }
  let page = await browser.newPage();
  await page.goto(`${address.base}/?ipc=${address.token}`);
  check('a first start shows the sign-in page', (await landing(page)) === 'sign-in');
  await page.fill('#member-login-login', DEMO_LOGIN);
  await page.fill('#member-login-password', DEMO_PASSWORD);
  await page.click('.member-login-actions button[type="submit"]');
  await page.waitForSelector('.shell-frame .home-page', { timeout: 30000 });
  const logins = await partnerRequests('orlendel-member');
  check('the sign-in reaches the home page through the partner site',
        logins.length >= 1 && logins.at(-1).status === 200, JSON.stringify(logins));
  check('the first host ends with exit code 0', (await stopHost(page, host, address)) === 0);
  await page.close();

  // Second start: the saved sign-in is found and the sign-in page is skipped.
  const before = logins.length;
  host = startHost();
  hosts.push(host);
  address = await host.address;
  page = await browser.newPage();
  await page.goto(`${address.base}/?ipc=${address.token}`);
  check('a second start skips the sign-in page', (await landing(page)) === 'home');
  const again = await partnerRequests('orlendel-member');
  check('the saved sign-in asked the partner site again', again.length > before && again.at(-1).status === 200,
        JSON.stringify(again));

  // "Delete Saved Login" on the account page returns to the sign-in page.
  await page.click('.shell-menu-trigger');
  await page.waitForSelector('.shell-floating-navigation');
  await page.click('.shell-floating-navigation button[aria-label="Account"]');
  await page.waitForSelector('.account-page');
  await page.click('.account-credentials-delete');
  await page.waitForSelector('.member-login-form', { timeout: 30000 });
  check('deleting the saved login returns to the sign-in page', true);
  check('the second host ends with exit code 0', (await stopHost(page, host, address)) === 0);
  await page.close();

  // Third start: nothing saved any more.
  host = startHost();
  hosts.push(host);
  address = await host.address;
  page = await browser.newPage();
  await page.goto(`${address.base}/?ipc=${address.token}`);
  check('after the deletion a new start asks for the sign-in again', (await landing(page)) === 'sign-in');
  check('the third host ends with exit code 0', (await stopHost(page, host, address)) === 0);
} catch (err) {
  if (skipped) console.log(err.message);
  else {
    failed += 1;
    console.log(`FAIL ${err?.stack ?? err}`);
  }
} finally {
  await browser.close();
  for (const host of hosts) if (host.child.exitCode === null) host.child.kill('SIGKILL');
  standin.child.kill('SIGTERM');
  await standin.exited;
  await fs.rm(userDataDir, { recursive: true, force: true });
  await fs.rm(work, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(skipped ? 77 : failed === 0 && passed > 0 ? 0 : 1);
