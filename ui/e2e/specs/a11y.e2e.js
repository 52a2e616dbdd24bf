// Every page a member or an administrator reaches, and every dialog opened once, passes axe-core's
// WCAG 2.0 and 2.1 A and AA rules: in the default theme, and home, feed, messages, settings and a
// dialog in each of the other themes. Pages are shared between checks, several per page load.
import { test, assertEqual } from '../harness.js';
import { openSignedIn, MEMBER } from '../mockBridge.js';
import { comment, communityFeed, communityReplies, journalEntry, reply, studyGroups, weekReply } from '../journeyFixture.js';
import { axeViolations } from '../axe.js';
import { THEMES } from '../../src/lib/stores/themes.js';

const ADMIN = { ...MEMBER, access: { ...MEMBER.access, isAdmin: true } };

// The replies of an administrator's programme with something of their own on every page: a reply
// in the feed, a bio, a journal entry, a comment and a resource in the week.
export function programme(extra = {}) {
  const feed = communityFeed();
  feed.items[0].replies[0] = reply('r1', { authorId: 7, authorName: 'Ada', body: 'Mine' });
  const resource = { id: 'res1', label: 'Guide', description: '', url: 'https://example.org/guide.pdf', resourceType: 'pdf', lessonNumber: 12, sortOrder: 4, updatedAt: 0 };
  const week = weekReply(3, {
    journalEntries: [journalEntry('j1', { body: 'Quiet morning' })],
    comments: [comment('c1', { authorId: 7, authorName: 'Ada', replies: [comment('r2', { parentId: 'c1', authorId: 12, authorName: 'Linus' })] })],
    meetingEmbedUrl: 'https://us02web.zoom.us/j/123',
    connections: [resource],
  });
  return {
    ...communityReplies({ load_seralune_feed: [{ value: feed }], load_seralune_study_groups: [{ value: studyGroups({ isAdmin: true }) }] }),
    load_seralune_week: [{ value: week }],
    authenticate_saved_wordpress_member: [{ value: ADMIN }],
    ...extra,
  };
}

export async function signIn(page, baseUrl, extra = {}) {
  await page.setViewportSize({ width: 1280, height: 800 });
  await openSignedIn(page, baseUrl, programme(extra));
}

// Opens a page through the navigation, as a member does.
export async function go(page, label, journeyEntry = '') {
  if (!(await page.isVisible('.shell-floating-navigation'))) await page.click('.shell-menu-trigger');
  if (journeyEntry) {
    if (!(await page.isVisible('.shell-journey-menu'))) await page.click('.shell-navigation-journey-toggle');
    await page.click(`.shell-journey-menu-item:has-text("${journeyEntry}")`);
  } else {
    await page.click(`.shell-floating-navigation button[aria-label="${label}"]`);
  }
  await page.waitForSelector('.shell-floating-navigation', { state: 'detached' });
}

// Opens a dialog by `open` (a selector, or a list pressed in turn), checks it, and closes it.
async function dialog(page, found, where, open) {
  for (const selector of [open].flat()) await page.click(selector);
  await page.waitForSelector('.modal-backdrop');
  found.push(...(await axeViolations(page, where)));
  await page.click('.modal-backdrop .modal-close, .modal-backdrop .modal-footer button:first-child');
  await page.waitForSelector('.modal-backdrop', { state: 'detached' });
}

async function check(page, found, where, ready) {
  await page.waitForSelector(ready);
  found.push(...(await axeViolations(page, where)));
}

function verdict(found) {
  if (found.length) throw new Error(`${found.length} accessibility violations:\n${found.join('\n')}`);
}

const menuAction = (trigger, action) => [trigger, `.element-action-menu__button:has-text("${action}")`];

test('accessibility: home, dashboard, account and settings', async ({ page, baseUrl }) => {
  const found = [];
  await signIn(page, baseUrl);
  await check(page, found, 'home', '.home-page');
  await page.click('.gateway-button[aria-label="Seralune"]');
  await check(page, found, 'dashboard', '.journey-dashboard-page');
  await go(page, 'Account');
  await check(page, found, 'account', '.account-page');
  await go(page, 'Settings');
  await check(page, found, 'settings', '.settings-page');
  verdict(found);
});

