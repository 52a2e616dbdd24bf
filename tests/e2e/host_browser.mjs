// Drives the headless host from headless Chromium: the boot screen following the back end's real
// boot steps, one command through the page's fetch, one "system_log" event on the event stream,
// 403 without the token, and graceful_shutdown ending the host with exit code 0. Usage: node host_browser.mjs PATH/TO/solvenar-app-host UI_DIR
import { spawn } from 'node:child_process';
import fs from 'node:fs/promises';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';

const [hostArg, uiDir] = process.argv.slice(2);
const hostBinary = hostArg && path.resolve(hostArg);
if (!hostArg || !uiDir) {
  console.error('usage: node host_browser.mjs PATH/TO/solvenar-app-host UI_DIR');
  process.exit(2);
}
const { chromium } = createRequire(path.join(path.resolve(uiDir), 'package.json'))('playwright-core');

const work = await fs.mkdtemp(path.join(os.tmpdir(), 'solvenar-host-e2e-'));
await fs.writeFile(path.join(work, 'app.ini'), `[System]\nUser Data Folder = ${work}\n`);
const host = spawn(hostBinary, ['--listen', '127.0.0.1:0'], {
  cwd: work,
  env: { ...process.env, HOME: work, XDG_DATA_HOME: path.join(work, 'xdg') },
  stdio: ['ignore', 'pipe', 'inherit'],
});
const exited = new Promise((resolve) => host.on('exit', (code) => resolve(code)));
const address = await new Promise((resolve, reject) => {
  let seen = '';
  const timer = setTimeout(() => reject(new Error('the host printed no ready line')), 30000);
  host.stdout.on('data', (chunk) => {
    seen += chunk;
    const m = seen.match(/^solvenar-app-host listening on (http:\/\/127\.0\.0\.1:\d+)\/\?ipc=(\S+)$/m);
    if (m) {
      clearTimeout(timer);
      resolve({ base: m[1], token: m[2] });
    }
  });
});

let passed = 0;
let failed = 0;
function check(name, ok, detail = '') {
  if (ok) passed += 1;
  else failed += 1;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${ok || !detail ? '' : `: ${detail}`}`);
}

const userDataDir = await fs.mkdtemp(path.join(os.tmpdir(), 'solvenar-host-e2e-browser-'));
const browser = await chromium.launchPersistentContext(userDataDir, {
  executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking'],
});
try {
  const page = await browser.newPage();
  // Every step the boot screen shows, in order, as the page renders it.
  await page.addInitScript(() => {
    window.__bootSteps = [];
    new MutationObserver(() => {
      const id = document.querySelector('.boot-step')?.dataset.stepId;
      if (id && window.__bootSteps.at(-1) !== id) window.__bootSteps.push(id);
    }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-step-id'] });
  });
  const response = await page.goto(`${address.base}/?ipc=${address.token}`);
  check('the page is served with its security policy', response.status() === 200 &&
        (response.headers()['content-security-policy'] ?? '').includes("default-src 'self'"));

  const backendSteps = ['core', 'dimensions', 'affinity_matrix', 'elements', 'interactive_intelligence', 'ui'];
  const shown = await page.waitForFunction(() => window.__bootSteps.includes('ui') && window.__bootSteps,
                                           null, { timeout: 60000 }).then((h) => h.jsonValue(), () => null);
  const inOrder = shown !== null && backendSteps.every((id, i) => shown.indexOf(id) >= 0 &&
                                                         (i === 0 || shown.indexOf(id) > shown.indexOf(backendSteps[i - 1])));
  check('the boot screen follows the real boot steps in order', inOrder, JSON.stringify(shown));

  const result = await page.evaluate(async (token) => {
    const invoke = async (cmd, args, headers = { 'X-Solvenar-IPC': token }) => {
      const r = await fetch('/ipc', { method: 'POST', headers: { 'Content-Type': 'application/json', ...headers },
                                      body: JSON.stringify({ cmd, args }) });
      return { status: r.status, body: r.status === 200 ? await r.json() : null };
    };
    const metadata = await invoke('get_product_metadata', {});
    const refused = await invoke('get_product_metadata', {}, {});
    const events = new EventSource(`/events?ipc=${encodeURIComponent(token)}`);
    await new Promise((resolve) => { events.onopen = resolve; });
    const logged = new Promise((resolve) => {
      events.onmessage = (m) => {
        const data = JSON.parse(m.data);
        if (data.event === 'system_log' && data.payload.message === '[UI] browser check') resolve(data);
      };
    });
    await invoke('frontend_log', { level: 'warning', message: 'browser check' });
    const event = await Promise.race([logged, new Promise((r) => setTimeout(() => r(null), 5000))]);
    events.close();
    return { metadata, refused, event };
  }, address.token);

  check('one command answers through /ipc', result.metadata.status === 200 && result.metadata.body.ok === true &&
        result.metadata.body.value.productDisplayName === 'Solvenar App', JSON.stringify(result.metadata));
  check('a call without the token answers 403', result.refused.status === 403, JSON.stringify(result.refused));
  check('a log line arrives as a system_log event', result.event !== null &&
        result.event.payload.level === 'warning' && Object.keys(result.event.payload).join(',') === 'timestamp,level,message',
        JSON.stringify(result.event));

  await page.evaluate(async (token) => {
    await fetch('/ipc', { method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Solvenar-IPC': token },
                          body: JSON.stringify({ cmd: 'graceful_shutdown', args: {} }) }).catch(() => null);
  }, address.token);
  const code = await Promise.race([exited, new Promise((r) => setTimeout(() => r('still running'), 10000))]);
  check('graceful_shutdown ends the host with exit code 0', code === 0, String(code));
} catch (err) {
  failed += 1;
  console.log(`FAIL ${err?.stack ?? err}`);
} finally {
  await browser.close();
  if (host.exitCode === null) host.kill('SIGKILL');
  await fs.rm(userDataDir, { recursive: true, force: true });
  await fs.rm(work, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
