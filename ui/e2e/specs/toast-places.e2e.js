// Where a failure's toast shows: never over the menu trigger, nor over the control that answers the
// failure (Try Again, the composer and its Send, Respond, Save Reflection, Post), at the three sizes; and
// a meeting, recording or feed link that cannot be opened gives one toast in the page's own words.
import fs from 'node:fs';
import { test, assert, assertEqual, limit } from '../harness.js';
import { openSignedIn, openNavigation, MEMBER } from '../mockBridge.js';
import { communityReplies, weekReply } from '../journeyFixture.js';

const table = (lang) => JSON.parse(fs.readFileSync(new URL(`../../src/lib/i18n/${lang}.product.json`, import.meta.url))).strings;
const away = (route) => ({
  error:
    `Internal error: Orlendel WordPress request 'wordpress/orlendel-${route}' failed after one automatic retry. ` +
    `First attempt: Internal error: API request failed for 'https://localhost:48581/wp-json/orl/v1/app/journey/${route}': Failed to connect to localhost port 48581 after 0 ms: Could not connect to server`,
});
// The programme header's entries, in order: today, syllabus, feed, resources, messages, students.
const header = (page, index) => page.click(`.journey-community-nav-button >> nth=${index}`);

async function openJourney(page, baseUrl, entry, overrides, lang = 'english') {
  if (lang !== 'english') await page.addInitScript((id) => localStorage.setItem('solvenar_app.language', id), lang);
  await openSignedIn(page, baseUrl, { ...communityReplies(overrides), authenticate_saved_wordpress_member: [{ value: MEMBER }] });
  await openNavigation(page);
  await page.click('.shell-navigation-journey-toggle');
  await page.click(`.shell-journey-menu-item:has-text("${entry}")`);
}

// In the page: once each error toast has come to rest (its entrance takes 0.2 s), the boxes of
// every toast on show and of the menu trigger and each control `window.__answering` names (at first
// `answering`). Taken by the page's own clock, so a busy machine cannot let the toast's 5 s run out
// before they are read.
function recordToastPlaces(answering) {
  window.__toastPlaces = [];
  window.__answering = answering;
  const box = (el) => {
    const r = el.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
  };
  const shown = (el) => el && el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
  const record = () => window.__toastPlaces.push({
    height: window.innerHeight,
    toasts: [...document.querySelectorAll('.toast')].map(box),
    // A colour with an alpha below 1, as "rgba(..., 0.5)" or "color(srgb ... / 0.5)".
    seeThrough: [...document.querySelectorAll('.toast')].some((el) => /(?:,|\/)\s*0?\.\d+\)$/.test(getComputedStyle(el).backgroundColor)),
    controls: [['the menu trigger', '.shell-menu-trigger'], ...window.__answering]
      .map(([name, selector]) => [name, document.querySelector(selector)])
      .filter(([, el]) => shown(el))
      .map(([name, el]) => ({ name, ...box(el) })),
  });
  new MutationObserver((records) => {
    const added = records.some((r) => [...r.addedNodes].some((n) => n.nodeType === 1 && n.matches('.toast.kind-error')));
    if (added) setTimeout(record, 300);
  }).observe(document, { childList: true, subtree: true });
}

// Runs `act` with `answers` as the controls to keep clear; answers what the next toast met. The
// toasts of the step before are dismissed first, so each step meets its own toast alone.
async function toastPlaceAfter(page, answers, act) {
  const before = await page.evaluate((list) => {
    for (const close of document.querySelectorAll('.toast-close')) close.click();
    window.__answering = list;
    return window.__toastPlaces.length;
  }, answers);
  await act();
  await page.waitForFunction((n) => window.__toastPlaces.length > n, before);
  return page.evaluate((n) => window.__toastPlaces[n], before);
}

// Scrolls `selector` to the foot of the window, where a member who scrolled down to it finds it:
// from 721 px wide a toast would sit there; narrower, the journal's composer is nearly the
// window's height, and with Save at the foot its field lies at the top.
const atWindowFoot = (page, selector) =>
  page.evaluate((s) => document.querySelector(s).scrollIntoView({ block: 'end' }), selector);

const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

// The member's own text counts where the whole field is in the window: a field scrolled mostly
// out of sight above its Save button leaves its edge to whatever lies there.
function assertClear({ toasts, controls, height, seeThrough }, where, answers) {
  assert(toasts.length > 0, `${where}: a toast is on show`);
  assert(!seeThrough, `${where}: the page shows through a toast`);
  const named = new Set(controls.map((c) => c.name));
  for (const [name] of answers) assert(named.has(name), `${where}: ${name} is on show`);
  const fields = new Set(answers.filter(([, , field]) => field).map(([name]) => name));
  for (const control of controls) {
    if (fields.has(control.name) && (control.top < 0 || control.bottom > height)) continue;
    for (const toast of toasts) assert(!overlaps(toast, control), `${where}: a toast ${JSON.stringify(toast)} covers ${control.name} ${JSON.stringify(control)}`);
  }
}

