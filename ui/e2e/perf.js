// Measures the built page: brotli sizes of the main script and the style sheet, and the time
// from the page's start to the first painted frame of the boot screen in headless Chromium.
// A developer tool (npm run perf), not part of the test suite.
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { chromiumLaunchOptions } from './chromiumLaunch.js';
import { startStaticServer } from './static-server.js';
import { openWithMock, scenario } from './mockBridge.js';

const dist = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', 'dist');
const assets = await fs.readdir(path.join(dist, 'assets'));
for (const name of assets.filter((f) => /^index-.*\.(js|css)$/.test(f))) {
  const bytes = await fs.readFile(path.join(dist, 'assets', name));
  const brotli = zlib.brotliCompressSync(bytes, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } });
  console.log(`${name}: ${(bytes.length / 1024).toFixed(1)} KB, brotli ${(brotli.length / 1024).toFixed(1)} KB`);
}

const userDataDir = await fs.mkdtemp(path.join(os.tmpdir(), 'solvenar-ui-perf-'));
const server = await startStaticServer(dist);
const browser = await chromium.launchPersistentContext(userDataDir, chromiumLaunchOptions());
const probe = `
  new MutationObserver((_, observer) => {
    if (!document.querySelector('.boot-screen')) return;
    observer.disconnect();
    requestAnimationFrame(() => setTimeout(() => (window.__bootPaintedAt = performance.now()), 0));
  }).observe(document, { childList: true, subtree: true });`;
const runs = [];
for (let i = 0; i < 7; i++) {
  const page = await browser.newPage();
  await page.addInitScript({ content: probe });
  await openWithMock(page, server.url, scenario({ start_boot_sequence: [{ hang: true }] }));
  await page.waitForFunction(() => window.__bootPaintedAt !== undefined);
  const [painted, fcp] = await page.evaluate(() => [
    window.__bootPaintedAt,
    performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? null,
  ]);
  runs.push({ painted, fcp });
  await page.close();
}
await browser.close();
await server.close();
await fs.rm(userDataDir, { recursive: true, force: true });
const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
console.log(`boot screen painted: median ${median(runs.map((r) => r.painted)).toFixed(0)} ms after the page's start (${runs.length} runs)`);
console.log(`first contentful paint: median ${median(runs.map((r) => r.fcp ?? NaN)).toFixed(0)} ms`);
