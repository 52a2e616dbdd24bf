// The partner site away or answering with a page of markup: each failed load or save gives one
// toast in the page's own words (never a timing figure or a request name), the page shows the
// error's opening with the rest behind "Details", and Try Again and the member's input stay in view.
import { test, assert, assertEqual, limit, noticeOf, TRY_AGAIN_HINT } from '../harness.js';
import { openSignedIn, openNavigation, openWithMock, scenario, MEMBER } from '../mockBridge.js';
import { comment, communityFeed, communityReplies, feedItem, members, messages, resources, weekReply } from '../journeyFixture.js';

const SIZES = [[1280, 800], [800, 600], [420, 800]];
const ADMIN = { ...MEMBER, access: { ...MEMBER.access, isAdmin: true } };
const away = (route) => ({
  error:
    `Internal error: Orlendel WordPress request 'wordpress/orlendel-journey-${route}' failed after one automatic retry. ` +
    `First attempt: Internal error: API request failed for 'https://localhost:48581/wp-json/orl/v1/app/journey/${route}': Failed to connect to localhost port 48581 after 0 ms: Could not connect to server ` +
    `Retry: Internal error: API request failed for 'https://localhost:48581/wp-json/orl/v1/app/journey/${route}': Failed to connect to localhost port 48581 after 0 ms: Could not connect to server`,
});
const MARKUP = `<!DOCTYPE html><html><head><title>503 Service Unavailable</title></head><body><h1>Service Unavailable</h1>${'<p>The server is down for maintenance. <b>Please</b> try again later.</p>'.repeat(40)}</body></html>`;
const unavailable = { error: `Internal error: HTTP 503 Service Unavailable: ${MARKUP} Retry: HTTP 503 Service Unavailable: ${MARKUP}` };

async function openJourney(page, baseUrl, entry, overrides, member = MEMBER, echo = 'before') {
  await openSignedIn(page, baseUrl, { ...communityReplies(overrides), authenticate_saved_wordpress_member: [{ value: member }] }, { echo });
  await openNavigation(page);
  await page.click('.shell-navigation-journey-toggle');
  await page.click(`.shell-journey-menu-item:has-text("${entry}")`);
}

// Every error toast shown since the page opened, once a second one had its time to come.
async function errorToasts(page) {
  await page.waitForFunction(() => window.__errorToasts.length > 0);
  await page.waitForTimeout(limit(400));
  return page.evaluate(() => window.__errorToasts.map((toast) => toast.textContent.trim()));
}

const box = (page, selector) => page.$eval(selector, (el) => {
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
});
const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

