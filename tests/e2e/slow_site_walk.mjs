// The partner site slow, as a member meets it through the whole program: headless Chromium drives
// the pages two headless hosts serve, one through a loopback proxy that holds every request of the
// program 35 s (a site far away), the other straight to the stand-in partner site scripted to hold
// its replies 35 s (a site that does the work and answers late). In English, Spanish and French, one
// language per place, at 1280x800, 800x600 and 420x800:
//   - the dashboard, whose three first loads never come back, fails once, after the two attempts
//     of its calls, with one toast in its words and Try Again in the window;
//   - a message, a journal entry, a discussion comment, a reply to it, a feed reply and a new post
//     sent while every reply is held fail with the time-out, keep their text and give one toast
//     each; the site had them all the same, and pressed again each goes out as the same record:
//     the site holds one copy of each, the new post also after leaving the feed and coming back.
// The held sends run side by side, beside the dashboard's wait, so the walk waits about a minute
// and a half for all of them.
// FAULT_WALK_SHOTS=DIR keeps a picture of every open page when the walk fails.
// Usage: node slow_site_walk.mjs PATH/TO/solvenar-app-host PATH/TO/partner-site-standin UI_DIR
import { cameTrueWithin } from '../../ui/e2e/waiting.js';
import {
  checkList,
  commandLine,
  launchChromium,
  limit,
  signedIn,
  startHostBeside,
  startStandin,
  stopHost,
  tearDown,
} from './host_session.mjs';
import { startPartnerProxy } from './partner_proxy.mjs';
import {
  SIZES,
  copiesOnSite,
  failedState,
  memberPage,
  namesTheMachinery,
  openFromHeader,
  openProgramme,
  picturesOfEveryPage,
  siteReader,
  toastCount,
  toastFaults,
  toastsOfFailure,
  wordsOf,
} from './member_faults.mjs';

const [hostArg, standinArg, uiDir] = commandLine('slow_site_walk.mjs', ['PATH/TO/solvenar-app-host', 'PATH/TO/partner-site-standin', 'UI_DIR']);
const words = wordsOf(uiDir);
const HOLD_MS = 35000;
// Two attempts of 30 s each, and the page's own time, on a busy machine.
const SLOW_LIMIT = limit(150000);

const { check, fail, finish } = checkList();
const site = await startStandin(standinArg, 'solvenar-slow-e2e-');
const far = await startPartnerProxy(Number(new URL(site.direct).port));
const chromium = await launchChromium(uiDir);
const hosts = [];
const read = await siteReader(site);
const stamp = Date.now();
const held = (n) => Array.from({ length: n }, () => ({ delayMs: HOLD_MS }));
const answeredCount = async (route) => (await site.requests(route)).filter((r) => r.status >= 200 && r.status < 300).length;

// What a member writes in each place, and the route it goes to.
const TEXTS = {
  reflection: { route: 'orlendel-journal-save', words: 'orl_journey_journal_error' },
  comment: { route: 'orlendel-discussion-save', words: 'orl_journey_comment_error' },
  reply: { route: 'orlendel-discussion-save', words: 'orl_journey_comment_error' },
  message: { route: 'orlendel-journey-message-save', words: 'orl_journey_messages_send_error' },
  feedReply: { route: 'orlendel-discussion-save', words: 'orl_journey_comment_error' },
  // A new post carries no id: the program does not send it a second time once it reached the site.
  post: { route: 'orlendel-feed-post-save', words: 'orl_journey_feed_admin_post_error', attempts: 1 },
};
const attemptsOf = (place) => place.attempts ?? 2;
for (const [name, place] of Object.entries(TEXTS)) place.text = `The ${name}, sent while the site was slow ${stamp}`;
const THREAD = '.comment-thread:has-text("What stayed with you")';
// The member's own post that the feed reply answers.
const POST_TO_ANSWER = '.journey-feed-row:has-text("A post to answer")';
const shown = (page, selector, text) =>
  page.waitForFunction(([s, t]) => [...document.querySelectorAll(s)].some((p) => p.textContent.trim() === t), [selector, text], { timeout: SLOW_LIMIT });

