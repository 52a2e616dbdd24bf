// Browser benchmark of the universal element list (run by hand: node e2e/listBench.js after
// npm run build): the first render of 10,000 rows, and the frames of a 2-second scroll through
// them in headless Chromium, counting frames that missed the 60 fps budget.
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { chromiumLaunchOptions } from './chromiumLaunch.js';
import { startStaticServer } from './static-server.js';
import { openWithMock, scenario } from './mockBridge.js';

const dist = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', 'dist');
const userDataDir = await fs.mkdtemp(path.join(os.tmpdir(), 'solvenar-ui-bench-'));
const server = await startStaticServer(dist);
const browser = await chromium.launchPersistentContext(userDataDir, chromiumLaunchOptions());
const page = await browser.newPage();
await page.setViewportSize({ width: 1280, height: 800 });
await openWithMock(page, `${server.url}?kit-harness=list&fixture=empty`, scenario());
await page.waitForSelector('.uel-empty');

// What the machine gives an empty page: frames of a 2-second animation loop.
const idleFrames = await page.evaluate(
  () => new Promise((resolve) => {
    let count = 0;
    let start = null;
    const frame = (time) => {
      start ??= time;
      count += 1;
      if (time - start < 2000) requestAnimationFrame(frame);
      else resolve(count - 1);
    };
    requestAnimationFrame(frame);
  }),
);

const renders = [];
for (let run = 0; run < 7; run++) {
  await page.evaluate(() => window.__kitList.use('empty'));
  await page.waitForSelector('.uel-empty');
  renders.push(await page.evaluate(() => window.__kitList.timeUse('many')));
}
const rendered = await page.locator('.uel-row-frame').count();

const scroll = await page.evaluate(
  () =>
    new Promise((resolve) => {
      const viewport = document.querySelector('.uel-viewport');
      viewport.scrollTop = 0;
      const frames = [];
      let start = null;
      let last = null;
      const speed = 4000; // pixels per second, a brisk wheel scroll
      function frame(time) {
        if (start === null) start = last = time;
        frames.push(time - last);
        last = time;
        viewport.scrollTop = ((time - start) / 1000) * speed;
        if (time - start < 2000) requestAnimationFrame(frame);
        else resolve({ frames: frames.slice(1), rows: document.querySelectorAll('.uel-row-frame').length, top: viewport.scrollTop });
      }
      requestAnimationFrame(frame);
    }),
);
await browser.close();
await server.close();
await fs.rm(userDataDir, { recursive: true, force: true });

const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => sorted(values)[Math.floor(values.length / 2)];
const budget = 1000 / 60;
const dropped = scroll.frames.reduce((sum, gap) => sum + Math.max(0, Math.round(gap / budget) - 1), 0);
console.log(`an idle page gets ${idleFrames} frames in 2 seconds on this machine`);
console.log(`first render of 10,000 rows: median ${median(renders).toFixed(1)} ms, best ${sorted(renders)[0].toFixed(1)} ms, worst ${sorted(renders).at(-1).toFixed(1)} ms (${renders.length} runs, ${rendered} row frames in the page)`);
console.log(`2-second scroll at 4,000 px/s: ${scroll.frames.length} frames, ${dropped} dropped, longest frame ${sorted(scroll.frames).at(-1).toFixed(1)} ms, ${scroll.rows} row frames in the page at the end (scrolled to ${Math.round(scroll.top)} px)`);
