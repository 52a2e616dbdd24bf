// The partner site slow, or answering after it did the work, as a member meets it through the whole
// program: headless Chromium drives the pages two headless hosts serve, straight to the stand-in
// partner site. In English and French, at 1280x800 and 420x800:
//   - a journal entry, a discussion comment, a reply to it, a feed reply and a new post that the
//     site kept but whose answers were lost on the way (a 502 after the write) show as sent
//     without a second press: the page reads the place anew, finds the record (by the id it went
//     out under, or, for the post, by its words) and empties its box, with no failure shown;
//   - a message sent while the site holds its first attempt 35 s (a site that does the work and
//     answers late) fails once the program gave up on it and its retry was refused, in the words
//     of a private message, its text kept; once the site stored it, the messages page opened
//     again shows it as sent and the composer empty, nothing sent twice;
//   - the site holds one copy of each.
// Only the message waits on the site's 35 s: everything else runs beside it.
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
import {
  SIZES,
  copiesOnSite,
  memberPage,
  namesTheMachinery,
  openFromHeader,
  openProgramme,
  overlaps,
  picturesOfEveryPage,
  siteReader,
  toastsOfFailure,
  toastCount,
  wordsOf,
} from './member_faults.mjs';

const [hostArg, standinArg, uiDir] = commandLine('slow_site_walk.mjs', ['PATH/TO/solvenar-app-host', 'PATH/TO/partner-site-standin', 'UI_DIR']);
const words = wordsOf(uiDir);
const HOLD_MS = 35000;
// The program's 30 s on the held attempt, its retry and the page's own time, on a busy machine.
const SLOW_LIMIT = limit(150000);

const { check, fail, finish } = checkList();
const site = await startStandin(standinArg, 'solvenar-slow-e2e-');
const chromium = await launchChromium(uiDir);
const hosts = [];
const read = await siteReader(site);
const stamp = Date.now();
const answered = async (route) => (await site.requests(route)).filter((r) => r.status >= 200 && r.status < 300).length;

// The site wrote what it was sent, and its answer was lost on the way.
const LOST = { status: 502, code: 'orl_bad_gateway', message: 'Bad gateway.', afterRoute: true };
// What a member writes in each place, the route it goes to, and the replies the site gives its
// attempts: the message's first held 35 s, then its retry refused; every other place's answers
// lost, one attempt for the new post (it carries no id, so the program does not send it twice).
const TEXTS = {
  reflection: { route: 'orlendel-journal-save', words: 'orl_journey_journal_error', replies: [LOST, LOST] },
  comment: { route: 'orlendel-discussion-save', words: 'orl_journey_comment_error', replies: [LOST, LOST] },
  reply: { route: 'orlendel-discussion-save', words: 'orl_journey_comment_error', replies: [LOST, LOST] },
  message: {
    route: 'orlendel-journey-message-save',
    words: 'orl_journey_messages_send_error',
    replies: [{ delayMs: HOLD_MS }, { status: 503, code: 'orl_busy', message: 'The site is busy.' }],
  },
  feedReply: { route: 'orlendel-discussion-save', words: 'orl_journey_comment_error', replies: [LOST, LOST] },
  post: { route: 'orlendel-feed-post-save', words: 'orl_journey_feed_admin_post_error', replies: [LOST] },
};
for (const [name, place] of Object.entries(TEXTS)) place.text = `The ${name}, sent while the site was slow ${stamp}`;
const THREAD = '.comment-thread:has-text("What stayed with you")';
// The member's own post that the feed reply answers.
const POST_TO_ANSWER = '.journey-feed-row:has-text("A post to answer")';
const shown = (page, selector, text) =>
  page.waitForFunction(([s, t]) => [...document.querySelectorAll(s)].some((p) => p.textContent.trim() === t), [selector, text], { timeout: SLOW_LIMIT });
const seconds = (since) => ((Date.now() - since) / 1000).toFixed(1);

async function weekOne(page, T) {
  await openProgramme(page, T, 'orl_journey_menu_today');
  await page.waitForSelector('.journey-week:not([hidden])');
  await openFromHeader(page, 'syllabus');
  await page.click('.journey-week-entry[data-week-number="1"]');
  await page.waitForSelector('.journey-week:not([hidden]) #journal-composer-body');
}

