// What the whole-program browser walks share: the stand-in partner site on loopback over HTTPS,
// a work folder whose app.ini points the program at it and trusts its test authority, the
// headless host started in that folder, and headless Chromium.
import { spawn } from 'node:child_process';
import fs from 'node:fs/promises';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { chromiumLaunchOptions } from '../../ui/e2e/chromiumLaunch.js';
import { startPartnerProxy } from './partner_proxy.mjs';
import { cameTrueWithin, limit } from '../../ui/e2e/waiting.js';

export const DEMO_LOGIN = 'demo';
export const DEMO_PASSWORD = 'demo-pass-2026';

export { limit };
export const BOOT_LIMIT = limit(120000);
export const STEP_LIMIT = limit(30000);

// Whether `condition` (which may be async) comes to hold within the step limit, polled; for what
// a walk can only see from outside, such as the partner site's record of requests.
export const cameTrue = (condition) => cameTrueWithin(condition, STEP_LIMIT, 100);

// `binary args` as a child that ends when this process ends, however it ends (a test stopped by its
// time limit is killed, and would otherwise leave the program running on its own). It runs in a
// session of its own, as a program a member starts does: where the kernel groups processor time
// by session, a program in the test run's session would share one slice with every test beside
// it, and the page's own time limits would run out on a busy machine for that alone.
export function spawnTied(binary, args, options) {
  return spawn('setpriv', ['--pdeathsig', 'KILL', '--', binary, ...args], { ...options, detached: true });
}

