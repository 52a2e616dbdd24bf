// Browser test runner: serves ui/dist on loopback, drives Debian's Chromium through playwright-core
// and closes with "N passed, N failed". Exits non-zero when any test fails.
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { chromiumLaunchOptions } from './chromiumLaunch.js';
import { keepErrorToasts } from './errorToasts.js';
import { startStaticServer } from './static-server.js';
import { limit, registeredTests, slowness } from './harness.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(here, '..', 'dist');
// Only the tests whose names hold one of the given texts (several separated by "|").
const filters = (process.argv[2] ?? '').split('|').filter(Boolean);

const specs = (await fs.readdir(path.join(here, 'specs'))).filter((f) => f.endsWith('.e2e.js')).sort();
for (const spec of specs) await import(pathToFileURL(path.join(here, 'specs', spec)).href);

// Each test has a page in a fresh context of its own (its own storage), so several run at once:
// half the cores this process may run on (fewer than the machine's where it is pinned), at most four.
// Beside the C++ tree that scripts/test builds and tests, more workers take cores from its build.
// SOLVENAR_E2E_WORKERS sets the count (fewer where others share the machine).
const cores = os.availableParallelism();
const askedWorkers = process.env.SOLVENAR_E2E_WORKERS ?? '';
if (askedWorkers && !/^[1-9][0-9]*$/.test(askedWorkers)) {
  console.error(`SOLVENAR_E2E_WORKERS must be a whole number of at least 1, not "${askedWorkers}"`);
  process.exit(2);
}
const workers = askedWorkers ? Number(askedWorkers) : Math.max(1, Math.min(4, Math.floor(cores / 2)));
const server = await startStaticServer(dist);
// The journal's voice notes record from a fake microphone, granted without a prompt.
const browser = await chromium.launch(chromiumLaunchOptions(['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream']));

async function runOne({ name, fn }) {
  const context = await browser.newContext();
  await context.addInitScript((factor) => {
    window.__testSlowness = factor;
  }, slowness());
  await context.addInitScript(keepErrorToasts);
  const page = await context.newPage();
  page.setDefaultTimeout(limit(10000));
  const pageErrors = [];
  page.on('pageerror', (err) => pageErrors.push(err.message));
  page.on('console', (message) => {
    if (message.type() === 'error' && /Content Security Policy/i.test(message.text())) pageErrors.push(message.text());
  });
  const started = Date.now();
  try {
    await fn({ page, baseUrl: server.url, pageErrors });
    if (pageErrors.length) throw new Error(`uncaught page error: ${pageErrors[0]}`);
    return { ok: true, line: `ok   ${name} (${Date.now() - started} ms)` };
  } catch (err) {
    // A wait that timed out says why in its call log, which follows the message.
    return { ok: false, line: `FAIL ${name}\n     ${String(err?.stack ?? err).split('\n').slice(0, 16).join('\n     ')}` };
  } finally {
    await context.close().catch(() => {});
  }
}

let passed = 0;
let failed = 0;
try {
  const queue = registeredTests().filter(({ name }) => !filters.length || filters.some((f) => name.includes(f)));
  const startedAll = Date.now();
  await Promise.all(Array.from({ length: workers }, async () => {
    for (let next = queue.shift(); next; next = queue.shift()) {
      const { ok, line } = await runOne(next);
      if (ok) passed += 1;
      else failed += 1;
      console.log(line);
    }
  }));
  console.log(`browser tests: ${workers} at a time, ${Math.round((Date.now() - startedAll) / 1000)} s`);
} finally {
  await browser.close();
  await server.close();
}

console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