// The toasts `page` showed for the failures of `names` (since it had shown `since`): one for each
// text of its own, in the page's words, none over the menu trigger; two failures with the same
// words within a toast's life show one.
async function checkFailureToasts(page, language, since, names) {
  const T = words(language);
  const { texts, places } = await toastsOfFailure(page, since, []);
  const wanted = new Set(names.map((name) => T(TEXTS[name].words)));
  const unexpected = texts.filter((text) => !wanted.has(text) || namesTheMachinery(text));
  const counts = [...wanted].map((text) => texts.filter((t) => t === text).length);
  const most = [...wanted].map((text) => names.filter((name) => T(TEXTS[name].words) === text).length);
  check(`${language}: the failed sends give one toast each in the page's words`, !unexpected.length && counts.every((n, i) => n >= 1 && n <= most[i]),
        JSON.stringify(texts));
  const trigger = (await toastsOfFailure(page, 0, [])).controls.find((c) => c.name === 'the menu trigger');
  const covering = places.filter((place) => overlaps(place, trigger));
  check(`${language}: no toast over the menu trigger`, covering.length === 0, JSON.stringify(covering));
}

const fieldValue = (page, selector) => page.$eval(selector, (field) => field.value);

// The week of week one: a reflection, a comment and a reply to a thread, pressed one after the
// other; the site keeps each and loses its answer, and each shows as saved, its box empty.
async function weekArrives(page) {
  const language = 'english';
  const since = await toastCount(page);
  const started = Date.now();
  await page.click('.journal-save-button');
  await page.click('.weekly-support-tabs .tab-btn >> nth=1');
  await page.fill('#discussion-composer-body', TEXTS.comment.text);
  await page.click('.comment-post-button');
  await page.fill(`${THREAD} .comment-reply-composer textarea`, TEXTS.reply.text);
  await page.click(`${THREAD} .comment-reply-button`);
  await page.locator('.comment-thread', { hasText: TEXTS.comment.text }).first().waitFor({ timeout: SLOW_LIMIT });
  await shown(page, '.comment-reply .comment-body, .comment-reply', TEXTS.reply.text);
  await page.waitForFunction(() => !document.querySelector('#discussion-composer-body').value, null, { timeout: SLOW_LIMIT });
  console.log(`info the week's three lost answers were found on the site after ${seconds(started)} s`);
  check(`${language}: the comment and the reply whose answers were lost show as sent, their boxes empty`,
        (await fieldValue(page, '#discussion-composer-body')) === '' && (await fieldValue(page, `${THREAD} .comment-reply-composer textarea`)) === '');
  await page.click('.weekly-support-tabs .tab-btn >> nth=0');
  await shown(page, '.journal-entry-body', TEXTS.reflection.text);
  check(`${language}: so does the reflection, its box empty`, (await fieldValue(page, '#journal-composer-body')) === '');
  check(`${language}: no failure shown for what reached the site`,
        (await toastCount(page)) === since && (await page.locator('.journey-week .field-message.variant-error').count()) === 0,
        `${(await toastCount(page)) - since} toasts`);
}

// The community: a message to Maren held by the site, then, on the feed, a reply to the member's
// own post and a new post whose answers are lost; the reply and the post show as sent at once,
// the message's failure meets the member on the feed, after the program gave up on its held
// attempt.
async function communityArrivesAndFails(page) {
  const language = 'french';
  const T = words(language);
  const since = await toastCount(page);
  const started = Date.now();
  await page.click('.message-send');
  await openFromHeader(page, 'feed');
  await page.click(POST_TO_ANSWER);
  check(`${language}: the feed reply written before is still there`, (await page.inputValue('.feed-reply-composer textarea')) === TEXTS.feedReply.text);
  await page.click('.feed-reply-button');
  await shown(page, '.feed-reply .feed-reply-body, .feed-reply', TEXTS.feedReply.text);
  check(`${language}: the feed reply whose answers were lost shows as sent, its box empty`, (await page.inputValue('.feed-reply-composer textarea')) === '');
  if (await page.isVisible('.mobile-reader-back')) await page.click('.mobile-reader-back');
  await page.click('.feed-create-post');
  await page.fill('#feed-post-body', TEXTS.post.text);
  await page.click('.feed-post-save');
  await page.waitForSelector('.feed-post-editor', { state: 'detached', timeout: SLOW_LIMIT });
  check(`${language}: the new post whose answer was lost shows as sent without a second press`,
        (await page.textContent('.feed-reader-body'))?.trim() === TEXTS.post.text);
  console.log(`info the feed reply and the new post showed as sent after ${seconds(started)} s`);
  await page.waitForFunction((text) => window.__errorToasts.some((toast) => toast.textContent.includes(text)), T(TEXTS.message.words),
                             { timeout: SLOW_LIMIT });
  const failedAfter = (Date.now() - started) / 1000;
  console.log(`info the held message failed after ${failedAfter.toFixed(1)} s`);
  check(`${language}: the held message fails once the program gave up on its first attempt`, failedAfter >= 28, `${failedAfter} s`);
  await checkFailureToasts(page, language, since, ['message']);
  await page.click('.feed-create-post');
  check(`${language}: the editor holds no unsent post`, (await page.inputValue('#feed-post-body')) === '');
  await page.locator('.feed-post-editor button', { hasText: T('orl_action_cancel') }).click();
}