function assertPlain(toast, where) {
  assert(!/\d+\.\d{3} ms|failed in|\[invoke:|wordpress\/|https?:/.test(toast), `${where}: the toast names a timing or a request: ${toast}`);
}

for (const echo of ['before', 'after']) {
  test(`with the site away the dashboard, the week page and the feed each give one toast in their own words (log lines ${echo} the reply)`, async ({ page, baseUrl }) => {
    const cases = [
      ['Dashboard', '.journey-dashboard-state .error-notice', 'The Seralune dashboard could not be loaded.'],
      ["Today's Lesson", '.journey-week-state.is-error', 'This week could not be opened. No substitute lesson content has been shown.'],
      ['Feed', '.journey-feed-page .error-notice', 'The Seralune feed could not be loaded.'],
    ];
    for (const [entry, shown, words] of cases) {
      await openJourney(page, baseUrl, entry, {
        load_seralune_week: [away('week')],
        load_seralune_feed: [away('feed')],
        load_seralune_messages: [away('messages')],
      }, MEMBER, echo);
      await page.waitForSelector(shown);
      const toasts = await errorToasts(page);
      assertEqual(JSON.stringify(toasts), JSON.stringify([words]), `${entry}: one toast in the page's words`);
      assertPlain(toasts[0], entry);
      await page.goto('about:blank');
    }
  });
}

test('after the toast has gone, the feed, students, messages and resources pages keep a notice in their words, Try Again, the error behind Details', async ({ page, baseUrl }) => {
  const cases = [
    ['Feed', 'load_seralune_feed', 'feed', 'The Seralune feed could not be loaded.', '.journey-feed-row'],
    ['Students', 'load_seralune_members', 'members', 'Students could not be loaded.', '.journey-member-row'],
    ['Messages', 'load_seralune_messages', 'messages', 'Your Seralune messages could not be loaded.', '.journey-thread-row'],
    ['Resources', 'load_seralune_resources', 'resources', 'The journey resources could not be loaded.', '.journey-resource-row'],
  ];
  for (const [entry, command, route, words, loaded] of cases) {
    const answers = { load_seralune_feed: communityFeed(), load_seralune_messages: messages(), load_seralune_members: members(), load_seralune_resources: resources() };
    await openJourney(page, baseUrl, entry, { [command]: [away(route), { value: answers[command] }] });
    const notice = '.journey-community-state .error-notice';
    await page.waitForSelector(notice);
    await page.evaluate(() => document.querySelectorAll('.toast-close').forEach((button) => button.click()));
    const shown = await noticeOf(page, notice);
    assertEqual(JSON.stringify(shown), JSON.stringify({ opening: `${words} ${TRY_AGAIN_HINT}`, retry: true, summary: 'Details', rest: away(route).error }), `${entry}: the notice`);
    const order = await page.$eval(notice, (el) => [...el.querySelectorAll('.bounded-text-opening, .bounded-text-action button, .bounded-text-details')].map((part) => part.className.split(' ')[0]));
    assertEqual(JSON.stringify(order), JSON.stringify(['bounded-text-opening', 'btn', 'bounded-text-details']), `${entry}: words, Try Again, Details`);
    await page.click(`${notice} .error-notice-retry`);
    await page.waitForSelector(loaded);
    await page.goto('about:blank');
  }
});

test('every dialog of the administrator\'s tools opens its failure with its own words, the command\'s text behind Details', async ({ page, baseUrl }) => {
  const refused = (route) => ({ error: `Internal error: Orlendel WordPress request 'wordpress/orlendel-${route}' returned HTTP 403 Forbidden: {"code":"orl_forbidden","message":"Only administrators can do that."}` });
  // The resources page's editor.
  await openJourney(page, baseUrl, 'Resources', { save_seralune_resource: [refused('resource-save')] }, ADMIN);
  await page.click('.resources-add');
  await page.fill('#resource-title', 'Notes');
  await page.fill('#resource-url', 'example.org/notes');
  await page.click('.resource-save');
  await page.waitForSelector('.resource-editor .error-notice');
  assertEqual(JSON.stringify(await noticeOf(page, '.resource-editor .error-notice')),
              JSON.stringify({ opening: `The weekly resource could not be saved. ${TRY_AGAIN_HINT}`, retry: false, summary: 'Details', rest: refused('resource-save').error }), 'the resource editor');
  // The study-group manager.
  await openJourney(page, baseUrl, 'Students', { save_seralune_study_group: [refused('study-group-save')] }, ADMIN);
  await page.click('.study-groups-manage');
  await page.click('.study-group-create');
  await page.waitForSelector('.study-groups-error');
  assertEqual(JSON.stringify(await noticeOf(page, '.study-groups-error')),
              JSON.stringify({ opening: `Study group changes could not be saved. ${TRY_AGAIN_HINT}`, retry: false, summary: 'Details', rest: refused('study-group-save').error }), 'the study-group manager');
  // The week's resource dialog.
  await openJourney(page, baseUrl, "Today's Lesson", { load_seralune_week: [{ value: weekReply(3) }], save_seralune_resource: [refused('resource-save')] }, ADMIN);
  await page.waitForSelector('.journey-week:not([hidden])');
  await page.click('.weekly-support-tabs button[aria-label="Resources"]');
  await page.click('.resource-add-button');
  await page.fill('#resource-title', 'Notes');
  await page.fill('#resource-url', 'example.org/notes');
  await page.click('.resource-save-button');
  await page.waitForSelector('.journey-dialog-error');
  assertEqual((await noticeOf(page, '.journey-dialog-error')).opening, `The weekly resource could not be saved. ${TRY_AGAIN_HINT}`, 'the week\'s resource dialog');
});

test('a long failure opens with the page\'s words, then Try Again in view at every size, the whole error behind Details as text', async ({ page, baseUrl }) => {
  for (const [width, height] of SIZES) {
    await page.setViewportSize({ width, height });
    await openJourney(page, baseUrl, 'Feed', { load_seralune_feed: [unavailable] });
    const notice = '.journey-feed-page .error-notice';
    await page.waitForSelector(notice);
    const shown = await noticeOf(page, notice);
    assertEqual(shown.opening, `The Seralune feed could not be loaded. ${TRY_AGAIN_HINT}`, `${width}x${height}: the page's words first`);
    assert(shown.retry, `${width}x${height}: Try Again between the words and Details`);
    assertEqual(await page.isVisible(`${notice} .bounded-text-rest`), false, `${width}x${height}: the rest waits behind Details`);
    assertEqual(shown.summary, 'Details', 'the disclosure');
    assertEqual(shown.rest, unavailable.error, 'the error kept whole');
    const retry = await box(page, '.journey-community-state button');
    assert(retry.bottom <= height, `${width}x${height}: Try Again ${JSON.stringify(retry)} is below the window`);
    for (const toast of await page.$$('.toast')) {
      const t = await toast.boundingBox();
      assert(!overlaps({ left: t.x, top: t.y, right: t.x + t.width, bottom: t.y + t.height }, retry), `${width}x${height}: a toast covers Try Again`);
    }
    await page.click(`${notice} summary`);
    const rest = await page.textContent(`${notice} .bounded-text-rest`);
    assert(rest.includes('<b>Please</b>') && rest.includes('Retry: HTTP 503'), 'the rest, markup as text');
    assertEqual(await page.locator(`${notice} b, ${notice} h1, ${notice} p`).count(), 0, 'no markup rendered');
    const after = await box(page, '.journey-community-state button');
    assert(after.bottom <= height, `${width}x${height}: Try Again ${JSON.stringify(after)} left the window with Details open`);
    await page.goto('about:blank');
  }
});

test('a discussion reply that could not be sent opens with the page\'s words, the error behind Details, as text', async ({ page, baseUrl }) => {
  await openJourney(page, baseUrl, "Today's Lesson", {
    load_seralune_week: [{ value: weekReply(3, { comments: [comment('c1')] }) }],
    add_seralune_comment: [unavailable],
  });
  await page.waitForSelector('.journey-week:not([hidden])');
  await page.click('.weekly-support-tabs button[aria-label="Discuss"]');
  await page.fill('.comment-reply-composer textarea', 'A reply while the site is down');
  await page.click('.comment-reply-button');
  const message = '.comment-reply-composer .field-message.variant-error';
  await page.waitForSelector(message);
  const shown = await noticeOf(page, message);
  assertEqual(JSON.stringify([shown.opening, shown.retry, shown.rest]), JSON.stringify([`Your post could not be saved to Orlendel. ${TRY_AGAIN_HINT}`, false, unavailable.error]), 'the words, the error behind them');
  assertEqual(await page.isVisible(`${message} .bounded-text-rest`), false, 'the rest waits behind Details');
  assertEqual(await page.locator(`${message} b, ${message} h1, ${message} p`).count(), 0, 'no markup rendered');
  assertEqual(await page.inputValue('.comment-reply-composer textarea'), 'A reply while the site is down', 'the reply stays');
});

test('a failed administrator save gives one toast in the dialog\'s words, and the dialog opens with them, the command\'s text behind Details', async ({ page, baseUrl }) => {
  const refused = {
    error: "Internal error: Orlendel WordPress request 'wordpress/orlendel-meeting-video-save' returned HTTP 400 Bad Request: {\"code\":\"rest_invalid_param\",\"message\":\"Invalid parameter(s): videoUrl\",\"data\":{\"status\":400,\"params\":{\"videoUrl\":\"videoUrl is not a link.\"}}}",
  };
  await openJourney(page, baseUrl, "Today's Lesson", { load_seralune_week: [{ value: weekReply(3) }], save_seralune_meeting_video: [refused] }, ADMIN);
  await page.waitForSelector('.journey-week:not([hidden])');
  await page.click('.weekly-support-tabs button[aria-label="Meeting Video"]');
  await page.click('.meeting-admin-button');
  await page.fill('#meeting-title', 'Replay');
  await page.fill('#meeting-url', 'not a link');
  await page.click('.meeting-save-button');
  await page.waitForSelector('.journey-dialog-error');
  const toasts = await errorToasts(page);
  assertEqual(toasts.length, 1, `one toast: ${JSON.stringify(toasts)}`);
  assertPlain(toasts[0], 'meeting dialog');
  assert(!toasts[0].includes('videoUrl'), `the dialog's words: ${toasts[0]}`);
  const shown = await noticeOf(page, '.journey-dialog-error');
  assertEqual(shown.opening, `The weekly meeting or recording could not be saved. ${TRY_AGAIN_HINT}`, 'the dialog\'s words, not the request\'s');
  assertEqual(shown.rest, refused.error, 'the command\'s text behind Details');
  assertEqual(await page.inputValue('#meeting-url'), 'not a link', 'the input stays');
});

const refusedBy = (code) => ({
  error: `Internal error: API endpoint 'wordpress/orlendel-journey-feed' returned HTTP 401 Unauthorized: {"code":"${code}","message":"The password you entered is incorrect.","data":{"status":401}}`,
});

for (const code of ['incorrect_password', 'invalid_username', 'invalid_email']) {
  test(`a 401 "${code}" in a session leads to the sign-in page with the saved sign-in text, the credentials kept`, async ({ page, baseUrl }) => {
    await openJourney(page, baseUrl, 'Feed', { load_seralune_feed: [refusedBy(code)] });
    const note = await page.waitForSelector('.member-login-note');
    assertEqual((await note.textContent()).trim(), 'Your saved sign-in no longer worked. Please sign in again.', 'the note');
    assertEqual(await page.locator('.shell-frame').count(), 0, 'the shell frame closed');
    assertEqual(await page.inputValue('#member-login-login'), 'ada@example.org', 'the saved login');
    const toasts = await errorToasts(page);
    assertEqual(toasts.length, 1, `one toast: ${JSON.stringify(toasts)}`);
    assertPlain(toasts[0], code);
    assertEqual(await page.evaluate(() => window.__mockCalls.filter((c) => c.cmd === 'clear_wordpress_member_credentials').length), 0, 'saved credentials kept');
  });
}

test('a 401 "incorrect_password" in a session begun on the sign-in form shows the saved login in the login field', async ({ page, baseUrl }) => {
  await openWithMock(page, baseUrl, scenario({
    ...communityReplies({ load_seralune_feed: [refusedBy('incorrect_password')] }),
    authenticate_saved_wordpress_member: [{ value: null }],
    authenticate_wordpress_member: [{ value: MEMBER.access }],
    save_wordpress_member_credentials: [{ value: null }],
    load_saved_wordpress_member_login: [{ value: 'ada@example.org' }],
  }));
  await page.waitForSelector('.member-login-form .member-login-actions button[type="submit"]:not([disabled])');
  await page.fill('#member-login-login', 'ada@example.org');
  await page.fill('#member-login-password', 'the-password');
  await page.click('.member-login-actions button[type="submit"]');
  await page.waitForSelector('.shell-frame .home-page');
  await openNavigation(page);
  await page.click('.shell-navigation-journey-toggle');
  await page.click('.shell-journey-menu-item:has-text("Feed")');
  const note = await page.waitForSelector('.member-login-note');
  assertEqual((await note.textContent()).trim(), 'Your saved sign-in no longer worked. Please sign in again.', 'the note');
  assertEqual(await page.inputValue('#member-login-login'), 'ada@example.org', 'the saved login');
  assertEqual(await page.inputValue('#member-login-password'), '', 'no password shown');
});

test('a 401 without a credentials code stays the page\'s error with its Try Again', async ({ page, baseUrl }) => {
  await openJourney(page, baseUrl, 'Feed', { load_seralune_feed: [refusedBy('rest_forbidden')] });
  await page.waitForSelector('.journey-feed-page .error-notice');
  assert(await page.isVisible('.journey-community-state button'), 'Try Again');
  assertEqual(await page.locator('.member-login-note').count(), 0, 'still signed in');
});

const TIMED_OUT = { error: "Internal error: Orlendel WordPress request 'wordpress/orlendel-journey-message-save' timed out after 60000 ms" };
const sentIds = (page, cmd) => page.evaluate((name) => window.__mockCalls.filter((c) => c.cmd === name).map((c) => c.args.clientId), cmd);

test('a message sent again after a timed-out send goes out under the first attempt\'s id; the next message has its own', async ({ page, baseUrl }) => {
  const delivered = { id: 'm9', cohortId: 'cohort-2026', senderId: 7, senderName: 'Ada', recipientId: 11, recipientName: 'Grace Hopper', recipientType: 'direct', studyGroupId: '', studyGroupName: '', body: 'Lesson 12 was lovely', createdAt: 1767270000, readAt: 0 };
  await openJourney(page, baseUrl, 'Messages', {
    mark_seralune_messages_read: [{ value: { readAt: 5 } }],
    send_seralune_message: [TIMED_OUT, { value: delivered }, { value: { ...delivered, id: 'm10', body: 'And 13' } }],
  });
  await page.click('.journey-thread-row:has-text("Grace Hopper")');
  await page.fill('#message-composer', 'Lesson 12 was lovely');
  await page.click('.message-send');
  await page.waitForSelector('#message-composer-message');
  assertEqual(await page.inputValue('#message-composer'), 'Lesson 12 was lovely', 'the text stays');
  await page.click('.message-send');
  await page.waitForFunction(() => document.querySelector('#message-composer').value === '');
  await page.fill('#message-composer', 'And 13');
  await page.click('.message-send');
  await page.waitForFunction(() => window.__mockCalls.filter((c) => c.cmd === 'send_seralune_message' && c.answered).length === 3);
  const [first, again, next] = await sentIds(page, 'send_seralune_message');
  assert(/^[0-9a-f-]{36}$/.test(first), `an id ${first}`);
  assertEqual(again, first, 'the second press resends the same message');
  assert(next !== first, 'a new message, a new id');
});

// Presses a save button, waits for its failure, presses it again; the ids the two calls carried.
async function pressTwice(page, button, cmd) {
  for (const answered of [1, 2]) {
    await page.click(button);
    await page.waitForFunction(([name, n]) => window.__mockCalls.filter((c) => c.cmd === name && c.answered).length === n, [cmd, answered]);
  }
  return sentIds(page, cmd);
}

test('a journal reflection and a discussion comment saved again after a failure keep their first ids', async ({ page, baseUrl }) => {
  const saved = { id: 'j9', cohortId: 'cohort-2026', weekNumber: 3, lessonNumber: 12, body: 'Still here', emotion: 'calm', audioDataUrl: '', isPublic: false, authorId: 7, authorName: 'Ada', createdAt: 1767270000, updatedAt: 1767270000 };
  const posted = { id: 'c9', parentId: '', cohortId: 'cohort-2026', weekNumber: 3, authorId: 7, authorName: 'Ada', body: 'Hello all', createdAt: 1767270000, replies: [] };
  await openJourney(page, baseUrl, "Today's Lesson", {
    load_seralune_week: [{ value: weekReply(3) }],
    save_seralune_journal_entry: [away('journal'), { value: saved }],
    add_seralune_comment: [away('discussions'), { value: posted }],
  });
  await page.waitForSelector('.journey-week:not([hidden])');
  await page.fill('#journal-composer-body', 'Still here');
  const journal = await pressTwice(page, '.journal-save-button', 'save_seralune_journal_entry');
  assert(/^[0-9a-f-]{36}$/.test(journal[0]) && journal[1] === journal[0], `journal ids ${JSON.stringify(journal)}`);

  await page.click('.weekly-support-tabs button[aria-label="Discuss"]');
  await page.fill('#discussion-composer-body', 'Hello all');
  const comments = await pressTwice(page, '.comment-post-button', 'add_seralune_comment');
  assert(/^[0-9a-f-]{36}$/.test(comments[0]) && comments[1] === comments[0] && comments[0] !== journal[0], `comment ids ${JSON.stringify(comments)}`);
});

test('after the saved sign-in could not reach the site, the login field shows the saved login and a button tries it again', async ({ page, baseUrl }) => {
  const unreachable = { error: "Security error: Orlendel member login failed: Internal error: API request failed for 'https://localhost:48581/wp-json/orl/v1/member/login': Connection refused" };
  await openWithMock(page, baseUrl, scenario({
    authenticate_saved_wordpress_member: [unreachable, { value: MEMBER }],
    load_saved_wordpress_member_login: [{ value: 'ada@example.org' }],
  }));
  const note = await page.waitForSelector('.member-login-note');
  assert((await note.textContent()).includes('could not verify your sign-in right now'), `note ${await note.textContent()}`);
  await page.waitForSelector('.member-login-retry-saved');
  assertEqual(await page.inputValue('#member-login-login'), 'ada@example.org', 'the saved login');
  assertEqual(await page.inputValue('#member-login-password'), '', 'the password stays unshown');
  assertEqual((await page.textContent('.member-login-retry-saved')).trim(), 'Try the saved sign-in again', 'the button');
  await page.click('.member-login-retry-saved');
  await page.waitForSelector('.shell-frame .home-page');
  assertEqual(await page.evaluate(() => window.__mockCalls.filter((c) => c.cmd === 'authenticate_saved_wordpress_member').length), 2, 'tried twice');
});

test('a saved sign-in refused for its password offers no retry of it', async ({ page, baseUrl }) => {
  await openWithMock(page, baseUrl, scenario({ authenticate_saved_wordpress_member: [refusedBy('incorrect_password')] }));
  await page.waitForSelector('.member-login-note');
  assertEqual(await page.locator('.member-login-retry-saved').count(), 0, 'no retry');
});

test('a post whose save timed out but reached the site is found in the feed read again, and shows as sent without a second press', async ({ page, baseUrl }) => {
  const delivered = feedItem('admin-post-300', 'share', { authorId: 7, authorName: 'Ada', canEdit: true, title: 'Hello', tag: '', body: 'New body', createdAt: 1767255000 });
  const feed = communityFeed();
  await openJourney(page, baseUrl, 'Feed', {
    load_seralune_feed: [{ value: feed }, { value: { ...feed, items: [delivered, ...feed.items] } }],
    save_seralune_feed_post: [{ error: "Internal error: Orlendel WordPress request 'wordpress/orlendel-feed-post-save' timed out after 60000 ms" }],
  });
  await page.waitForSelector('.feed-create-post');
  await page.click('.feed-create-post');
  await page.fill('#feed-post-title', 'Hello');
  await page.fill('#feed-post-body', 'New body');
  await page.click('.feed-post-save');
  await page.waitForSelector('.feed-post-editor', { state: 'detached' });
  const sent = await page.evaluate(() => window.__mockCalls.filter((c) => c.cmd === 'save_seralune_feed_post').length);
  assertEqual(sent, 1, 'the post went out once');
  assertEqual((await page.textContent('.feed-reader-head h2')).trim(), 'Hello', 'the post shows as sent');
  assertEqual(await page.evaluate(() => window.__errorToasts.length), 0, 'no failure shown');
  await page.click('.feed-create-post');
  assertEqual(await page.inputValue('#feed-post-body'), '', 'the editor holds no unsent post');
});
