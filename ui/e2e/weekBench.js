// Measures the week page in headless Chromium with 200 discussion comments and 50 journal
// entries: the time from the week reply to the painted frame when the member chooses that week
// in the syllabus (the page shows its journal tab),
// and from pressing the Discuss tab to the painted frame with the 200 comments, each against the
// same DOM set as static markup in the same page. A developer tool (node e2e/weekBench.js), not
// part of the suite.
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { chromiumLaunchOptions } from './chromiumLaunch.js';
import { startStaticServer } from './static-server.js';
import { openSignedIn, openNavigation } from './mockBridge.js';
import { comment, journalEntry, journeyReplies, weekReply } from './journeyFixture.js';

const RUNS = 9;
const dist = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', 'dist');

// 100 posts with one reply each, and 50 journal entries.
const posts = Array.from({ length: 100 }, (_, i) =>
  comment(`p${i}`, {
    authorId: 20 + (i % 9),
    authorName: `Member ${i % 9}`,
    body: `Post ${i}: a few sentences about what this week's lesson brought up, long enough to wrap once or twice.`,
    replies: [comment(`r${i}`, { parentId: `p${i}`, authorId: 30 + (i % 5), authorName: `Friend ${i % 5}`, body: `Reply to post ${i}.` })],
  }),
);
const entries = Array.from({ length: 50 }, (_, i) => journalEntry(`j${i}`, { body: `Entry ${i}: what I noticed while practising.`, emotion: 'peaceful,grateful', isPublic: i % 2 === 0 }));
const full = (weekNumber) => weekReply(weekNumber, { comments: posts, journalEntries: entries });

// The time from `start` (set by the caller) to the frame painted once the page shows `count`
// elements matching `selector`. Found complete inside an animation frame, the elements are drawn
// by that very frame, so the time is taken after it, as for the static markup below; waiting for
// one more frame would count a frame that the static markup is not charged with.
const paintProbe = `
  window.__measure = (selector, count) => new Promise((resolve) => {
    const painted = () => setTimeout(() => resolve(performance.now() - window.__start), 0);
    const check = (inFrame) => {
      if (document.querySelectorAll(selector).length >= count) inFrame ? painted() : requestAnimationFrame(painted);
      else requestAnimationFrame(() => check(true));
    };
    check(false);
  });
  window.addEventListener('DOMContentLoaded', () => {
    const bridge = window.__solvenar;
    const invoke = bridge.invoke.bind(bridge);
    bridge.invoke = async (cmd, args) => {
      const value = await invoke(cmd, args);
      if (cmd === 'load_seralune_week') window.__start = performance.now();
      return value;
    };
  });`;

// The same DOM, built by the browser from static markup, in the same page.
const staticTime = (page) =>
  page.evaluate(
    () =>
      new Promise((resolve) => {
        const target = document.querySelector('.shell-content-area');
        const markup = target.innerHTML;
        target.innerHTML = '';
        requestAnimationFrame(() =>
          setTimeout(() => {
            const start = performance.now();
            target.innerHTML = markup;
            requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start), 0));
          }, 50),
        );
      }),
  );

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const userDataDir = await fs.mkdtemp(path.join(os.tmpdir(), 'solvenar-week-bench-'));
const server = await startStaticServer(dist);
const browser = await chromium.launchPersistentContext(userDataDir, { ...chromiumLaunchOptions(), viewport: { width: 1280, height: 800 } });

const results = { open: [], openStatic: [], discuss: [], discussStatic: [] };
try {
  for (let run = 0; run < RUNS; run += 1) {
    // The page opens on a quiet week, warms up, and then the member picks the full week.
    const page = await browser.newPage();
    await page.addInitScript({ content: paintProbe });
    await openSignedIn(page, server.url, journeyReplies({ load_seralune_week: [{ value: weekReply(3) }, { delayMs: 50, value: full(5) }] }));
    await openNavigation(page);
    await page.click('.shell-navigation-journey-toggle');
    await page.click('.shell-journey-menu-item:has-text("Today")');
    await page.waitForSelector('.journey-week:not([hidden])');
    await page.waitForTimeout(300);
    await page.click('.journey-community-nav-button >> nth=1');
    const opened = page.evaluate(() => new Promise((resolve) => {
      window.__start = 0;
      const wait = () => (window.__start ? window.__measure('.journey-journal-entry-card', 50).then(resolve) : setTimeout(wait, 1));
      wait();
    }));
    await page.click('.journey-week-entry[data-week-number="5"]');
    results.open.push(await opened);
    results.openStatic.push(await staticTime(page));
    await page.close();

    // The Discuss tab of the same week: 200 comments.
    const second = await browser.newPage();
    await second.addInitScript({ content: paintProbe });
    await openSignedIn(second, server.url, journeyReplies({ load_seralune_week: [{ value: full(3) }] }));
    await openNavigation(second);
    await second.click('.shell-navigation-journey-toggle');
    await second.click('.shell-journey-menu-item:has-text("Today")');
    await second.waitForSelector('.journey-week:not([hidden])');
    await second.waitForTimeout(200);
    const discussed = second.evaluate(() => {
      window.__start = performance.now();
      document.querySelector('.weekly-support-tabs button[aria-label="Discuss"]').click();
      return window.__measure('.comment-item', 200);
    });
    results.discuss.push(await discussed);
    results.discussStatic.push(await staticTime(second));
    await second.close();
  }
} finally {
  await browser.close();
  await server.close();
  await fs.rm(userDataDir, { recursive: true, force: true });
}

const report = (what, live, markup) => {
  const a = median(live);
  const b = median(markup);
  console.log(`${what}: median ${a.toFixed(1)} ms; the same DOM as static markup ${b.toFixed(1)} ms; ratio ${(a / b).toFixed(2)} (goal: at most 1.5)`);
};
report('a week chosen in the syllabus (journal tab, 50 entries; 200 comments in the week)', results.open, results.openStatic);
report('Discuss tab opened (200 comments, 50 entries built)', results.discuss, results.discussStatic);