// Starts a program; `match` resolves with its first standard-output match of `ready`. Every line
// it prints is kept in `output`. `stdin`: 'pipe' to write to the program (`child.stdin`).
export function start(binary, args, options, ready, what, { stdin = 'ignore' } = {}) {
  const child = spawnTied(binary, args, { ...options, stdio: [stdin, 'pipe', 'inherit'] });
  // A line written after the program ended is lost, not a failure of the walk.
  child.stdin?.on('error', () => {});
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  const output = { text: '' };
  const match = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${what} printed no ready line`)), limit(60000));
    child.stdout.on('data', (chunk) => {
      output.text += chunk;
      const m = output.text.match(ready);
      if (m) {
        clearTimeout(timer);
        resolve(m);
      }
    });
    child.on('exit', (code) => reject(new Error(`${what} ended with ${code} before it was ready`)));
  });
  match.catch(() => {});
  return { child, exited, match, output };
}

// The stand-in with the demo community and a work folder whose app.ini points at it.
// `extraArgs`: more options of the stand-in ("--inline-pictures", as the demonstration runs it).
// With `proxy` (the options of startPartnerProxy), app.ini points at a proxy in front of the
// stand-in instead, answered as `proxy`, so that the walk can make the site slow or take it away.
// `script(route, replies)` gives a route its next replies (a 401, a page of markup, a late
// answer: tests/partner_site/script_line.hpp) and resolves once the site holds them.
export async function startStandin(standinBinary, prefix, extraArgs = [], { proxy: proxyOptions } = {}) {
  const work = await fs.mkdtemp(path.join(os.tmpdir(), prefix));
  const journalFile = path.join(work, 'partner-requests.jsonl');
  const caFile = path.join(work, 'partner-ca.pem');
  const standin = start(path.resolve(standinBinary),
                        ['--listen', '127.0.0.1:0', '--tls', '--demo', '--ca-out', caFile, '--journal', journalFile, '--script-stdin', ...extraArgs],
                        {}, /^partner-site-standin listening on (\S+)$/m, 'the stand-in partner site', { stdin: 'pipe' });
  const direct = (await standin.match)[1];
  const proxy = proxyOptions ? await startPartnerProxy(Number(new URL(direct).port), proxyOptions) : null;
  const site = proxy ? proxy.url : direct;
  await fs.writeFile(path.join(work, 'app.ini'),
                     `[System]\nUser Data Folder = ${path.join(work, 'data')}\n\n` +
                     `[Partner]\nSite Address = ${site}\nCA File = ${caFile}\n`);
  const scriptAnswers = /^partner-site-standin (scripted \S+|refused the script line: .*)$/gm;
  let scriptsSent = 0;
  return {
    work,
    standin,
    proxy,
    caFile,
    // The stand-in's own address, behind any proxy.
    direct,
    async script(route, replies) {
      scriptsSent += 1;
      const answer = scriptsSent;
      standin.child.stdin.write(`${JSON.stringify({ script: route, replies })}\n`);
      const said = () => [...standin.output.text.matchAll(scriptAnswers)][answer - 1]?.[1];
      if (!(await cameTrue(() => said() !== undefined))) throw new Error(`the stand-in did not answer the script for ${route}`);
      if (said() !== `scripted ${route}`) throw new Error(`the stand-in ${said()}`);
    },
    // The requests the site answered on one route, in order.
    async requests(route) {
      const text = await fs.readFile(journalFile, 'utf8').catch(() => '');
      return text.split('\n').filter(Boolean).map((line) => JSON.parse(line)).filter((r) => r.route === route);
    },
    async close() {
      await proxy?.close();
      standin.child.kill('SIGTERM');
      await standin.exited;
      await fs.rm(work, { recursive: true, force: true });
    },
  };
}

export function startHost(hostBinary, work) {
  const host = start(path.resolve(hostBinary), ['--listen', '127.0.0.1:0'], {
    cwd: work,
    env: { ...process.env, HOME: work, XDG_DATA_HOME: path.join(work, 'xdg') },
  }, /^solvenar-app-host listening on (http:\/\/127\.0\.0\.1:\d+)\/\?ipc=(\S+)$/m, 'the host');
  return { ...host, address: host.match.then((m) => ({ base: m[1], token: m[2] })) };
}

// A work folder of its own whose app.ini keeps the product folder inside it (no partner site).
export async function localWorkFolder(prefix) {
  const work = await fs.mkdtemp(path.join(os.tmpdir(), prefix));
  await fs.writeFile(path.join(work, 'app.ini'), `[System]\nUser Data Folder = ${work}\n`);
  return work;
}

// One command sent to the host as the page would send it. A reply that is not the host's JSON
// answer (a refused connection, a 403, a cut body) throws with what came instead.
export async function hostCall(address, cmd, args = {}) {
  const response = await fetch(`${address.base}/ipc`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Solvenar-IPC': address.token },
    body: JSON.stringify({ cmd, args }),
  });
  const text = await response.text();
  if (!response.ok) throw new Error(`${cmd}: the host answered HTTP ${response.status}: ${text.slice(0, 200)}`);
  try {
    return JSON.parse(text);
  } catch {
    throw new Error(`${cmd}: the host answered no JSON: ${text.slice(0, 200)}`);
  }
}

// Asks the host to end and waits for it; kills it when it has not ended within the limit.
// Answers its exit code, or 'still running' when it had to be killed.
export async function shutDown(host, address) {
  await hostCall(address, 'graceful_shutdown').catch(() => null);
  const code = await Promise.race([host.exited, new Promise((r) => setTimeout(() => r('still running'), limit(20000)))]);
  if (host.child.exitCode === null && host.child.signalCode === null) host.child.kill('SIGKILL');
  return code;
}

// What every walk does last, however it went: the browsers closed, each host that still runs
// asked to end (and killed when it does not), the stand-in stopped and the work folder removed.
// `hosts` are what startHost answered; `work` a folder of the walk's own (the stand-in removes its).
export async function tearDown({ browsers = [], hosts = [], site = null, work = null } = {}) {
  for (const browser of browsers) await browser?.close().catch(() => {});
  await Promise.all(hosts.map(async (host) => {
    if (host.child.exitCode !== null || host.child.signalCode !== null) return;
    const address = await Promise.race([host.address.catch(() => null), host.exited.then(() => null)]);
    if (address) await shutDown(host, address);
    else host.child.kill('SIGKILL');
  }));
  await site?.close();
  if (work) await fs.rm(work, { recursive: true, force: true });
}

export const isMissingCommand = (reply, cmd) =>
  new RegExp(`^Command ${cmd} (not found|not allowed by ACL)$`).test(reply?.error ?? '');

export async function stopHost(page, host, address) {
  await page.evaluate(async (token) => {
    await fetch('/ipc', { method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Solvenar-IPC': token },
                          body: JSON.stringify({ cmd: 'graceful_shutdown', args: {} }) }).catch(() => null);
  }, address.token);
  return Promise.race([host.exited, new Promise((r) => setTimeout(() => r('still running'), limit(20000)))]);
}

// The page after boot: the sign-in form or the home page, whichever shows first.
export async function landing(page) {
  const form = page.waitForSelector('.member-login-form .member-login-actions button[type="submit"]:not([disabled])',
                                    { timeout: BOOT_LIMIT }).then(() => 'sign-in');
  const home = page.waitForSelector('.shell-frame .home-page', { timeout: BOOT_LIMIT }).then(() => 'home');
  return Promise.race([form, home]);
}

// The page after boot on the home page: a saved sign-in takes it there, else the sign-in form is
// sent with `login` and `password` (the demo member's by default).
export async function signedIn(page, login = DEMO_LOGIN, password = DEMO_PASSWORD) {
  if ((await landing(page)) === 'sign-in') {
    await page.fill('#member-login-login', login);
    await page.fill('#member-login-password', password);
    await page.click('.member-login-actions button[type="submit"]');
  }
  await page.waitForSelector('.shell-frame .home-page', { timeout: BOOT_LIMIT });
}

export async function launchBrowser(uiDir, extraArgs = []) {
  const { chromium } = createRequire(path.join(path.resolve(uiDir), 'package.json'))('playwright-core');
  const userDataDir = await fs.mkdtemp(path.join(os.tmpdir(), 'solvenar-e2e-browser-'));
  const browser = await chromium.launchPersistentContext(userDataDir, chromiumLaunchOptions(extraArgs));
  // A step that names no limit of its own (a click, a fill) may be late by as much as any wait:
  // a renderer starved by a busy machine answers an input event late.
  browser.setDefaultTimeout(STEP_LIMIT);
  return {
    browser,
    async close() {
      await browser.close();
      await fs.rm(userDataDir, { recursive: true, force: true });
    },
  };
}

// Every command a walk needs is there: a host without one is a fault of the build, not a reason
// to leave the walk out.
export async function requireCommands(address, names) {
  for (const cmd of names) {
    if (isMissingCommand(await hostCall(address, cmd), cmd)) throw new Error(`the host has no ${cmd}`);
  }
}

// A check list that prints each result and the closing count. `fail` takes what ended a walk
// early; `finish` prints the count and exits: 0 when something passed and nothing failed, else 1.
export function checkList() {
  const counts = { passed: 0, failed: 0 };
  return {
    counts,
    check(name, ok, detail = '') {
      if (ok) counts.passed += 1;
      else counts.failed += 1;
      console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${ok || !detail ? '' : `: ${detail}`}`);
    },
    fail(err) {
      counts.failed += 1;
      console.log(`FAIL ${err?.stack ?? err}`);
    },
    finish() {
      console.log(`${counts.passed} passed, ${counts.failed} failed`);
      process.exit(counts.failed === 0 && counts.passed > 0 ? 0 : 1);
    },
  };
}