test('accessibility: the week page, its syllabus, its four tabs and their dialogs', async ({ page, baseUrl }) => {
  const found = [];
  await signIn(page, baseUrl);
  await go(page, '', 'Today');
  await check(page, found, 'week: journal', '.journey-week:not([hidden]) .journey-journal-entry-card');
  await dialog(page, found, 'week: journal entry edit', menuAction('.journal-entry-actions', 'Edit'));
  await dialog(page, found, 'week: journal entry delete', menuAction('.journal-entry-actions', 'Delete'));
  await page.click('.journey-community-nav-button >> nth=1');
  await check(page, found, 'week: syllabus', '.journey-week-drawer');
  await page.keyboard.press('Escape');
  await page.waitForSelector('.journey-week-drawer', { state: 'detached' });
  await page.click('.weekly-support-tabs button[aria-label="Discuss"]');
  await check(page, found, 'week: discussion', '[data-discussion-comment-id="c1"]');
  await dialog(page, found, 'week: comment edit', menuAction('[data-discussion-comment-id="c1"] .comment-actions', 'Edit'));
  await page.click('.weekly-support-tabs button[aria-label="Meeting Video"]');
  await check(page, found, 'week: meeting', '.zoom-join-button');
  await dialog(page, found, 'week: meeting video', '.meeting-admin-button');
  await page.click('.weekly-support-tabs button[aria-label="Resources"]');
  await check(page, found, 'week: resources', '.connection-card-main');
  await dialog(page, found, 'week: resource', '.resource-add-button');
  verdict(found);
}, { long: true });

test('accessibility: the feed, its reader, the post editor and the reply dialogs', async ({ page, baseUrl }) => {
  const found = [];
  await signIn(page, baseUrl);
  await go(page, '', 'Feed');
  await check(page, found, 'feed', '.feed-list .journey-feed-row');
  await page.click('.feed-open-first');
  await check(page, found, 'feed: reader', '.feed-reply[data-reply-id="r1"]');
  await dialog(page, found, 'feed: reply edit', menuAction('.feed-reply[data-reply-id="r1"] .feed-reply-actions', 'Edit'));
  await dialog(page, found, 'feed: reply delete', menuAction('.feed-reply[data-reply-id="r1"] .feed-reply-actions', 'Delete'));
  await dialog(page, found, 'feed: post editor', '.feed-create-post');
  verdict(found);
}, { long: true });

test('accessibility: students with a bio, messages private and group, resources and their dialogs', async ({ page, baseUrl }) => {
  const found = [];
  await signIn(page, baseUrl);
  await go(page, '', 'Students');
  await page.click('.journey-member-row:has-text("Grace Hopper")');
  await check(page, found, 'students: a bio', '.member-message');
  await page.click('.journey-member-row:has-text("Ada")');
  await dialog(page, found, 'students: bio editor', '.member-bio-edit');
  await dialog(page, found, 'students: study groups', '.study-groups-manage');
  await go(page, '', 'Messages');
  await check(page, found, 'messages: group', '.message-row');
  await page.click('.journey-thread-row:has-text("Grace Hopper")');
  await page.waitForFunction(() => document.querySelectorAll('.message-row').length === 2);
  found.push(...(await axeViolations(page, 'messages: private')));
  await go(page, '', 'Resources');
  await check(page, found, 'resources', '.journey-resource-row');
  await dialog(page, found, 'resources: editor', '.resources-add');
  await dialog(page, found, 'resources: delete', menuAction('.resource-menu-button >> nth=0', 'Delete'));
  verdict(found);
}, { long: true });

// The other themes. A theme chosen in another window of the program applies in place (the theme
// store follows the stored theme), so one page set-up serves every theme: the pages and the dialog
// stay open while the themes change under them.
const others = THEMES.map(({ id }) => id).filter((id) => id !== 'orlendel');

