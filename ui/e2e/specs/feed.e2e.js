import fs from 'node:fs';
import { test, assert, assertEqual, atRest, TRY_AGAIN_HINT } from '../harness.js';
import { openSignedIn, openNavigation, MEMBER } from '../mockBridge.js';
import { COHORT_ID, communityFeed, communityReplies, feedItem, reply, studyGroups } from '../journeyFixture.js';

const calls = (page, cmd) => page.evaluate((name) => window.__mockCalls.filter((c) => c.cmd === name).map((c) => c.args), cmd);
const rows = (page) => page.locator('.journey-feed-row');
const table = (lang) => JSON.parse(fs.readFileSync(new URL(`../../src/lib/i18n/${lang}.product.json`, import.meta.url))).strings;

export async function openJourneyPage(page, baseUrl, entry, overrides = {}, member = MEMBER) {
  await openSignedIn(page, baseUrl, { ...communityReplies(overrides), authenticate_saved_wordpress_member: [{ value: member }] });
  await openNavigation(page);
  await page.click('.shell-navigation-journey-toggle');
  await page.click(`.shell-journey-menu-item:has-text("${entry}")`);
}

async function openFeed(page, baseUrl, overrides = {}, lang = 'english') {
  await openJourneyPage(page, baseUrl, table(lang).orl_journey_menu_feed, overrides);
  await page.waitForSelector('.feed-list .journey-feed-row');
}

test('the feed lists every kind, reads a post as text with its links, lessons and mentions', async ({ page, baseUrl }) => {
  await openFeed(page, baseUrl, { open_seralune_external_link: [{ value: null }] });
  assertEqual(await rows(page).count(), 4, 'rows');
  const [request] = await calls(page, 'load_seralune_feed');
  assertEqual(JSON.stringify(request), JSON.stringify({ cohortId: COHORT_ID, currentWeekNumber: null, limit: 13, recentUploadLimit: null, sessionToken: 'token-1' }), 'feed request');
  assertEqual(await page.textContent('.feed-filter-tabs .tab-btn.active .tab-detail'), '4', 'all count');
  await page.click('.feed-open-first');
  await page.waitForSelector('.feed-reader-body');
  assertEqual(await page.textContent('.feed-reader-head h2'), 'Welcome to week three', 'title');
  assertEqual(await page.textContent('.feed-tag-chip'), 'Gratitude', 'tag');
  const links = await page.$$eval('.feed-reader-body a', (list) => list.map((a) => [a.className, a.getAttribute('href'), a.textContent]));
  assertEqual(
    JSON.stringify(links),
    JSON.stringify([
      ['feed-link', 'https://www.example.org/notes', 'www.example.org/notes'],
      ['feed-lesson-link', '#lesson-12', '#Lesson12'],
      ['feed-lesson-link', '#lesson-400', '#lesson 400'],
    ]),
    'anchors',
  );
  assertEqual(await page.locator('.feed-reader-body b, .feed-reader-body script').count(), 0, 'member markup stays text');
  assert((await page.textContent('.feed-reader-body')).includes('javascript:alert(1) <b>bold</b>'), 'shown as typed');
  assertEqual(await page.textContent('.feed-mention'), '@Marie', 'mention');
  await page.click('.feed-link');
  await page.waitForFunction(() => window.__mockCalls.some((c) => c.cmd === 'open_seralune_external_link'));
  assertEqual((await calls(page, 'open_seralune_external_link'))[0].url, 'https://www.example.org/notes', 'opened in the browser');
  await page.click('.feed-lesson-link >> nth=1');
  assertEqual(await page.locator('.journey-feed-page').count(), 1, 'lesson 400 does nothing');
  await page.click('.feed-lesson-link >> nth=0');
  await page.waitForSelector('.journey-week:not([hidden])');
  assertEqual(await page.locator('.journey-lesson-mark').first().innerText(), 'Lesson 12', 'lesson 12 opens');
});

