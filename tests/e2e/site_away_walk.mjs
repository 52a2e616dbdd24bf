// The partner site away and refusing, as a member meets it through the whole program: headless
// Chromium drives the page the headless host serves, and the host reaches the stand-in partner site
// through a loopback proxy that can refuse every connection (the site is away); the stand-in is
// scripted for the refusals (a 503 with a page of markup, a 401). In English, Spanish and French,
// one language per page, at 1280x800, 800x600 and 420x800:
//   - with the site away the dashboard, the week, feed, students, messages and resources pages each
//     give one toast in the page's words (no timing, no request name) that lies over neither the menu
//     trigger nor Try Again, and keep a notice that opens with the page's own sentence and that
//     trying again may help, then Try Again (in the window at every size), then the error's whole
//     text behind "Details";
//   - a reflection, a discussion comment, two conversations' messages, a feed reply and a new post
//     that could not be sent open their notices with the page's words (a study group's message
//     named as such), stay in their fields when the member leaves the page and comes back, and go
//     out once, as one copy, when the site is back;
//   - a 503 answered with a page of markup shows it as text behind "Details";
//   - a 401 without a credentials code stays the page's error; a 401 "incorrect_password" leads to the
//     sign-in page with "Your saved sign-in no longer worked." and the saved credentials kept;
//   - a start with the site away shows the saved login and "Try the saved sign-in again", which
//     opens the shell once the site is back.
// FAULT_WALK_SHOTS=DIR keeps a screenshot of each failed page at each size, of each text that could
// not be sent, and of every open page when the walk fails.
// Usage: node site_away_walk.mjs PATH/TO/solvenar-app-host PATH/TO/partner-site-standin UI_DIR
import path from 'node:path';
import {
  DEMO_LOGIN,
  checkList,
  commandLine,
  landing,
  launchChromium,
  limit,
  signedIn,
  startHostBeside,
  startStandin,
  stopHost,
  tearDown,
} from './host_session.mjs';
import {
  LANGUAGES,
  SIZES,
  composerNotice,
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

const [hostArg, standinArg, uiDir] = commandLine('site_away_walk.mjs', ['PATH/TO/solvenar-app-host', 'PATH/TO/partner-site-standin', 'UI_DIR']);
const shots = process.env.FAULT_WALK_SHOTS;
const words = wordsOf(uiDir);

const STATE = {
  dashboard: '.journey-dashboard-state.is-error',
  week: '.journey-week-state.is-error',
  community: '.journey-community-state.is-error',
};
// Each page that loads from the site: its programme menu entry, its failed state and its words.
const PAGES = [
  ['dashboard', 'orl_journey_menu_dashboard', STATE.dashboard, 'orl_journey_dashboard_error'],
  ['week', 'orl_journey_menu_today', STATE.week, 'orl_journey_week_error'],
  ['feed', 'orl_journey_menu_feed', STATE.community, 'orl_journey_feed_error'],
  ['students', 'orl_journey_menu_members', STATE.community, 'orl_journey_members_error'],
  ['messages', 'orl_journey_menu_messages', STATE.community, 'orl_journey_messages_error'],
  ['resources', 'orl_journey_menu_resources', STATE.community, 'orl_journey_resources_error'],
];
const MARKUP = `<!DOCTYPE html><html><head><title>503 Service Unavailable</title></head><body><h1>Service Unavailable</h1>${'<p>The server is down for maintenance. <b>Please</b> try again later.</p>'.repeat(30)}</body></html>`;

const { check, fail, finish } = checkList();
const site = await startStandin(standinArg, 'solvenar-away-e2e-', [], { proxy: {} });
const chromium = await launchChromium(uiDir);
const hosts = [];
const read = await siteReader(site);
const stamp = Date.now();

// A new feed post, saved; the reader shows it.
async function writePost(page, text) {
  await page.click('.feed-create-post');
  await page.fill('#feed-post-body', text);
  await page.click('.feed-post-save');
  await page.waitForFunction((body) => document.querySelector('.feed-reader-body')?.textContent === body, text);
}

async function shot(page, name) {
  if (shots) await page.screenshot({ path: path.join(shots, `away-${name}.png`) });
}

// One failure's toasts, checked; `controls` answer it.
async function checkToast(page, what, since, controls, text) {
  const fault = toastFaults(await toastsOfFailure(page, since, controls), text);
  check(`${what}: one toast in the page's words, over neither the menu trigger nor what answers it`, !fault, fault);
}

// The failed state at every size, from the one it failed at: the page's words (`opening`), the
// error behind "Details", no markup, Try Again in the window.
async function checkFailedState(page, name, card, first, opening) {
  for (const [width, height] of [...SIZES.slice(first), ...SIZES.slice(0, first)]) {
    await page.setViewportSize({ width, height });
    await page.waitForTimeout(limit(300));
    const state = await failedState(page, card);
    check(`${name} at ${width}x${height}: the page's words, Try Again in the window, the error behind Details`,
          state && state.opening === opening && state.rest.length > 0 && !namesTheMachinery(state.opening) && state.markup === 0 && state.retryInView,
          JSON.stringify(state));
    await shot(page, `${name}-${width}x${height}`);
  }
}

// The page's words for a failure, and that trying again may help, in `T`'s language.
const noticeOpening = (T, key) => `${T(key)} ${T('orl_error_try_again_hint')}`;

try {
  // One program per language, each with its own product folder and one page, as a member has one
  // window; each signs the member in and saves the sign-in.
  const members = {};
  await Promise.all(LANGUAGES.map(async (language, i) => {
    const started = await startHostBeside(site, hostArg, language);
    hosts.push(started.host);
    const page = await memberPage(chromium.browser, language, SIZES[i]);
    await page.goto(`${started.address.base}/?ipc=${started.address.token}`);
    await signedIn(page);
    members[language] = { ...started, page };
  }));
  const pages = Object.fromEntries(LANGUAGES.map((language) => [language, members[language].page]));
  check('the member is signed in in three languages', true);

  // --- the site away: every page that loads from it -------------------------------------------
  await site.proxy.refuse();
  await Promise.all(LANGUAGES.map(async (language, l) => {
    const page = pages[language];
    const T = words(language);
    for (const [i, [name, entry, card, text]] of PAGES.entries()) {
      if (i % LANGUAGES.length !== l) continue;
      const size = i % SIZES.length;
      await page.setViewportSize({ width: SIZES[size][0], height: SIZES[size][1] });
      const since = await toastCount(page);
      await openProgramme(page, T, entry);
      await page.waitForSelector(card, { timeout: limit(60000) });
      await checkToast(page, `${language}, the ${name} page with the site away`, since, [['Try Again', `${card} button:last-of-type`]], T(text));
      await checkFailedState(page, `${language}, the ${name} page with the site away`, card, size, noticeOpening(T, text));
    }
  }));
  await site.proxy.restore();

  // --- unsent texts: kept while the site is away, sent once when it is back ---------------------
  const texts = {
    reflection: `A reflection kept while the site was away ${stamp}`,
    comment: `A comment kept while the site was away ${stamp}`,
    toMaren: `For Maren, kept while the site was away ${stamp}`,
    toGroup: `For the group, kept while the site was away ${stamp}`,
    reply: `A reply kept while the site was away ${stamp}`,
    post: `A post kept while the site was away ${stamp}`,
  };
  const en = pages.english;
  const fr = pages.french;
  const es = pages.spanish;
  await Promise.all([en, fr, es].map((page, i) => page.setViewportSize({ width: SIZES[i][0], height: SIZES[i][1] })));
  // The week of week one in English, the messages in French, the feed in Spanish.
  await openProgramme(en, words('english'), 'orl_journey_menu_today');
  await openFromHeader(en, 'syllabus');
  await en.click('.journey-week-entry[data-week-number="1"]');
  await en.waitForSelector('.journey-week:not([hidden]) #journal-composer-body');
  await en.fill('#journal-composer-body', texts.reflection);
  await en.click('.weekly-support-tabs button[aria-label="Discuss"]');
  await en.fill('#discussion-composer-body', texts.comment);
  const conversation = async (page, name) => {
    if (await page.isVisible('.mobile-conversation-back')) await page.click('.mobile-conversation-back');
    await page.click(`.journey-thread-row:has-text("${name}")`);
    await page.waitForFunction((who) => document.querySelector('.conversation-head h2')?.textContent === who, name);
  };
  await openProgramme(fr, words('french'), 'orl_journey_menu_messages');
  await conversation(fr, 'Maren Holt');
  await fr.fill('#message-composer', texts.toMaren);
  await conversation(fr, 'Morning Readers');
  await fr.fill('#message-composer', texts.toGroup);
  // A post of the member's own to reply to: the newest in the feed, so the first row.
  await openProgramme(es, words('spanish'), 'orl_journey_menu_feed');
  await writePost(es, `A post to answer ${stamp}`);
  await es.fill('.feed-reply-composer textarea', texts.reply);

  await site.proxy.refuse();
  const failedSend = async (page, language, what, button, key, field, value) => {
    const since = await toastCount(page);
    await page.click(button);
    await checkToast(page, `${language}, ${what} with the site away`, since, [['its button', button]], words(language)(key));
    check(`${language}, ${what}: the text stays`, (await page.inputValue(field)) === value);
    const notice = await composerNotice(page, field);
    check(`${language}, ${what}: the notice opens with the page's words, the error behind Details`,
          notice?.opening === noticeOpening(words(language), key) && notice.rest.length > 0, JSON.stringify(notice));
    await shot(page, `${language}-${what.replaceAll(' ', '-')}`);
  };
  await Promise.all([
    (async () => {
      await failedSend(en, 'english', 'a discussion comment', '.comment-post-button', 'orl_journey_comment_error', '#discussion-composer-body', texts.comment);
      await en.click('.weekly-support-tabs button[aria-label="Journal"]');
      await failedSend(en, 'english', 'a reflection', '.journal-save-button', 'orl_journey_journal_error', '#journal-composer-body', texts.reflection);
      await openFromHeader(en, 'feed');
    })(),
    (async () => {
      await failedSend(fr, 'french', 'a message to the group', '.message-send', 'orl_journey_messages_group_send_error', '#message-composer', texts.toGroup);
      await openFromHeader(fr, 'students');
    })(),
    (async () => {
      await failedSend(es, 'spanish', 'a feed reply', '.feed-reply-button', 'orl_journey_comment_error', '.feed-reply-composer textarea', texts.reply);
      await es.click('.feed-create-post');
      await es.fill('#feed-post-body', texts.post);
      const since = await toastCount(es);
      await es.click('.feed-post-save');
      await checkToast(es, 'spanish, a new post with the site away', since, [['Save', '.feed-post-save']], words('spanish')('orl_journey_feed_admin_post_error'));
      await es.locator('.feed-post-editor button', { hasText: words('spanish')('orl_action_cancel') }).click();
      await es.waitForSelector('.feed-post-editor', { state: 'detached' });
      await openFromHeader(es, 'resources');
    })(),
  ]);
  await site.proxy.restore();

  await Promise.all([
    (async () => {
      await openFromHeader(en, 'syllabus');
      await en.click('.journey-week-entry[data-week-number="1"]');
      await en.waitForSelector('.journey-week:not([hidden]) #journal-composer-body');
      check('english: the reflection is there after leaving the week and coming back', (await en.inputValue('#journal-composer-body')) === texts.reflection);
      await en.click('.journal-save-button');
      await en.waitForFunction((text) => [...document.querySelectorAll('.journal-entry-body')].some((p) => p.textContent === text), texts.reflection);
      await en.click('.weekly-support-tabs button[aria-label="Discuss"]');
      check('english: so is the discussion comment', (await en.inputValue('#discussion-composer-body')) === texts.comment);
      await en.click('.comment-post-button');
      await en.locator('.comment-thread', { hasText: texts.comment }).waitFor();
    })(),
    (async () => {
      await openFromHeader(fr, 'messages');
      await conversation(fr, 'Maren Holt');
      check('french: the message to Maren is there after leaving the messages and coming back', (await fr.inputValue('#message-composer')) === texts.toMaren);
      await conversation(fr, 'Morning Readers');
      check('french: so is the one to the group', (await fr.inputValue('#message-composer')) === texts.toGroup);
      await fr.click('.message-send');
      await fr.waitForFunction((text) => [...document.querySelectorAll('.message-body')].some((p) => p.textContent === text), texts.toGroup);
    })(),
    (async () => {
      await openFromHeader(es, 'feed');
      await es.click('.journey-feed-row:has-text("A post to answer")');
      check('spanish: the feed reply is there after leaving the feed and coming back', (await es.inputValue('.feed-reply-composer textarea')) === texts.reply);
      await es.click('.feed-reply-button');
      await es.locator('.feed-reply', { hasText: texts.reply }).waitFor();
      await es.click('.feed-create-post');
      check('spanish: so is the new post', (await es.inputValue('#feed-post-body')) === texts.post);
      await es.click('.feed-post-save');
      await es.waitForSelector('.feed-post-editor', { state: 'detached' });
    })(),
  ]);
  for (const what of ['reflection', 'comment', 'toGroup', 'reply', 'post']) {
    const copies = await copiesOnSite(read, texts[what], 1);
    check(`the ${what} sent once the site was back is on the site once`, copies === 1, `${copies} copies`);
  }
  check('the message to Maren was never sent', (await copiesOnSite(read, texts.toMaren, 1)) === 0);

  // --- a 503 with a page of markup: text, behind Details ---------------------------------------
  await site.script('orlendel-journey-feed', [{ status: 503, html: MARKUP }, { status: 503, html: MARKUP }]);
  {
    const since = await toastCount(fr);
    await openFromHeader(fr, 'feed');
    await fr.waitForSelector(STATE.community, { timeout: limit(60000) });
    await checkToast(fr, 'french, the feed answered 503 with markup', since, [['Try Again', `${STATE.community} button:last-of-type`]], words('french')('orl_journey_feed_error'));
    const state = await failedState(fr, STATE.community);
    check('french: the 503 page shows its opening, the rest behind "Détails", closed', state.summary === words('french')('orl_error_details') &&
          !state.restShown && state.markup === 0, JSON.stringify(state));
    await fr.click(`${STATE.community} summary`);
    const opened = await failedState(fr, STATE.community);
    check('french: the markup shows as text behind Détails', opened.restShown && opened.rest.includes('<b>Please</b>') && opened.markup === 0,
          opened.rest.slice(0, 200));
    await checkFailedState(fr, 'french, the 503 feed with Détails open', STATE.community, 2, noticeOpening(words('french'), 'orl_journey_feed_error'));
    await fr.click(`${STATE.community} button:last-of-type`);
    await fr.waitForSelector('.feed-list .journey-feed-row');
    check('french: Try Again loads the feed once the site answers', true);
  }

  // --- 401s in a session ----------------------------------------------------------------------
  await site.script('orlendel-journey-resources', [{ status: 401, code: 'rest_forbidden', message: 'Sorry, you are not allowed to do that.' }]);
  await openFromHeader(es, 'resources');
  await es.waitForSelector(STATE.community);
  check('spanish: a 401 without a credentials code stays the page\'s error with Try Again',
        (await es.locator('.member-login-note').count()) === 0 && (await es.isVisible(`${STATE.community} button:last-of-type`)));

  await site.script('orlendel-journey-week', [{ status: 401, code: 'incorrect_password', message: 'The password you entered for the username demo is incorrect.' }]);
  {
    const T = words('english');
    const since = await toastCount(en);
    await openFromHeader(en, 'today');
    const note = await en.waitForSelector('.member-login-note', { timeout: limit(60000) });
    check('english: a 401 "incorrect_password" leads to the sign-in page with its text',
          (await note.textContent()).trim() === T('orl_member_login_saved_failed') && (await en.locator('.shell-frame').count()) === 0,
          await note.textContent());
    check('english: the login field shows the saved login', (await en.inputValue('#member-login-login')) === DEMO_LOGIN);
    await checkToast(en, 'english, the 401 in a session', since, [['Sign In', '.member-login-actions button[type="submit"]']], T('orl_journey_week_error'));
    await shot(en, 'signed-out-1280x800');
  }
  check('the English host ends with exit code 0', (await stopHost(en, members.english.host, members.english.address)) === 0);

  // --- a start with the site away, and the saved sign-in tried again --------------------------
  await site.proxy.refuse();
  const { host, address } = await startHostBeside(site, hostArg, 'english');
  hosts.push(host);
  {
    const T = words('french');
    const page = await memberPage(chromium.browser, 'french', SIZES[2]);
    await page.goto(`${address.base}/?ipc=${address.token}`);
    check('french: with the site away a start lands on the sign-in page', (await landing(page)) === 'sign-in');
    const retry = await page.waitForSelector('.member-login-retry-saved');
    const note = (await page.textContent('.member-login-note')) ?? '';
    check('french: the note says the site could not verify the sign-in; the saved login is kept after the 401',
          note.trim() === T('orl_member_login_service_unavailable') && (await page.inputValue('#member-login-login')) === DEMO_LOGIN,
          note);
    check('french: the button is "Try the saved sign-in again" in French', (await retry.textContent()).trim() === T('orl_member_login_retry_saved'));
    await shot(page, 'saved-sign-in-away-420x800');
    await site.proxy.restore();
    await retry.click();
    await page.waitForSelector('.shell-frame .home-page', { timeout: limit(60000) });
    check('french: once the site is back the saved sign-in opens the shell', true);
    check('the English host started again ends with exit code 0', (await stopHost(page, host, address)) === 0);
  }
} catch (err) {
  fail(err);
  await picturesOfEveryPage(chromium.browser, 'away-failure');
} finally {
  await tearDown({ browsers: [chromium], hosts, site });
}
finish();