// Answers a function that chooses a theme in a second window and waits until `page` has drawn it.
// The window shows the program's icon: a document of the same origin that runs no page of its own.
async function themesInPlace(page) {
  const otherWindow = await page.context().newPage();
  await otherWindow.goto(await page.$eval('link[rel~="icon"]', (link) => link.href));
  return async (id) => {
    await otherWindow.evaluate((value) => localStorage.setItem('theme', value), id);
    await page.waitForFunction((want) => document.documentElement.dataset.themeId === want, id);
    // Two frames, so that the colour transitions the change starts exist before the check waits for them.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  };
}

async function inEveryOtherTheme(page, choose, found, where, ready) {
  for (const id of others) {
    await choose(id);
    await check(page, found, `${id}: ${where}`, ready);
  }
}

test('accessibility in the other themes: settings, each theme chosen there, and home', async ({ page, baseUrl }) => {
  const found = [];
  await signIn(page, baseUrl);
  await go(page, 'Settings');
  for (const id of others) {
    await page.selectOption('#orl-theme-select', id);
    await page.waitForFunction((want) => document.documentElement.dataset.themeId === want, id);
    await check(page, found, `${id}: settings`, '.settings-page');
  }
  await go(page, 'Home');
  await inEveryOtherTheme(page, await themesInPlace(page), found, 'home', '.home-page');
  verdict(found);
}, { long: true });

test('accessibility in the other themes: the feed and its post editor', async ({ page, baseUrl }) => {
  const found = [];
  await signIn(page, baseUrl);
  const choose = await themesInPlace(page);
  await go(page, '', 'Feed');
  await inEveryOtherTheme(page, choose, found, 'feed', '.feed-list .journey-feed-row');
  await page.click('.feed-create-post');
  await page.waitForSelector('.modal-backdrop');
  await inEveryOtherTheme(page, choose, found, 'post editor', '.modal-backdrop');
  verdict(found);
}, { long: true });

test('accessibility in the other themes: messages', async ({ page, baseUrl }) => {
  const found = [];
  await signIn(page, baseUrl);
  await go(page, '', 'Messages');
  await inEveryOtherTheme(page, await themesInPlace(page), found, 'messages', '.message-row');
  verdict(found);
}, { long: true });

test('at 420 px the programme header buttons show only their icons and keep their labels\' words as their names', async ({ page, baseUrl }) => {
  await signIn(page, baseUrl);
  await go(page, '', 'Feed');
  const labels = ['Today\'s Lesson', 'Syllabus', 'Feed', 'Resources', 'Mail', 'Students'];
  for (const width of [1280, 420]) {
    await page.setViewportSize({ width, height: 800 });
    const nav = page.locator('.journey-community-nav');
    const shown = await nav.evaluate((el) => [...el.querySelectorAll('.journey-community-nav-button span')].filter((s) => s.getClientRects().length > 0).length);
    assertEqual(shown, width === 420 ? 0 : labels.length, `${width} px: labels shown`);
    for (const label of labels) assertEqual(await nav.getByRole('button', { name: label, exact: true }).count(), 1, `${width} px: the button named "${label}"`);
  }
  const found = await axeViolations(page, 'feed at 420 px');
  verdict(found.filter((line) => line.includes('journey-community-nav')));
});

test('the document\'s language follows the interface language at start and on every change, and dates keep the system\'s locale', async ({ page, baseUrl }) => {
  // Spanish chosen in an earlier run; later loads of the page keep what this run chooses.
  await page.addInitScript(() => {
    if (!sessionStorage.getItem('chosen')) localStorage.setItem('solvenar_app.language', 'spanish');
    sessionStorage.setItem('chosen', '1');
  });
  await signIn(page, baseUrl);
  const lang = () => page.evaluate(() => document.documentElement.lang);
  assertEqual(await lang(), 'es', 'at start in Spanish');
  // By place, as the labels are in the language of the moment.
  const open = async (entry) => {
    await page.click('.shell-menu-trigger');
    if (entry === 'settings') await page.click('.shell-floating-navigation .shell-navigation-items button >> nth=-2');
    else {
      await page.click('.shell-navigation-journey-toggle');
      await page.click('.shell-journey-menu-item >> nth=4');
    }
    await page.waitForSelector('.shell-floating-navigation', { state: 'detached' });
  };
  await open('settings');
  for (const [value, code] of [['french', 'fr'], ['spanish', 'es'], ['english', 'en']]) {
    await page.selectOption('#orl-language-select', value);
    await page.waitForFunction((want) => document.documentElement.lang === want, code);
  }
  await open('feed');
  const date = await page.textContent('.journey-feed-row .feed-row-date');
  await open('settings');
  await page.selectOption('#orl-language-select', 'french');
  await open('feed');
  assertEqual(await page.textContent('.journey-feed-row .feed-row-date'), date, 'a date in French keeps the system\'s locale');
  assertEqual(await lang(), 'fr', 'in French');
});
