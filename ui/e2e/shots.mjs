// Developer screenshots over the mock bridge: home, sign-in with a wrong password, account,
// settings, the syllabus drawer, and the messages page's composer and the feed's post editor
// under an error toast, at 1280x800, 800x600 and 420x800, in the light and the default theme.
// Usage: node e2e/shots.mjs OUTDIR [theme]
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { chromiumLaunchOptions } from './chromiumLaunch.js';
import { startStaticServer } from './static-server.js';
import { openWithMock, openSignedIn, openNavigation, scenario, MEMBER } from './mockBridge.js';
import { communityReplies } from './journeyFixture.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const out = path.resolve(process.argv[2] ?? 'shots');
const theme = process.argv[3] ?? '';
await fs.mkdir(out, { recursive: true });
const server = await startStaticServer(path.resolve(here, '..', 'dist'));
const userDataDir = await fs.mkdtemp(path.join(os.tmpdir(), 'solvenar-shots-'));
const browser = await chromium.launchPersistentContext(userDataDir, chromiumLaunchOptions());
const wrong = {
  error: "Internal error: API endpoint 'wordpress/orlendel-member' returned HTTP 401 Unauthorized: {\"code\":\"incorrect_password\",\"message\":\"The password you entered for the username demo is incorrect.\"}",
};
const LONG_FAILURE = "Internal error: Orlendel WordPress request 'wordpress/orlendel-feed-post-save' failed: HTTP 503 Service Unavailable: {\"code\":\"orl_unavailable\",\"message\":\"The site is busy, please try again in a minute.\"}";
const setTheme = (page) => theme && page.addInitScript((id) => localStorage.setItem('theme', id), theme);
const sizes = [[1280, 800], [800, 600], [420, 800]];
async function freshPage(width, height) {
  const page = await browser.newPage();
  await page.setViewportSize({ width, height });
  await setTheme(page);
  return page;
}
async function openJourney(page, entry) {
  await openNavigation(page);
  await page.click('.shell-navigation-journey-toggle');
  await page.click(`.shell-journey-menu-item:has-text("${entry}")`);
  await page.waitForSelector('.journey-community-page .journey-community-columns, .journey-community-page .feed-create-post');
}
try {
  for (const [w, h] of sizes) {
    const tag = `${w}x${h}${theme ? '-' + theme : ''}`;
    let page = await freshPage(w, h);
    await openWithMock(page, server.url, scenario({ authenticate_wordpress_member: [wrong] }));
    await page.waitForSelector('.member-login-form .member-login-actions button[type="submit"]:not([disabled])');
    await page.fill('#member-login-login', 'demo');
    await page.fill('#member-login-password', 'wrong-pass');
    await page.click('.member-login-actions button[type="submit"]');
    await page.waitForSelector('#member-login-password-message');
    await page.waitForTimeout(500);
    await page.screenshot({ path: path.join(out, `signin-${tag}.png`) });
    await page.close();

    page = await freshPage(w, h);
    await openSignedIn(page, server.url);
    await page.waitForSelector('.home-page');
    await page.waitForTimeout(400);
    await page.screenshot({ path: path.join(out, `home-${tag}.png`) });
    await openNavigation(page);
    await page.waitForTimeout(300);
    await page.screenshot({ path: path.join(out, `nav-${tag}.png`) });
    if (await page.locator('.shell-navigation-journey-toggle').count()) {
      await page.click('.shell-navigation-journey-toggle');
      await page.waitForTimeout(300);
      await page.screenshot({ path: path.join(out, `journeymenu-${tag}.png`) });
      await page.keyboard.press('Escape');
    }
    await page.click('.shell-floating-navigation button[aria-label="Account"]');
    await page.waitForSelector('.account-page');
    await page.waitForTimeout(300);
    await page.screenshot({ path: path.join(out, `account-${tag}.png`) });
    await openNavigation(page);
    await page.click('.shell-floating-navigation button[aria-label="Settings"]');
    await page.waitForSelector('.settings-page');
    await page.waitForTimeout(300);
    await page.screenshot({ path: path.join(out, `settings-${tag}.png`) });
    await page.screenshot({ path: path.join(out, `settings-full-${tag}.png`), fullPage: true });
    await page.close();

    page = await freshPage(w, h);
    await openSignedIn(page, server.url, { ...communityReplies(), authenticate_saved_wordpress_member: [{ value: MEMBER }] });
    await openJourney(page, 'Messages');
    await page.click('.journey-thread-row[aria-label="Grace Hopper"]');
    await page.fill('#message-composer', 'Lesson 12 was lovely');
    await page.evaluate((message) => window.__mockEmit('system_log', { level: 'error', message }), LONG_FAILURE);
    await page.waitForTimeout(400);
    await page.screenshot({ path: path.join(out, `messages-${tag}.png`) });
    await page.close();

    page = await freshPage(w, h);
    await openSignedIn(page, server.url, { ...communityReplies(), authenticate_saved_wordpress_member: [{ value: MEMBER }] });
    await openNavigation(page);
    await page.click('.shell-navigation-journey-toggle');
    await page.click('.shell-journey-menu-item:has-text("Today")');
    await page.waitForSelector('.journey-week:not([hidden])');
    await page.click('.journey-community-nav-button >> nth=1');
    await page.waitForSelector('.journey-week-drawer');
    await page.waitForTimeout(500);
    await page.screenshot({ path: path.join(out, `syllabus-${tag}.png`) });
    await page.close();

    page = await freshPage(w, h);
    await openSignedIn(page, server.url, { ...communityReplies(), authenticate_saved_wordpress_member: [{ value: MEMBER }] });
    await openJourney(page, 'Feed');
    await page.click('.feed-create-post');
    await page.waitForSelector('.feed-post-editor .modal-footer');
    await page.evaluate((message) => window.__mockEmit('system_log', { level: 'error', message }), LONG_FAILURE);
    await page.waitForTimeout(400);
    await page.screenshot({ path: path.join(out, `dialog-toast-${tag}.png`) });
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
  await fs.rm(userDataDir, { recursive: true, force: true });
}
console.log(`screenshots in ${out}`);
