import { test, assert, assertEqual, atRest } from '../harness.js';
import { openSignedIn, openNavigation, MEMBER } from '../mockBridge.js';
import { comment, communityFeed, communityReplies, journeyReplies, member, members, weekReply } from '../journeyFixture.js';

const activePage = (page) => page.getAttribute('.shell-content-area', 'data-page');

test('the navigation moves between pages, marks the current one and keeps study entries disabled', async ({ page, baseUrl }) => {
  await openSignedIn(page, baseUrl);
  await openNavigation(page);
  const nav = page.locator('.shell-floating-navigation');
  assertEqual(await nav.getAttribute('aria-label'), 'Solvenar App navigation', 'label');
  for (const label of ['Study', 'Support', 'Community', 'Tools & Materials']) {
    assert(await nav.locator(`button[aria-label="${label}"]`).isDisabled(), `${label} disabled`);
  }
  assertEqual(await nav.locator('button[aria-label="Home"]').getAttribute('aria-pressed'), 'true', 'home pressed');
  await nav.locator('button[aria-label="Settings"]').click();
  await page.waitForSelector('.shell-floating-navigation', { state: 'detached' });
  assertEqual(await activePage(page), 'settings', 'page');
  assertEqual(await page.getAttribute('.shell-menu-trigger', 'aria-label'), 'Open navigation', 'trigger label');
});

test('the journey toggle opens its menu without the same click closing it; a click elsewhere closes it', async ({ page, baseUrl }) => {
  await openSignedIn(page, baseUrl);
  await openNavigation(page);
  await page.click('.shell-navigation-journey-toggle');
  await page.waitForSelector('#shell-seralune-menu[role="menu"]');
  assertEqual(await page.getAttribute('.shell-navigation-journey-toggle', 'aria-expanded'), 'true', 'expanded');
  // Pressed, it keeps its look under the pointer.
  const look = () => atRest(page, () => {
    const style = getComputedStyle(document.querySelector('.shell-navigation-journey-toggle'));
    return { background: style.backgroundImage, color: style.color };
  });
  await page.mouse.move(5, 5);
  const pressed = await look();
  assert(pressed.background.startsWith('linear-gradient'), `pressed: ${JSON.stringify(pressed)}`);
  await page.hover('.shell-navigation-journey-toggle');
  assertEqual(JSON.stringify(await look()), JSON.stringify(pressed), 'pressed under the pointer');
  await page.mouse.click(5, 5);
  await page.waitForSelector('#shell-seralune-menu', { state: 'detached' });
  assert(await page.isVisible('.shell-floating-navigation'), 'navigation stays open');
});

test('a journey menu entry opens its page and the frame marks programme pages', async ({ page, baseUrl }) => {
  await openSignedIn(page, baseUrl);
  await openNavigation(page);
  await page.click('.shell-navigation-journey-toggle');
  await page.click('.shell-journey-menu-item:has-text("Feed")');
  await page.waitForSelector('.shell-frame--journey-community .journey-feed-page');
  await openNavigation(page);
  assertEqual(
    await page.getAttribute('.shell-navigation-journey > .toolbar-button', 'aria-pressed'),
    'true',
    'journey entry current',
  );
});

test('Escape closes the journey menu first, then the navigation', async ({ page, baseUrl }) => {
  await openSignedIn(page, baseUrl);
  await openNavigation(page);
  await page.click('.shell-navigation-journey-toggle');
  await page.waitForSelector('#shell-seralune-menu');
  await page.keyboard.press('Escape');
  await page.waitForSelector('#shell-seralune-menu', { state: 'detached' });
  assert(await page.isVisible('.shell-floating-navigation'), 'navigation still open');
  await page.keyboard.press('Escape');
  await page.waitForSelector('.shell-floating-navigation', { state: 'detached' });
});

test('the back gesture closes menus, presses the last visible back button, else goes home', async ({ page, baseUrl }) => {
  await openSignedIn(page, baseUrl);
  assertEqual(await page.evaluate(() => history.state?.solvenarAppBackGuard), true, 'guard entry');

  await openNavigation(page);
  await page.evaluate(() => history.back());
  await page.waitForSelector('.shell-floating-navigation', { state: 'detached' });

  await openNavigation(page);
  await page.click('button[aria-label="Account"]');
  await page.waitForSelector('.account-page');
  await page.evaluate(() => history.back());
  await page.waitForSelector('.home-page');

  await page.evaluate(() => history.back());
  await page.waitForFunction(() => history.state?.solvenarAppBackGuard === true);
  assertEqual(await activePage(page), 'home', 'home stays home');

  await page.evaluate(() => {
    const area = document.querySelector('.shell-content-area');
    for (const name of ['first', 'second', 'hidden']) {
      const button = document.createElement('button');
      button.dataset.shellBackButton = '';
      button.onclick = () => (window.__pressed = name);
      if (name === 'hidden') button.style.display = 'none';
      area.appendChild(button);
    }
  });
  await page.evaluate(() => history.back());
  await page.waitForFunction(() => window.__pressed !== undefined);
  assertEqual(await page.evaluate(() => window.__pressed), 'second', 'pressed button');
});

