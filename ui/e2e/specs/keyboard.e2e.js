// The keyboard's way through a page: the skip link is the first stop after the heading that takes
// the focus, each list, row of tabs and sub-navigation is one Tab stop that the arrows, Home, End,
// Page Up and Page Down move within, and so the navigation is a few presses from every heading.
import { test, assert, assertEqual } from '../harness.js';
import { communityFeed, resources } from '../journeyFixture.js';
import { go, signIn } from './a11y.e2e.js';

// A library of 75 resources and a feed of 30 posts: a list of a Tab stop per row would take a
// hundred presses.
function longLists() {
  const library = resources();
  library.resources = Array.from({ length: 75 }, (_, i) => ({ ...library.resources[i % 4], id: `res-${i}`, title: `Resource ${i}`, sortOrder: i }));
  return {
    load_seralune_resources: [{ value: library }],
    load_seralune_feed: [{ value: communityFeed(30) }],
    open_seralune_external_link: [{ value: null }],
  };
}

const focusedName = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    return el && el !== document.body ? `${el.tagName.toLowerCase()}.${String(el.className).trim().split(/\s+/).join('.')} "${(el.getAttribute('aria-label') || el.textContent).trim().slice(0, 40)}"` : 'the body';
  });

const headingFocused = (page) => page.waitForFunction(() => document.activeElement?.matches('.shell-content-area h1'));

// Tab presses from the page's heading until the menu trigger has the focus (at most `limit`).
async function pressesToNavigation(page, limit) {
  for (let presses = 1; presses <= limit; presses += 1) {
    await page.keyboard.press('Tab');
    if (await page.evaluate(() => document.activeElement?.classList.contains('shell-menu-trigger'))) return presses;
  }
  return Infinity;
}

test('from every page\'s heading the first Tab stop is the skip link, and on the list pages Tab reaches the navigation within 10 presses', async ({ page, baseUrl }) => {
  await signIn(page, baseUrl, longLists());
  const pages = [
    ['Home', '', 'home'],
    ['', 'Dashboard', 'list'],
    ['', 'Today', 'form'],
    ['', 'Feed', 'list'],
    ['', 'Messages', 'list'],
    ['', 'Students', 'list'],
    ['', 'Resources', 'list'],
    ['Settings', '', 'form'],
    ['Account', '', 'form'],
  ];
  const far = [];
  for (const [label, entry, kind] of pages) {
    const where = label || entry;
    await go(page, label, entry);
    await headingFocused(page);
    // The page's lists are drawn once their data is in.
    if (kind === 'list') await page.waitForSelector('.shell-content-area .journey-dashboard-entry, .shell-content-area .uel-row-frame');
    await page.keyboard.press('Tab');
    assertEqual(await focusedName(page), 'button.orl-skip-link "Skip to navigation"', `${where}: the first stop after the heading`);
    if (kind === 'form') continue;
    await page.focus('.shell-content-area h1');
    const presses = await pressesToNavigation(page, 10);
    if (presses > 10) far.push(`${where}: more than 10 presses, the 10th on ${await focusedName(page)}`);
  }
  assertEqual(far.join('; '), '', 'pages whose navigation is far from the heading');
}, { long: true });

test('a list takes one Tab stop: the arrows, Home, End, Page Up and Page Down move between its rows and controls, Enter opens a row', async ({ page, baseUrl }) => {
  await signIn(page, baseUrl, longLists());
  await go(page, '', 'Resources');
  await page.waitForSelector('.journey-resource-row');
  const row = () =>
    page.evaluate(() => {
      const el = document.activeElement;
      const frame = el?.closest('[data-uel-index]');
      return frame ? `${frame.getAttribute('data-uel-index')} ${el.classList.contains('resource-menu-button') ? 'actions' : 'open'}` : `outside: ${el?.className}`;
    });
  const stops = () => page.$$eval('.journey-resources-page .uel-viewport [tabindex="0"], .journey-resources-page .uel-viewport button:not([tabindex])', (els) => els.length);

  await page.focus('.resources-add');
  await page.keyboard.press('Tab');
  assertEqual(await row(), '0 open', 'Tab enters the list at its first row');
  assertEqual(await stops(), 1, 'Tab stops inside the list');
  for (const [key, expected] of [
    ['ArrowDown', '1 open'],
    ['ArrowRight', '1 actions'],
    ['ArrowDown', '2 actions'],
    ['ArrowLeft', '2 open'],
    ['ArrowUp', '1 open'],
    ['End', '74 open'],
    ['ArrowDown', '74 open'],
    ['Home', '0 open'],
    ['ArrowUp', '0 open'],
  ]) {
    await page.keyboard.press(key);
    await page.waitForFunction((want) => {
      const frame = document.activeElement?.closest('[data-uel-index]');
      return frame && `${frame.getAttribute('data-uel-index')} ${document.activeElement.classList.contains('resource-menu-button') ? 'actions' : 'open'}` === want;
    }, expected).catch(() => {});
    assertEqual(await row(), expected, `after ${key}`);
  }
  await page.keyboard.press('PageDown');
  const paged = Number((await row()).split(' ')[0]);
  assert(paged > 1 && paged < 74, `Page Down passes a viewport of rows (at row ${paged})`);
  await page.keyboard.press('PageUp');
  assertEqual(await row(), '0 open', 'Page Up comes back');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Tab');
  assert(!(await row()).match(/^\d/), `Tab leaves the list (${await row()})`);
  await page.keyboard.press('Shift+Tab');
  assertEqual(await row(), '1 open', 'Shift+Tab comes back to the row last focused');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.__mockCalls.some((c) => c.cmd === 'open_seralune_external_link'));

  await go(page, '', 'Feed');
  await page.waitForSelector('.journey-feed-row');
  await page.focus('.journey-feed-row');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.querySelector('.feed-reader h2')?.textContent.trim() === 'Week 3 public journal');
}, { long: true });

test('a row of tabs and the programme\'s sub-navigation are one Tab stop each, entered at the current one', async ({ page, baseUrl }) => {
  await signIn(page, baseUrl);
  await go(page, '', 'Feed');
  await headingFocused(page);
  await page.waitForSelector('.journey-feed-row');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  assertEqual(await focusedName(page), 'button.btn.variant-primary.size-sm.journey-community-nav-button "Feed"', 'the sub-navigation is entered at the current page');
  for (const [key, name] of [['ArrowRight', 'Resources'], ['End', 'Students'], ['ArrowRight', 'Students'], ['Home', 'Today\'s Lesson'], ['ArrowLeft', 'Today\'s Lesson']]) {
    await page.keyboard.press(key);
    assert((await focusedName(page)).endsWith(`"${name}"`), `after ${key}: ${await focusedName(page)}`);
  }
  await page.keyboard.press('Tab');
  assert((await focusedName(page)).includes('feed-create-post'), `Tab leaves the sub-navigation for the page: ${await focusedName(page)}`);
  await page.focus('.feed-refresh');
  await page.keyboard.press('Tab');
  assert((await focusedName(page)).startsWith('button.tab-btn.active "All'), `the tabs are entered at the active one: ${await focusedName(page)}`);
  await page.keyboard.press('ArrowRight');
  assert((await focusedName(page)).startsWith('button.tab-btn "Journals'), `ArrowRight: ${await focusedName(page)}`);
  await page.keyboard.press('Enter');
  await page.waitForSelector('.tab-btn.active:has-text("Journals")');
  await page.keyboard.press('Tab');
  assert((await focusedName(page)).includes('journey-feed-row'), `Tab leaves the tabs for the list: ${await focusedName(page)}`);
});