test('replies show two at a time; a new reply is sent to the post and shows at once', async ({ page, baseUrl }) => {
  await openFeed(page, baseUrl, {
    add_seralune_comment: [{ heldUntil: 'reply', value: reply('r6', { authorId: 7, authorName: 'Ada', body: 'My answer' }) }],
  });
  await page.click('.feed-open-first');
  const shown = () => page.locator('.feed-reply').count();
  assertEqual(await shown(), 2, 'two');
  await page.click('.feed-more-replies');
  assertEqual(await shown(), 4, 'four');
  await page.click('.feed-more-replies');
  assertEqual(await shown(), 5, 'five');
  assertEqual(await page.locator('.feed-more-replies').count(), 0, 'no more button');
  assert(await page.isDisabled('.feed-reply-button'), 'blank reply cannot be sent');
  await page.fill('#feed-reply-admin-post-101', '  My answer  ');
  await page.click('.feed-reply-button');
  assert(await page.isDisabled('#feed-reply-admin-post-101'), 'composer disabled while posting');
  await page.evaluate(() => window.__mockRelease('reply'));
  await page.waitForFunction(() => document.querySelectorAll('.feed-reply').length === 6);
  const { clientId, ...request } = (await calls(page, 'add_seralune_comment'))[0];
  assert(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(clientId), `the reply's id ${clientId}`);
  assertEqual(
    JSON.stringify(request),
    JSON.stringify({ cohortId: COHORT_ID, weekNumber: 3, body: 'My answer', parentId: 'admin-post-101', sessionToken: 'token-1' }),
    'reply request',
  );
  assertEqual(await page.inputValue('#feed-reply-admin-post-101'), '', 'composer emptied');
});

test('a reply is reported for review; blocking its author removes their replies everywhere', async ({ page, baseUrl }) => {
  await openFeed(page, baseUrl, { set_seralune_member_blocked: [{ value: { id: 14, isBlocked: true } }] });
  page.on('dialog', (dialog) => dialog.accept());
  await page.click('.feed-open-first');
  await page.click('.feed-reply[data-reply-id="r2"] .feed-reply-actions');
  const entries = await page.$$eval('.element-action-menu__button', (list) => list.map((el) => el.textContent.trim()));
  assertEqual(JSON.stringify(entries), JSON.stringify(['Report', 'Mute Member', 'Block Member']), 'reply menu of another member');
  await page.click('.element-action-menu__button:has-text("Report")');
  await page.waitForFunction(() => window.__mockCalls.some((c) => c.cmd === 'report_seralune_content'));
  const [sent] = await calls(page, 'report_seralune_content');
  assertEqual(
    JSON.stringify(sent),
    JSON.stringify({ targetKind: 'discussion_reply', targetId: 'r2', cohortId: COHORT_ID, weekNumber: 3, reason: 'review', context: 'Reply number 2', sessionToken: 'token-1' }),
    'report',
  );
  await page.click('.feed-reply[data-reply-id="r2"] .feed-reply-actions');
  await page.click('.element-action-menu__button:has-text("Block Member")');
  await page.waitForSelector('.feed-reply[data-reply-id="r2"]', { state: 'detached' });
  assertEqual(JSON.stringify((await calls(page, 'set_seralune_member_blocked'))[0]), JSON.stringify({ cohortId: COHORT_ID, memberId: 14, blocked: true, sessionToken: 'token-1' }), 'block');
  assertEqual(await page.textContent('.feed-replies-head .badge'), '4 replies', 'count');
});