test('a window resize burst keeps the resizing state until 140 ms after the last resize', async ({ page, baseUrl }) => {
  await openSignedIn(page, baseUrl);
  const result = await page.evaluate(async () => {
    const app = document.querySelector('.orl-app');
    const seen = [];
    const fire = () => window.dispatchEvent(new Event('resize'));
    const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
    fire();
    await wait(20);
    seen.push(app.classList.contains('orl-app--resizing'));
    await wait(80);
    fire();
    // Timed from the last resize itself: a busy page runs the waits late, never the settle timer
    // early, and a timer due earlier always runs first.
    const last = performance.now();
    await wait(100);
    seen.push(app.classList.contains('orl-app--resizing'));
    await new Promise((resolve) => {
      const check = () => (app.classList.contains('orl-app--resizing') ? requestAnimationFrame(check) : resolve());
      check();
    });
    return { seen, settledAfter: performance.now() - last };
  });
  assertEqual(JSON.stringify(result.seen), '[true,true]', 'resizing during the burst');
  assert(result.settledAfter >= 130, `cleared ${result.settledAfter} ms after the last resize`);
});

test('navigating to journey-today without values opens today\'s lesson with the syllabus closed', async ({ page, baseUrl }) => {
  await openSignedIn(page, baseUrl, journeyReplies());
  await openNavigation(page);
  await page.click('.shell-navigation-journey-toggle');
  await page.click('.shell-journey-menu-item:has-text("Today")');
  await page.waitForSelector('.journey-week:not([hidden])');
  assertEqual(await page.locator('.journey-lesson-mark').innerText(), 'Lesson 12', 'no requested lesson: today');
  assertEqual(await page.locator('.journey-week-drawer').count(), 0, 'syllabus closed');
});

test('auto focus hides the chrome after the trigger distance and shows it again near the edge', async ({ page, baseUrl }) => {
  await page.addInitScript(() => {
    localStorage.setItem('AutoFocusOnActivity', 'true');
    localStorage.setItem('AutoFocusTriggerDistance', '12');
  });
  await openSignedIn(page, baseUrl);
  const frame = page.locator('.shell-frame');
  await page.mouse.move(400, 300);
  await page.mouse.move(410, 300);
  assertEqual(await frame.getAttribute('class').then((c) => c.includes('shell-frame--auto-focus')), false, 'before the trigger distance');
  await page.mouse.move(412, 300);
  await page.waitForSelector('.shell-frame.shell-frame--auto-focus.ui-auto-focus-active');
  await page.mouse.move(2, 300);
  await page.waitForSelector('.shell-frame:not(.shell-frame--auto-focus)');
});

// Scrolled to the end (the content area and every list in it), what of the page's text and
// controls lies under the menu trigger.
function underTheTrigger() {
  const area = document.querySelector('.shell-content-area');
  area.scrollTop = area.scrollHeight;
  for (const list of area.querySelectorAll('.uel-viewport')) list.scrollTop = list.scrollHeight;
  const trigger = document.querySelector('.shell-menu-trigger').getBoundingClientRect();
  const hits = [];
  for (const el of area.querySelectorAll('*')) {
    const content = [...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim()) || el.matches('button, input, textarea, select, img, a');
    const box = el.getBoundingClientRect();
    if (!content || !box.width || !box.height || getComputedStyle(el).visibility === 'hidden') continue;
    if (box.left < trigger.right && trigger.left < box.right && box.top < trigger.bottom && trigger.top < box.bottom) hits.push(`${el.tagName.toLowerCase()}.${el.className} ${Math.round(box.top)}-${Math.round(box.bottom)}`);
  }
  return hits;
}

for (const [width, height] of [[1280, 800], [800, 600], [420, 800]]) {
  test(`at ${width}x${height} nothing a member reads or presses lies under the menu trigger once a page is scrolled to its end`, async ({ page, baseUrl }) => {
    await page.setViewportSize({ width, height });
    const many = [...members(), ...Array.from({ length: 20 }, (_, i) => member(100 + i, `Student ${i + 1}`))];
    await openSignedIn(page, baseUrl, {
      ...communityReplies({
        load_seralune_feed: [{ value: communityFeed(30) }],
        load_seralune_members: [{ value: many }],
        load_seralune_week: [{ value: weekReply(3, { comments: Array.from({ length: 12 }, (_, i) => comment(`c${i}`)) }) }],
        mark_seralune_messages_read: [{ value: { readAt: 0 } }],
      }),
      authenticate_saved_wordpress_member: [{ value: MEMBER }],
    });
    const check = async (name) => {
      const hits = await atRest(page, underTheTrigger);
      assert(!hits.length, `${width}x${height} ${name}: under the trigger ${JSON.stringify(hits.slice(0, 4))}`);
    };
    await page.waitForSelector('.home-page');
    await check('home');
    for (const label of ['Account', 'Settings']) {
      await openNavigation(page);
      await page.click(`.shell-floating-navigation button[aria-label="${label}"]`);
      await page.waitForSelector(`.${label.toLowerCase()}-page`);
      await check(label);
    }
    await openNavigation(page);
    await page.click('.shell-navigation-journey-toggle');
    await page.click('.shell-journey-menu-item:has-text("Today")');
    await page.waitForSelector('.journey-week:not([hidden])');
    await check('week');
    // The programme header's entries: feed, resources, messages, students.
    for (const [index, ready, name] of [[2, '.journey-feed-row', 'feed'], [3, '.journey-resource-row', 'resources'], [4, '.journey-thread-row', 'messages'], [5, '.journey-member-row', 'students']]) {
      await page.locator('.shell-content-area').evaluate((area) => (area.scrollTop = 0));
      await page.click(`.journey-community-nav-button >> nth=${index}`);
      await page.waitForSelector(ready);
      if (name === 'messages') await page.click('.journey-thread-row:has-text("Grace Hopper")');
      await check(name);
    }
  });
}