async function weekOne(page, T) {
  await openProgramme(page, T, 'orl_journey_menu_today');
  await page.waitForSelector('.journey-week:not([hidden])');
  await openFromHeader(page, 'syllabus');
  await page.click('.journey-week-entry[data-week-number="1"]');
  await page.waitForSelector('.journey-week:not([hidden]) #journal-composer-body');
}

// The toasts `page` showed for the failures of `names` (since it had shown `since`): one for each
// text of its own, in the page's words; two failures with the same words within a toast's life
// show one.
async function checkFailureToasts(page, language, since, names, controls) {
  const T = words(language);
  const { texts, places } = await toastsOfFailure(page, since, controls);
  const wanted = new Set(names.map((name) => T(TEXTS[name].words)));
  const unexpected = texts.filter((text) => !wanted.has(text) || namesTheMachinery(text));
  const counts = [...wanted].map((text) => texts.filter((t) => t === text).length);
  const most = [...wanted].map((text) => names.filter((name) => T(TEXTS[name].words) === text).length);
  check(`${language}: the held sends give one toast each in the page's words`, !unexpected.length && counts.every((n, i) => n >= 1 && n <= most[i]),
        JSON.stringify(texts));
  const trigger = (await toastsOfFailure(page, 0, [])).controls.find((c) => c.name === 'the menu trigger');
  const covering = places.filter((place) => place && trigger && place.left < trigger.right && trigger.left < place.right && place.top < trigger.bottom && trigger.top < place.bottom);
  check(`${language}: no toast over the menu trigger`, covering.length === 0, JSON.stringify(covering));
}

// The week of week one: a reflection, a comment and a reply to a thread, pressed one after the
// other while the site holds every reply; each fails, keeps its text, and pressed again is sent.
async function weekPlaces(page) {
  const language = 'english';
  const since = await toastCount(page);
  const started = Date.now();
  await page.click('.journal-save-button');
  await page.click('.weekly-support-tabs .tab-btn >> nth=1');
  await page.fill('#discussion-composer-body', TEXTS.comment.text);
  await page.click('.comment-post-button');
  await page.fill(`${THREAD} .comment-reply-composer textarea`, TEXTS.reply.text);
  await page.click(`${THREAD} .comment-reply-button`);
  // All three come back failed: their buttons are enabled again and their texts are still there.
  await page.waitForFunction(() => {
    const thread = [...document.querySelectorAll('.comment-thread')].find((t) => t.textContent.includes('What stayed with you'));
    const buttons = [...document.querySelectorAll('.journal-save-button, .comment-post-button'), thread?.querySelector('.comment-reply-button')];
    return buttons.every((b) => b && !b.disabled) && document.querySelectorAll('.journey-week .bounded-text').length >= 3;
  }, null, { timeout: SLOW_LIMIT });
  console.log(`info the week's held sends failed after ${((Date.now() - started) / 1000).toFixed(1)} s`);
  await checkFailureToasts(page, language, since, ['reflection', 'comment', 'reply'], []);
  check(`${language}: the comment and the reply stay in their fields`, (await page.inputValue('#discussion-composer-body')) === TEXTS.comment.text &&
        (await page.inputValue(`${THREAD} .comment-reply-composer textarea`)) === TEXTS.reply.text);
  await page.click('.comment-post-button');
  await page.locator('.comment-thread', { hasText: TEXTS.comment.text }).first().waitFor({ timeout: SLOW_LIMIT });
  await page.click(`${THREAD} .comment-reply-button`);
  await shown(page, '.comment-reply .comment-body, .comment-reply', TEXTS.reply.text);
  await page.click('.weekly-support-tabs .tab-btn >> nth=0');
  check(`${language}: the reflection stays in its field`, (await page.inputValue('#journal-composer-body')) === TEXTS.reflection.text);
  await page.click('.journal-save-button');
  await shown(page, '.journal-entry-body', TEXTS.reflection.text);
  check(`${language}: pressed again, the reflection, the comment and the reply show as sent`, true);
}