test('a member edits their own reply and deletes it; a failed try keeps the dialog with its text', async ({ page, baseUrl }) => {
  const feed = communityFeed();
  const mine = reply('r1', { authorId: 7, authorName: 'Ada', body: 'Mine' });
  feed.items[0].replies[0] = mine;
  await openFeed(page, baseUrl, {
    load_seralune_feed: [{ value: feed }],
    update_seralune_comment: [{ error: 'Internal error: offline' }, { value: { ...mine, body: 'Mine, edited' } }],
    delete_seralune_comment: [{ error: 'Internal error: gone' }, { value: null }],
  });
  await page.click('.feed-open-first');
  const openMenu = async (entry) => {
    await page.click('.feed-reply[data-reply-id="r1"] .feed-reply-actions');
    await page.click(`.element-action-menu__button:has-text("${entry}")`);
  };
  const dialogError = () => page.textContent('.modal .error-notice .bounded-text-opening');
  const dialogDetail = () => page.textContent('.modal .error-notice .bounded-text-rest');
  await openMenu('Edit');
  assertEqual(await page.inputValue('#feed-reply-edit'), 'Mine', 'editor filled');
  await page.fill('#feed-reply-edit', '   ');
  await page.click('.feed-reply-edit-save');
  assertEqual(await dialogError(), 'Write something before posting.', 'blank refused');
  assertEqual((await calls(page, 'update_seralune_comment')).length, 0, 'nothing sent');
  await page.fill('#feed-reply-edit', 'Mine, edited');
  await page.click('.feed-reply-edit-save');
  await page.waitForFunction(() => document.querySelector('.modal .error-notice .bounded-text-rest')?.textContent.includes('offline'));
  assertEqual(await dialogError(), `The discussion post could not be updated. ${TRY_AGAIN_HINT}`, 'the failure in the dialog\'s words');
  assertEqual(await dialogDetail(), 'Internal error: offline', 'the failure as the back end said it, behind Details');
  await page.click('.feed-reply-edit-save');
  await page.waitForSelector('#feed-reply-edit', { state: 'detached' });
  assertEqual(await page.textContent('.feed-reply[data-reply-id="r1"] .feed-reply-body'), 'Mine, edited', 'merged');
  assertEqual(JSON.stringify((await calls(page, 'update_seralune_comment'))[1]), JSON.stringify({ commentId: 'r1', body: 'Mine, edited', sessionToken: 'token-1' }), 'update');
  await openMenu('Edit');
  assertEqual(await page.locator('.modal .error-notice').count(), 0, 'a new opening starts without the old error');
  await page.click('.modal-footer button:has-text("Cancel")');
  await openMenu('Delete');
  await page.click('.feed-reply-delete-confirm');
  await page.waitForFunction(() => document.querySelector('.modal .error-notice .bounded-text-opening')?.textContent.length > 0);
  assertEqual(await dialogError(), `The discussion reply could not be deleted. ${TRY_AGAIN_HINT}`, 'the fixed text in the dialog');
  assertEqual(await dialogDetail(), 'Internal error: gone', 'the cause behind Details');
  await page.waitForFunction(() => window.__errorToasts.some((t) => t.textContent.includes('The discussion reply could not be deleted.')));
  await page.click('.feed-reply-delete-confirm');
  await page.waitForSelector('.feed-reply[data-reply-id="r1"]', { state: 'detached' });
  assertEqual(await page.locator('.modal').count(), 0, 'dialog closed');
  assertEqual(await page.textContent('.feed-replies-head .badge'), '4 replies', 'count');
});

test('a discussion row opens the week page; the journal filter shows journals only and clears the selection', async ({ page, baseUrl }) => {
  await openFeed(page, baseUrl);
  await page.click('.feed-open-first');
  await page.click('.feed-filter-tabs .tab-btn[aria-label^="Journals"]');
  assertEqual(await rows(page).count(), 1, 'journals only');
  assertEqual(await page.locator('.feed-reader-placeholder').count(), 1, 'selection cleared');
  assertEqual(await page.locator('.feed-list-card.is-compact').count(), 1, 'compact list');
  await rows(page).first().click();
  assertEqual(await page.locator('.feed-voice-note').count(), 1, 'voice note');
  assertEqual(await page.locator('.feed-replies').count(), 0, 'journals take no replies');
  await page.click('.feed-filter-tabs .tab-btn[aria-label^="All"]');
  await page.click('.journey-feed-row:has-text("Week 3 discussion")');
  await page.waitForSelector('.journey-week:not([hidden])');
  assertEqual(await page.getAttribute('.weekly-support-tabs .tab-btn.active', 'aria-label'), 'Discuss', 'discussion tab');
});

test('More posts refetches the list whole, twelve more each time', async ({ page, baseUrl }) => {
  await openFeed(page, baseUrl, { load_seralune_feed: [{ value: communityFeed(13) }, { value: communityFeed(25) }] });
  assertEqual(await page.textContent('.feed-list-card .badge'), '12 posts', 'twelve');
  await page.click('.feed-more-posts');
  await page.waitForFunction(() => document.querySelector('.feed-list-card .badge')?.textContent === '24 posts');
  assertEqual((await calls(page, 'load_seralune_feed'))[1].limit, 25, 'asks for 25');
});