// Once the site stored the held message, the messages page opened again shows it as sent, and
// Maren's composer no longer holds it.
async function messageArrives(page) {
  const language = 'french';
  const stored = await cameTrueWithin(async () => (await copiesOnSite(read, TEXTS.message.text, 1)) === 1, SLOW_LIMIT, 500);
  check('the site stored the held message', stored);
  await openFromHeader(page, 'messages');
  if (await page.isVisible('.mobile-conversation-back')) await page.click('.mobile-conversation-back');
  await page.click('.journey-thread-row:has-text("Maren Holt")');
  await shown(page, '.message-body', TEXTS.message.text);
  check(`${language}: the message that reached the site shows as sent, Maren's composer empty`, (await page.inputValue('#message-composer')) === '');
}

try {
  // One program and one page per place, as a member has one window: the week and the community.
  const [week, community] = await Promise.all([
    startHostBeside(site, hostArg, 'week'),
    startHostBeside(site, hostArg, 'community'),
  ]);
  hosts.push(week.host, community.host);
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

  // Each route's replies for the first sends, in the order they arrive; every place is pressed
  // again only once every first send failed, so no second press meets a scripted reply.
  const routes = [...new Set(Object.values(TEXTS).map((place) => place.route))];
  for (const route of routes) {
    await site.script(route, Object.values(TEXTS).filter((place) => place.route === route).flatMap((place) => place.replies));
  }
  const heldAnswered = await answered(TEXTS.message.route);
  const messagesBefore = (await site.requests(TEXTS.message.route)).length;
  const postsBefore = (await site.requests(TEXTS.post.route)).length;
  const started = Date.now();
  await Promise.all([weekArrives(weekPage), communityArrivesAndFails(communityPage)]);
  await messageArrives(communityPage);

  // The held attempt answered (the program gave up on it, the site did not); nothing went twice.
  const settled = await cameTrueWithin(async () => (await answered(TEXTS.message.route)) >= heldAnswered + 1, SLOW_LIMIT, 500);
  check('the site answered the held attempt', settled, `${await answered(TEXTS.message.route)} answered`);
  console.log(`info every send was on the site once, ${seconds(started)} s after the first press`);
  for (const [name, place] of Object.entries(TEXTS)) {
    const copies = await copiesOnSite(read, place.text, 1);
    check(`the ${name}: the site holds one copy`, copies === 1, `${copies} copies`);
  }
  const messages = (await site.requests(TEXTS.message.route)).length - messagesBefore;
  check('the message went out as its held attempt and that attempt\'s retry only', messages === 2, `${messages} requests`);
  const posts = (await site.requests(TEXTS.post.route)).length - postsBefore;
  check('the new post reached the site once: its lost answer was not repeated, and it was found', posts === 1, `${posts} requests`);
  for (const [page, started] of [[weekPage, week], [communityPage, community]]) {
    check('a host ends with exit code 0', (await stopHost(page, started.host, started.address)) === 0);
  }
} catch (err) {
  fail(err);
  await picturesOfEveryPage(chromium.browser, 'slow-failure');
} finally {
  await tearDown({ browsers: [chromium], hosts, site });
}
finish();