// The walks' command line: one value per name, in order; without them, the usage line and exit 2.
export function commandLine(script, names) {
  const values = process.argv.slice(2, 2 + names.length);
  if (values.length < names.length || values.some((value) => !value)) {
    console.error(`usage: node ${script} ${names.join(' ')}`);
    process.exit(2);
  }
  return values;
}

// Headless Chromium as a browser that opens fresh contexts (each with its own storage), for walks
// that repeat a journey in a clean page.
export async function launchChromium(uiDir, extraArgs = []) {
  const { chromium } = createRequire(path.join(path.resolve(uiDir), 'package.json'))('playwright-core');
  const browser = await chromium.launch(chromiumLaunchOptions(extraArgs));
  return { browser, close: () => browser.close() };
}

// A host in a work folder of its own under the stand-in's (its own local store and saved
// sign-in), on the same site (at `siteAddress` where given: a proxy of its own in front of it);
// answers {host, address} once the host is listening.
export async function startHostBeside(site, hostBinary, name, { siteAddress } = {}) {
  const work = path.join(site.work, name);
  await fs.mkdir(work, { recursive: true });
  let ini = await fs.readFile(path.join(site.work, 'app.ini'), 'utf8');
  ini = ini.replace(/^User Data Folder = .*$/m, `User Data Folder = ${path.join(work, 'data')}`);
  if (siteAddress) ini = ini.replace(/^Site Address = .*$/m, `Site Address = ${siteAddress}`);
  await fs.writeFile(path.join(work, 'app.ini'), ini);
  const host = startHost(hostBinary, work);
  return { host, address: await host.address };
}