test('a member writes a tagged post, edits and deletes their own', async ({ page, baseUrl }) => {
  const saved = feedItem('admin-post-300', 'share', { authorId: 7, authorName: 'Ada', canEdit: true, title: 'Hello', tag: 'support', body: 'New body', createdAt: 1767255000 });
  await openFeed(page, baseUrl, {
    save_seralune_feed_post: [{ value: saved }],
    update_seralune_feed_post: [{ value: { ...saved, title: 'Hello again', replies: [] } }],
    delete_seralune_feed_post: [{ value: null }],
  });
  await page.click('.feed-create-post');
  assertEqual(await page.locator('.feed-prompt-chip').count(), 6, 'six chips');
  await page.click('.feed-post-save');
  assertEqual(await page.textContent('.feed-post-editor .error-notice span'), 'Add a message before posting.', 'body required');
  await page.click('.feed-prompt-chip--support');
  await page.fill('#feed-post-title', 'Hello');
  await page.fill('#feed-post-body', 'New body');
  await page.click('.feed-post-save');
  await page.waitForSelector('.feed-post-editor', { state: 'detached' });
  assertEqual(JSON.stringify((await calls(page, 'save_seralune_feed_post'))[0]), JSON.stringify({ cohortId: COHORT_ID, tag: 'support', title: 'Hello', body: 'New body', sessionToken: 'token-1' }), 'save');
  assertEqual(await page.textContent('.feed-reader-head h2'), 'Hello', 'selected');
  assertEqual(await rows(page).nth(2).locator('.feed-row-title').textContent(), 'Hello', 'sorted into place by date');
  await page.click('.feed-item-actions');
  await page.click('.element-action-menu__button:has-text("Edit")');
  assertEqual(await page.inputValue('#feed-post-title'), 'Hello', 'editor filled');
  await page.fill('#feed-post-title', 'Hello again');
  await page.click('.feed-post-save');
  await page.waitForFunction(() => document.querySelector('.feed-reader-head h2')?.textContent === 'Hello again');
  assertEqual((await calls(page, 'update_seralune_feed_post'))[0].feedPostId, 'admin-post-300', 'update');
  await page.click('.feed-item-actions');
  await page.click('.element-action-menu__button:has-text("Delete")');
  await page.click('.feed-post-delete-confirm');
  await page.waitForFunction(() => ![...document.querySelectorAll('.journey-feed-row .feed-row-title')].some((title) => title.textContent === 'Hello again'));
  assertEqual(await page.locator('.feed-reader-placeholder').count(), 1, 'selection cleared');
});

test('member and administrator alike get one New post button, in the controls and the empty card, opening the same editor', async ({ page, baseUrl }) => {
  const saved = feedItem('admin-post-301', 'share', { authorId: 7, authorName: 'Ada', canEdit: true, body: 'Hello all', createdAt: 1767270000 });
  for (const [role, groups] of [['member', studyGroups()], ['administrator', studyGroups({ currentUserId: 11, isAdmin: true })]]) {
    for (const items of [communityFeed(), { items: [], recentUploads: [] }]) {
      await openJourneyPage(page, baseUrl, 'Feed', { load_seralune_study_groups: [{ value: groups }], load_seralune_feed: [{ value: items }], save_seralune_feed_post: [{ value: saved }] });
      const where = items.items.length ? '.feed-controls' : '.feed-empty';
      const button = page.locator(`${where} button:has-text("New post")`);
      await button.first().waitFor();
      assertEqual(await page.locator('button:has-text("team post")').count(), 0, `${role}: no team wording`);
      await button.first().click();
      assertEqual(await page.textContent('.feed-post-editor #modal-title'), 'Share with the Seralune', `${role}: editor title`);
      await page.fill('#feed-post-body', 'Hello all');
      await page.click('.feed-post-save');
      await page.waitForSelector('.feed-post-editor', { state: 'detached' });
      assertEqual(JSON.stringify((await calls(page, 'save_seralune_feed_post'))[0]), JSON.stringify({ cohortId: COHORT_ID, tag: '', title: '', body: 'Hello all', sessionToken: 'token-1' }), `${role}: the same request`);
      await page.goto('about:blank');
    }
  }
}, { long: true });