// The community: a message to Maren, then, on the feed, a reply to the member's own post and a new
// post, while the site holds every reply; the message's failure meets the member on the feed.
async function communityPlaces(page) {
  const language = 'french';
  const since = await toastCount(page);
  const started = Date.now();
  await page.click('.message-send');
  await openFromHeader(page, 'feed');
  await page.click(POST_TO_ANSWER);
  check(`${language}: the feed reply written before is still there`, (await page.inputValue('.feed-reply-composer textarea')) === TEXTS.feedReply.text);
  await page.click('.feed-reply-button');
  await page.click('.feed-create-post');
  await page.fill('#feed-post-body', TEXTS.post.text);
  await page.click('.feed-post-save');
  await page.waitForSelector('.feed-post-editor .error-notice', { timeout: SLOW_LIMIT });
  await page.waitForFunction(() => !document.querySelector('.feed-reply-button')?.disabled, null, { timeout: SLOW_LIMIT });
  console.log(`info the community's held sends failed after ${((Date.now() - started) / 1000).toFixed(1)} s`);
  await checkFailureToasts(page, language, since, ['message', 'feedReply', 'post'], []);
  check(`${language}: the post stays in the editor`, (await page.inputValue('#feed-post-body')) === TEXTS.post.text);
  // The post's editor closed and the feed left: the message to Maren pressed again there.
  await page.locator('.feed-post-editor button', { hasText: words(language)('orl_action_cancel') }).click();
  await openFromHeader(page, 'messages');
  if (await page.isVisible('.mobile-conversation-back')) await page.click('.mobile-conversation-back');
  await page.click('.journey-thread-row:has-text("Maren Holt")');
  check(`${language}: the message stays with Maren after leaving the page`, (await page.inputValue('#message-composer')) === TEXTS.message.text);
  await page.click('.message-send');
  await shown(page, '.message-body', TEXTS.message.text);
  // Back on the feed, the post's editor opens with the unsent post, and pressed again the post
  // that reached the site is found there.
  await openFromHeader(page, 'feed');
  await page.click('.feed-create-post');
  check(`${language}: the unsent post is in the editor after leaving the feed`, (await page.inputValue('#feed-post-body')) === TEXTS.post.text);
  await page.click('.feed-post-save');
  await page.waitForSelector('.feed-post-editor', { state: 'detached', timeout: SLOW_LIMIT });
  check(`${language}: pressed again, the post that reached the site shows as sent`,
        (await page.textContent('.feed-reader-body'))?.trim() === TEXTS.post.text);
  if (await page.isVisible('.mobile-reader-back')) await page.click('.mobile-reader-back');
  await page.click(POST_TO_ANSWER);
  check(`${language}: the feed reply stays in its field`, (await page.inputValue('.feed-reply-composer textarea')) === TEXTS.feedReply.text);
  await page.click('.feed-reply-button');
  await shown(page, '.feed-reply .feed-reply-body, .feed-reply', TEXTS.feedReply.text);
  check(`${language}: pressed again, the message, the post and the feed reply show as sent`, true);
}

// The dashboard behind the far proxy: every request held until the program gives up on it.
async function dashboardFarAway(address) {
  const T = words('spanish');
  const page = await memberPage(chromium.browser, 'spanish', SIZES[1]);
  await page.goto(`${address.base}/?ipc=${address.token}`);
    await signedIn(page);
  far.set({ requestDelayMs: HOLD_MS });
  far.dropConnections();
  const since = await toastCount(page);
  const started = Date.now();
  await page.click('.gateway-button[aria-label="Seralune"]');
  const card = '.journey-dashboard-state.is-error';
  await page.waitForSelector(card, { timeout: SLOW_LIMIT });
  const seconds = (Date.now() - started) / 1000;
  console.log(`info the dashboard behind a 35 s hold failed after ${seconds.toFixed(1)} s`);
  check('spanish: the dashboard whose calls never come back fails after their two attempts', seconds >= 55, `${seconds} s`);
  const fault = toastFaults(await toastsOfFailure(page, since, [['Try Again', `${card} button:last-of-type`]]), T('orl_journey_dashboard_error'));
  check('spanish: one toast in the dashboard\'s words, over neither the trigger nor Try Again', !fault, fault);
  const state = await failedState(page, card);
  check('spanish: the dashboard\'s Try Again in the window', state?.retryInView, JSON.stringify(state));
  far.set({ requestDelayMs: 0 });
}

