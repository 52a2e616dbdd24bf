// Browser test runner: serves ui/dist on loopback, drives Debian's Chromium through playwright-core
// and closes with "N passed, N failed". Exits non-zero when any test fails.
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { startStaticServer } from './static-server.js';
import { registeredTests } from './harness.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(here, '..', 'dist');
const filter = process.argv[2] ?? '';

const specs = (await fs.readdir(path.join(here, 'specs'))).filter((f) => f.endsWith('.e2e.js')).sort();
for (const spec of specs) await import(pathToFileURL(path.join(here, 'specs', spec)).href);

const userDataDir = await fs.mkdtemp(path.join(os.tmpdir(), 'solvenar-ui-e2e-'));
const server = await startStaticServer(dist);
const browser = await chromium.launchPersistentContext(userDataDir, {
  executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
  headless: true,
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-background-networking',
    '--disable-quic',
    '--no-first-run',
    '--disable-component-update',
    '--disable-sync',
    // The journal's voice notes record from a fake microphone, granted without a prompt.
    '--use-fake-ui-for-media-stream',
    '--use-fake-device-for-media-stream',
  ],
});

let passed = 0;
let failed = 0;
try {
  for (const { name, fn } of registeredTests()) {
    if (filter && !name.includes(filter)) continue;
    const page = await browser.newPage();
    page.setDefaultTimeout(5000);
    const pageErrors = [];
    page.on('pageerror', (err) => pageErrors.push(err.message));
    page.on('console', (message) => {
      if (message.type() === 'error' && /Content Security Policy/i.test(message.text())) pageErrors.push(message.text());
    });
    const started = Date.now();
    try {
      await fn({ page, baseUrl: server.url, pageErrors });
      if (pageErrors.length) throw new Error(`uncaught page error: ${pageErrors[0]}`);
      passed += 1;
      console.log(`ok   ${name} (${Date.now() - started} ms)`);
    } catch (err) {
      failed += 1;
      console.log(`FAIL ${name}\n     ${String(err?.stack ?? err).split('\n').slice(0, 6).join('\n     ')}`);
    } finally {
      await page.evaluate(() => localStorage.clear()).catch(() => {});
      await page.close();
    }
  }
} finally {
  await browser.close();
  await server.close();
  await fs.rm(userDataDir, { recursive: true, force: true });
}

console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