test('an error toast while the post editor is open leaves its close button, Cancel and Post uncovered; Cancel takes the press', async ({ page, baseUrl }) => {
  const failure = "Internal error: Orlendel WordPress request 'wordpress/orlendel-feed-post-save' failed: HTTP 503 Service Unavailable: {\"code\":\"orl_unavailable\",\"message\":\"The site is busy, please try again in a minute.\"}";
  await page.clock.install();
  for (const [width, height] of [[1280, 800], [800, 600]]) {
    await page.setViewportSize({ width, height });
    await openFeed(page, baseUrl);
    await page.click('.feed-create-post');
    await page.waitForSelector('.feed-post-editor .modal-footer');
    // The page's timers stand still from here, so the toast stays for the press however slow the
    // machine is (an error toast goes after five seconds).
    await page.clock.pauseAt(Date.now() + 1000);
    await page.evaluate((message) => window.__mockEmit('system_log', { level: 'error', message }), failure);
    await page.waitForSelector('.toast.kind-error');
    // The toast slides in from 16 px to the right and the dialog rises into place; measured while
    // either still moves (a loaded machine delays the frames), the toast reaches over the close
    // button. The boxes are read in the frame in which neither is animating.
    const seen = await (await page.waitForFunction(() => {
      const toastEl = document.querySelector('.toast.kind-error');
      const dialog = document.querySelector('.feed-post-editor');
      if ([toastEl, dialog].some((el) => el.getAnimations({ subtree: true }).length)) return null;
      const box = (el) => { const r = el.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; };
      const actions = [...document.querySelectorAll('.feed-post-editor .modal-footer .btn, .feed-post-editor .modal-close')];
      return { toast: box(toastEl), actions: actions.map((el) => [el.textContent.trim() || el.getAttribute('aria-label'), box(el)]) };
    }, null, { polling: 'raf', timeout: 10000 })).jsonValue();
    assertEqual(seen.actions.length, 3, 'close, Cancel and Post');
    for (const [name, b] of seen.actions) {
      const t = seen.toast;
      assert(!(t.left < b.right && b.left < t.right && t.top < b.bottom && b.top < t.bottom), `${width}x${height}: the toast ${JSON.stringify(t)} covers ${name} ${JSON.stringify(b)}`);
    }
    await page.click('.feed-post-editor .modal-footer .btn:has-text("Cancel")');
    await page.waitForSelector('.feed-post-editor', { state: 'detached' });
    assertEqual(await page.locator('.toast.kind-error').count(), 1, 'the toast was still showing');
    await page.clock.resume();
    await page.goto('about:blank');
  }
});

test('a discussion asked for by the dashboard opens in the reader under the discussions filter', async ({ page, baseUrl }) => {
  await openSignedIn(page, baseUrl, { ...communityReplies(), authenticate_saved_wordpress_member: [{ value: MEMBER }] });
  await page.click('.gateway-button[aria-label="Seralune"]');
  await page.click('.feed-preview-entry:has-text("discussion")');
  await page.waitForSelector('.feed-reader-head');
  assertEqual(await page.getAttribute('.feed-filter-tabs .tab-btn.active', 'aria-label'), 'Discussions 1', 'filter: its name holds its count');
  assertEqual(await page.textContent('.feed-reader-head h2'), 'Week 3 discussion', 'reader');
  assertEqual(await page.textContent('.feed-position'), '1 of 1', 'position');
  assertEqual((await calls(page, 'load_seralune_study_groups')).length, 1, 'member from the groups');
  void studyGroups;
});

// Each row's boxes at the current window size: the text column and the meta line beside or under it.
const feedRowBoxes = (page) =>
  page.$$eval('.feed-list .journey-feed-row', (rows) =>
    rows.map((row) => {
      const box = (el) => { const r = el.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width }; };
      return { row: box(row), text: box(row.querySelector('.feed-row-text')), meta: box(row.querySelector('.feed-row-meta')), overflow: row.scrollHeight - row.clientHeight };
    }),
  );

