// Drives the headless host from headless Chromium: the boot screen following the back end's real
// boot steps, one command through the page's fetch, one "system_log" event on the event stream,
// 403 without the token, every file of the front end's build served whole (the page's icon
// included, with no failed load), and graceful_shutdown ending the host with exit code 0.
// Usage: node host_browser.mjs PATH/TO/solvenar-app-host UI_DIR
import fs from 'node:fs/promises';
import path from 'node:path';

import { checkList, commandLine, launchBrowser, limit, localWorkFolder, startHost } from './host_session.mjs';

const [hostBinary, uiDir] = commandLine('host_browser.mjs', ['PATH/TO/solvenar-app-host', 'UI_DIR']);
const work = await localWorkFolder('solvenar-host-e2e-');
const host = startHost(hostBinary, work);
const { check, fail, finish } = checkList();
const { browser, close } = await launchBrowser(uiDir);
try {
  const address = await host.address;
  const page = await browser.newPage();
  // Every step the boot screen shows, in order, as the page renders it.
  await page.addInitScript(() => {
    window.__bootSteps = [];
    new MutationObserver(() => {
      const id = document.querySelector('.boot-step')?.dataset.stepId;
      if (id && window.__bootSteps.at(-1) !== id) window.__bootSteps.push(id);
    }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-step-id'] });
  });
  const failedLoads = [];
  page.on('response', (r) => { if (r.status() >= 400) failedLoads.push(`${r.status()} ${r.url()}`); });
  page.on('requestfailed', (r) => failedLoads.push(`${r.failure()?.errorText} ${r.url()}`));
  const response = await page.goto(`${address.base}/?ipc=${address.token}`);
  check('the page is served with its security policy', response.status() === 200 &&
        (response.headers()['content-security-policy'] ?? '').includes("default-src 'self'"));

  const backendSteps = ['core', 'dimensions', 'affinity_matrix', 'elements', 'interactive_intelligence', 'ui'];
  const shown = await page.waitForFunction(() => window.__bootSteps.includes('ui') && window.__bootSteps,
                                           null, { timeout: limit(60000) }).then((h) => h.jsonValue(), () => null);
  const inOrder = shown !== null && backendSteps.every((id, i) => shown.indexOf(id) >= 0 &&
                                                         (i === 0 || shown.indexOf(id) > shown.indexOf(backendSteps[i - 1])));
  check('the boot screen follows the real boot steps in order', inOrder, JSON.stringify(shown));

  const icon = await page.evaluate(async () => {
    const href = document.querySelector('link[rel="icon"]')?.getAttribute('href');
    if (!href) return null;
    const r = await fetch(href);
    return { href, status: r.status, type: r.headers.get('content-type') };
  });
  check('the page names the program\'s icon and the host serves it', icon !== null && icon.status === 200 &&
        icon.type === 'image/png', JSON.stringify(icon));
  check('nothing the page loads fails', failedLoads.length === 0, failedLoads.join(', '));

  const distDir = path.join(uiDir, 'dist');
  const built = (await fs.readdir(distDir, { recursive: true, withFileTypes: true })).filter((e) => e.isFile())
    .map((e) => path.relative(distDir, path.join(e.parentPath ?? e.path, e.name)).split(path.sep).join('/'));
  const sizes = Object.fromEntries(await Promise.all(built.map(async (f) => [f, (await fs.stat(path.join(distDir, f))).size])));
  const served = await page.evaluate(async (files) => Promise.all(files.map(async (f) => {
    const r = await fetch(`/${f}`);
    return [f, r.status, (await r.arrayBuffer()).byteLength];
  })), built);
  const wrong = served.filter(([f, status, size]) => status !== 200 || size !== sizes[f]);
  check(`every built file is served whole (${served.length})`, served.length > 1 && wrong.length === 0,
        JSON.stringify(wrong));

  const result = await page.evaluate(async ({ token, ms }) => {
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
    const event = await Promise.race([logged, new Promise((r) => setTimeout(() => r(null), ms))]);
    events.close();
    return { metadata, refused, event };
  }, { token: address.token, ms: limit(5000) });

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
  const code = await Promise.race([host.exited, new Promise((r) => setTimeout(() => r('still running'), limit(20000)))]);
  check('graceful_shutdown ends the host with exit code 0', code === 0, String(code));
} catch (err) {
  fail(err);
} finally {
  await close();
  if (host.child.exitCode === null) host.child.kill('SIGKILL');
  await fs.rm(work, { recursive: true, force: true });
}
finish();