for (const [width, height] of [[1280, 800], [800, 600], [420, 800]]) {
  test(`at ${width}x${height} a failure's toast covers neither the menu trigger nor the control that answers it`, async ({ page, baseUrl }) => {
    await page.setViewportSize({ width, height });
    const firstAnswers = [['Try Again', '.journey-community-state button']];
    await page.addInitScript(recordToastPlaces, firstAnswers);
    await openJourney(page, baseUrl, 'Feed', {
      load_seralune_feed: [away('journey-feed'), { value: communityReplies().load_seralune_feed[0].value }],
      load_seralune_week: [{ value: weekReply(3) }],
      add_seralune_comment: [away('discussion-save')],
      save_seralune_journal_entry: [away('journal-save')],
      send_seralune_message: [away('journey-message-save')],
      mark_seralune_messages_read: [{ value: { readAt: 0 } }],
    });
    await page.waitForFunction(() => window.__toastPlaces.length > 0);
    assertClear(await page.evaluate(() => window.__toastPlaces[0]), `${width}x${height}, a feed that could not be loaded`, firstAnswers);
    const steps = [
      ['a reply that could not be sent', [['Respond', '.feed-reply-button'], ['the reply', '.feed-reply-composer textarea', 'field']], async () => {
        await page.click('.journey-community-state button');
        await page.click('.journey-feed-row >> nth=0');
        await page.fill('.feed-reply-composer textarea', 'A reply while the site is away');
        await page.click('.feed-reply-button');
      }],
      ['a reflection that could not be saved', [['Save Reflection', '.journal-save-button'], ['the reflection', '#journal-composer-body', 'field']], async () => {
        await header(page, 0);
        await page.waitForSelector('.journey-week:not([hidden])');
        await page.fill('#journal-composer-body', 'A reflection while the site is away');
        await atWindowFoot(page, '.journal-save-button');
        await page.click('.journal-save-button');
      }],
      ['a comment that could not be posted', [['Post', '.comment-post-button'], ['the comment', '#discussion-composer-body', 'field']], async () => {
        // The reply's failure had the same words, which show once within 5 s.
        await page.waitForTimeout(5100);
        await page.click('.weekly-support-tabs .tab-btn >> nth=1');
        await page.fill('#discussion-composer-body', 'A comment while the site is away');
        await atWindowFoot(page, '.comment-post-button');
        await page.click('.comment-post-button');
      }],
      ['a message that could not be sent', [['Send', '.message-send'], ['the message', '#message-composer', 'field']], async () => {
        await header(page, 4);
        await page.click('.journey-thread-row:has-text("Grace Hopper")');
        await page.fill('#message-composer', 'A message while the site is away');
        await page.click('.message-send');
      }],
    ];
    for (const [what, answers, act] of steps) {
      assertClear(await toastPlaceAfter(page, answers, act), `${width}x${height}, ${what}`, answers);
    }
  });
}

const openFailure = { error: 'Internal error: the URL opener is not available' };

async function assertOneToast(page, words, where) {
  await page.waitForFunction(() => window.__errorToasts.length > 0);
  await page.waitForTimeout(limit(400));
  const shown = await page.evaluate(() => window.__errorToasts.map((toast) => toast.textContent.trim()));
  assertEqual(JSON.stringify(shown), JSON.stringify([words]), `${where}: one toast in the page's words`);
}

test('a Zoom meeting that cannot be opened gives one toast in the page\'s words (Spanish)', async ({ page, baseUrl }) => {
  const words = table('spanish');
  await openJourney(page, baseUrl, words.orl_journey_menu_today, {
    load_seralune_week: [{ value: weekReply(3, { meetingEmbedUrl: 'https://us02web.zoom.us/j/123' }) }],
    open_seralune_zoom_meeting: [openFailure],
  }, 'spanish');
  await page.waitForSelector('.journey-week:not([hidden])');
  await page.click('.weekly-support-tabs .tab-btn >> nth=2');
  await page.click('.zoom-join-button');
  await assertOneToast(page, words.orl_journey_zoom_open_error, 'Zoom');
  assert(!(await page.isDisabled('.zoom-join-button')), 'Join can be pressed again');
});

test('a recording link that cannot be opened gives one toast in the page\'s words (French)', async ({ page, baseUrl }) => {
  const words = table('french');
  await openJourney(page, baseUrl, words.orl_journey_menu_today, {
    load_seralune_week: [{ value: weekReply(3, { meetingEmbedUrl: 'https://partner-chosen.example/replay' }) }],
    open_seralune_external_link: [openFailure],
  }, 'french');
  await page.waitForSelector('.journey-week:not([hidden])');
  await page.click('.weekly-support-tabs .tab-btn >> nth=2');
  await page.click('.meeting-link-button');
  await assertOneToast(page, words.orl_journey_link_open_error, 'recording');
});

test('a feed link that cannot be opened gives one toast in the page\'s words (English)', async ({ page, baseUrl }) => {
  await openJourney(page, baseUrl, 'Feed', { open_seralune_external_link: [openFailure] });
  await page.click('.journey-feed-row >> nth=0');
  await page.click('.feed-reader-body .feed-link');
  await assertOneToast(page, table('english').orl_journey_link_open_error, 'feed link');
});