test('a feed row keeps a readable text column from 1280 down to 420 pixels in every language, rows apart', async ({ page, baseUrl }) => {
  for (const lang of ['english', 'spanish', 'french']) {
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.addInitScript((id) => localStorage.setItem('solvenar_app.language', id), lang);
    await openFeed(page, baseUrl, {}, lang);
    for (const width of [1280, 1000, 900, 800, 640, 420]) {
      await page.setViewportSize({ width, height: 800 });
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      const boxes = await feedRowBoxes(page);
      assertEqual(boxes.length, 4, `${lang} ${width}: rows`);
      boxes.forEach(({ row, text, meta, overflow }, index) => {
        const at = `${lang} ${width} row ${index}`;
        assert(text.width >= row.width * 0.4, `${at}: text column ${Math.round(text.width)} of ${Math.round(row.width)} px`);
        assert(overflow <= 1, `${at}: content ${overflow} px taller than the row`);
        const apart = meta.left >= text.right - 1 || meta.top >= text.bottom - 1;
        assert(apart, `${at}: the meta line covers the text`);
        assert(meta.right <= row.right + 1 && meta.bottom <= row.bottom + 1, `${at}: the meta line leaves the row`);
        if (index > 0) assert(row.top >= boxes[index - 1].row.bottom - 1, `${at}: overlaps the row above`);
      });
    }
  }
}, { long: true });

// Whether the page scrolls as `pageScrolls` says while the list always scrolls, at least 160 pixels
// high, and, scrolled to its end, the page leaves the list card's foot above the menu trigger.
export async function expectListScrolling(page, at, { list, card, pageScrolls }) {
  const scrolling = await atRest(page, (css) => [...document.querySelectorAll(`.shell-content-area, ${css} .uel-viewport`)]
    .map((e) => ({ name: e.className.split(' ')[0], overflow: e.scrollHeight - e.clientHeight, height: e.clientHeight })), list);
  assertEqual(JSON.stringify(scrolling.map((s) => [s.name, s.overflow > 1])),
              JSON.stringify([['shell-content-area', pageScrolls], ['uel-viewport', true]]), `${at}: ${JSON.stringify(scrolling)}`);
  assert(scrolling[1].height >= 160, `${at}: the list is ${scrolling[1].height} px high`);
  const clear = await atRest(page, (css) => {
    const area = document.querySelector('.shell-content-area');
    area.scrollTop = area.scrollHeight;
    const box = document.querySelector(css).getBoundingClientRect();
    return document.querySelector('.shell-menu-trigger').getBoundingClientRect().top - box.bottom;
  }, card);
  assert(clear >= 0, `${at}: the list card ends ${-clear} px under the menu trigger`);
  // Where the page does not scroll, the list's card reaches down to the menu trigger's row.
  if (!pageScrolls) assert(clear <= 16, `${at}: the list card ends ${clear} px above the menu trigger, the window's foot left empty`);
}

// Where the window holds the header, the controls and the list's least height, only the list scrolls;
// in a lower window the page scrolls as a whole and the list keeps its least height; below 641 pixels
// the list and the reader take turns and the page scrolls. The header never gives up its height.
test('the feed keeps its header whole at every size and scrolls in its list alone where the window holds it', async ({ page, baseUrl }) => {
  await page.setViewportSize({ width: 1280, height: 820 });
  await openFeed(page, baseUrl, { load_seralune_feed: [{ value: communityFeed(40) }] });
  for (const [width, height, pageScrolls] of [[1280, 820, false], [1280, 800, false], [800, 600, true], [1280, 600, true], [420, 800, true]]) {
    await page.setViewportSize({ width, height });
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const at = `${width}x${height}`;
    const shown = await page.evaluate(() => {
      const area = document.querySelector('.shell-content-area');
      area.scrollTop = 0;
      const header = document.querySelector('.journey-page-header');
      const within = (inner, outer) => inner.top >= outer.top - 0.5 && inner.bottom <= outer.bottom + 0.5 && inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5;
      const [box, view] = [header.getBoundingClientRect(), area.getBoundingClientRect()];
      const parts = [...header.querySelectorAll('h1, .btn')].map((part) => ({ name: part.textContent.trim() || part.className, rect: part.getBoundingClientRect() }));
      return {
        cut: header.scrollHeight - header.clientHeight,
        hidden: parts.filter(({ rect }) => !within(rect, box) || !within(rect, view) || rect.height < 1).map(({ name }) => name),
        parts: parts.length,
      };
    });
    // The artwork, scaled a hundredth beyond the header, may add a pixel of its own.
    assert(shown.cut <= 2, `${at}: the header's content is cut by ${shown.cut} px`);
    assertEqual(JSON.stringify(shown.hidden), '[]', `${at}: hidden in the header`);
    assert(shown.parts >= 8, `${at}: the heading, Back and the six programme buttons (${shown.parts})`);
    await expectListScrolling(page, at, { list: '.feed-list', card: '.feed-list-card', pageScrolls });
  }
});