try {
  // One program and one page per place, as a member has one window: the week, the community, and
  // the dashboard far away.
  const [week, community, distant] = await Promise.all([
    startHostBeside(site, hostArg, 'week'),
    startHostBeside(site, hostArg, 'community'),
    startHostBeside(site, hostArg, 'far', { siteAddress: far.url }),
  ]);
  hosts.push(week.host, community.host, distant.host);
  const weekPage = await memberPage(chromium.browser, 'english', SIZES[0]);
  const communityPage = await memberPage(chromium.browser, 'french', SIZES[2]);
  await Promise.all([
    (async () => {
      await weekPage.goto(`${week.address.base}/?ipc=${week.address.token}`);
    await signedIn(weekPage);
      await weekOne(weekPage, words('english'));
      await weekPage.fill('#journal-composer-body', TEXTS.reflection.text);
    })(),
    (async () => {
      const T = words('french');
      await communityPage.goto(`${community.address.base}/?ipc=${community.address.token}`);
    await signedIn(communityPage);
      // A post of the member's own to reply to: the newest in the feed, so its first row.
      await openProgramme(communityPage, T, 'orl_journey_menu_feed');
      await communityPage.click('.feed-create-post');
      await communityPage.fill('#feed-post-body', `A post to answer ${stamp}`);
      await communityPage.click('.feed-post-save');
      await communityPage.waitForSelector('.feed-post-editor', { state: 'detached' });
      await communityPage.fill('.feed-reply-composer textarea', TEXTS.feedReply.text);
      await openFromHeader(communityPage, 'messages');
      if (await communityPage.isVisible('.mobile-conversation-back')) await communityPage.click('.mobile-conversation-back');
      await communityPage.click('.journey-thread-row:has-text("Maren Holt")');
      await communityPage.fill('#message-composer', TEXTS.message.text);
    })(),
  ]);
  check('the week and the community are open and written in', true);

  // Every reply of the routes written to held 35 s, for each attempt of each send.
  const routes = [...new Set(Object.values(TEXTS).map((place) => place.route))];
  const sendsTo = (route) => Object.values(TEXTS).filter((place) => place.route === route).reduce((n, place) => n + attemptsOf(place), 0);
  const before = Object.fromEntries(await Promise.all(routes.map(async (route) => [route, await answeredCount(route)])));
  for (const route of routes) await site.script(route, held(sendsTo(route)));

  await Promise.all([weekPlaces(weekPage), communityPlaces(communityPage), dashboardFarAway(distant.address)]);

  // Every held request answered (the program gave up on them, the site did not), then the copies.
  // The post pressed again was found on the site, not sent again.
  const expected = Object.fromEntries(routes.map((route) => [route, before[route] + sendsTo(route)]));
  const settled = await cameTrueWithin(async () => {
    for (const route of routes) if ((await answeredCount(route)) < expected[route]) return false;
    return true;
  }, SLOW_LIMIT, 500);
  check('the site answered every held request', settled,
        JSON.stringify(Object.fromEntries(await Promise.all(routes.map(async (r) => [r, await answeredCount(r)])))));
  for (const [name, place] of Object.entries(TEXTS)) {
    const copies = await copiesOnSite(read, place.text, 1);
    check(`the ${name}: the site holds one copy`, copies === 1, `${copies} copies`);
  }
  for (const [page, started] of [[weekPage, week], [communityPage, community]]) {
    check('a host ends with exit code 0', (await stopHost(page, started.host, started.address)) === 0);
  }
} catch (err) {
  fail(err);
  await picturesOfEveryPage(chromium.browser, 'slow-failure');
} finally {
  await far.close();
  await tearDown({ browsers: [chromium], hosts, site });
}
finish();
