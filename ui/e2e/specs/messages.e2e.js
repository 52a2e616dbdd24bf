import { test, assert, assertEqual, atRest, limit } from '../harness.js';
import { openSignedIn, MEMBER } from '../mockBridge.js';
import { COHORT_ID, communityReplies, messages, studyGroups } from '../journeyFixture.js';
import { openJourneyPage } from './feed.e2e.js';

const calls = (page, cmd) => page.evaluate((name) => window.__mockCalls.filter((c) => c.cmd === name).map((c) => c.args), cmd);
const threadNames = (page) => page.$$eval('.journey-thread-row', (list) => list.map((el) => el.querySelector('strong').textContent));

function inbox(extra = []) {
  const base = messages();
  return { ...base, messages: [...base.messages, ...extra] };
}
const fromZoe = { id: 'm4', cohortId: COHORT_ID, senderId: 14, senderName: 'Zoë Quinn', recipientId: 7, recipientName: 'Ada', recipientType: 'direct', studyGroupId: '', studyGroupName: '', body: 'Are you coming Thursday?', createdAt: 1767268800, readAt: 0 };

async function openMessages(page, baseUrl, overrides = {}) {
  await openJourneyPage(page, baseUrl, 'Messages', { load_seralune_messages: [{ value: inbox([fromZoe]) }], ...overrides });
  await page.waitForSelector('.journey-thread-row');
}

test('conversations: my group first, unread before read, a muted member never counts; opening one marks it read', async ({ page, baseUrl }) => {
  await openMessages(page, baseUrl, { mark_seralune_messages_read: [{ value: { currentUserId: 7, partnerId: 11, marked: 1, readAt: 1767270000 } }] });
  assertEqual(JSON.stringify(await threadNames(page)), JSON.stringify(['Circle One', 'Grace Hopper', 'Zoë Quinn', 'Alan Turing', 'Linus', 'Marie Curie']), 'order');
  assertEqual(await page.textContent('.messages-total-unread'), '1', 'total unread without the muted member');
  assertEqual(await page.locator('.journey-thread-row--unread').count(), 1, 'one unread row');
  assertEqual(await page.textContent('.conversation-head h2'), 'Circle One', 'first thread open');
  assertEqual(await page.locator('.message-row').count(), 1, 'group message');
  assertEqual((await calls(page, 'mark_seralune_messages_read')).length, 0, 'opening the page marks nothing');
  await page.click('.journey-thread-row:has-text("Grace Hopper")');
  await page.waitForFunction(() => !document.querySelector('.journey-thread-row--unread'));
  assertEqual(JSON.stringify((await calls(page, 'mark_seralune_messages_read'))[0]), JSON.stringify({ cohortId: COHORT_ID, partnerId: 11, sessionToken: 'token-1' }), 'mark read');
  assertEqual(await page.locator('.message-row').count(), 2, 'two messages');
  assertEqual(await page.locator('.message-row.mine').count(), 1, 'mine');
  assertEqual(await page.textContent('.message-row.mine strong'), 'You', 'own label');
  assertEqual(await page.evaluate(() => document.querySelector('.message-row').closest('.uel-row-frame').style.height), '94px', 'row height by body length');
  await page.click('.journey-thread-row:has-text("Zoë Quinn")');
  await page.waitForFunction(() => window.__mockCalls.filter((c) => c.cmd === 'mark_seralune_messages_read').length === 2);
  assertEqual((await calls(page, 'mark_seralune_messages_read'))[1].partnerId, 14, 'a muted member stays unread until opened');
});

test('sending: Ctrl+Enter sends the trimmed text to the member, or to the group; blanks cannot be sent', async ({ page, baseUrl }) => {
  const sent = { id: 'm9', cohortId: COHORT_ID, senderId: 7, senderName: 'Ada', recipientId: 11, recipientName: 'Grace Hopper', recipientType: 'direct', studyGroupId: '', studyGroupName: '', body: 'Lesson 12 was lovely', createdAt: 1767270000, readAt: 0 };
  const group = { ...sent, id: 'm10', recipientId: 0, recipientType: 'group', studyGroupId: 'g1', studyGroupName: 'Circle One', body: 'See you all' };
  await openMessages(page, baseUrl, {
    mark_seralune_messages_read: [{ value: { readAt: 0 } }],
    send_seralune_message: [{ delayMs: 200, value: sent }, { value: group }],
  });
  await page.click('.journey-thread-row:has-text("Grace Hopper")');
  await page.fill('#message-composer', '   ');
  assert(await page.isDisabled('.message-send'), 'blank');
  await page.fill('#message-composer', '  Lesson 12 was lovely  ');
  assertEqual(await page.textContent('.message-counter'), '24 / 10,000', 'counter with grouping');
  await page.press('#message-composer', 'Control+Enter');
  await page.waitForFunction(() => document.querySelectorAll('.message-row').length === 3);
  assertEqual(await page.inputValue('#message-composer'), '', 'emptied, no line break');
  const { clientId, ...direct } = (await calls(page, 'send_seralune_message'))[0];
  assert(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(clientId), `the message's id ${clientId}`);
  assertEqual(JSON.stringify(direct), JSON.stringify({ cohortId: COHORT_ID, recipientId: 11, studyGroupId: '', body: 'Lesson 12 was lovely', sessionToken: 'token-1' }), 'direct');
  await page.click('.messages-filter-tabs .tab-btn[aria-label^="My group"]');
  assertEqual(JSON.stringify(await threadNames(page)), JSON.stringify(['Circle One']), 'my group only');
  await page.fill('#message-composer', 'See you all');
  await page.click('.message-send');
  await page.waitForFunction(() => document.querySelectorAll('.message-row').length === 2);
  const args = (await calls(page, 'send_seralune_message'))[1];
  assertEqual(`${args.recipientId}|${args.studyGroupId}`, '0|g1', 'group');
  assert(args.clientId !== clientId, 'each message its own id');
});

test('the composer keeps 10,000 characters, emoji counted once, and its counter counts them so', async ({ page, baseUrl }) => {
  await openMessages(page, baseUrl, { mark_seralune_messages_read: [{ value: { readAt: 0 } }] });
  await page.click('.journey-thread-row:has-text("Grace Hopper")');
  await page.fill('#message-composer', 'é😀'.repeat(4000));
  assertEqual(Array.from(await page.inputValue('#message-composer')).length, 8000, 'all of a text under the limit');
  assertEqual(await page.textContent('.message-counter'), '8,000 / 10,000', 'counter');
  await page.fill('#message-composer', 'é😀'.repeat(6000));
  assert((await page.inputValue('#message-composer')) === 'é😀'.repeat(5000), 'cut at 10,000 characters');
  assertEqual(await page.textContent('.message-counter'), '10,000 / 10,000', 'counter at the limit');
  await page.press('#message-composer', 'Home');
  await page.keyboard.type('x');
  assert((await page.inputValue('#message-composer')) === 'é😀'.repeat(5000), 'no more at the limit, and nothing lost');
});

test('without a group of my own the filter tabs show "All" alone', async ({ page, baseUrl }) => {
  const others = studyGroups().groups.filter((group) => group.id !== 'g1');
  await openMessages(page, baseUrl, { load_seralune_study_groups: [{ value: studyGroups({ myGroupId: '', groups: others }) }] });
  assertEqual(JSON.stringify(await page.$$eval('.messages-filter-tabs .tab-btn', (list) => list.map((el) => el.getAttribute('aria-label')))), JSON.stringify(['All']), 'one tab');
  assert(!(await threadNames(page)).includes('Circle One'), 'no group thread of mine');
});

test('a message menu reports, and blocking its sender puts the blocked note in place of the composer', async ({ page, baseUrl }) => {
  await openMessages(page, baseUrl, {
    mark_seralune_messages_read: [{ value: { readAt: 5 } }],
    set_seralune_member_blocked: [{ value: { id: 11, isBlocked: true } }],
  });
  page.on('dialog', (dialog) => dialog.accept());
  await page.click('.journey-thread-row:has-text("Grace Hopper")');
  await page.click('.message-row:not(.mine) .message-actions');
  assertEqual(JSON.stringify(await page.locator('.element-action-menu__button').allInnerTexts()), JSON.stringify(['Report', 'Mute Member', 'Block Member']), 'entries');
  await page.click('.element-action-menu__button:has-text("Report")');
  await page.waitForFunction(() => window.__mockCalls.some((c) => c.cmd === 'report_seralune_content'));
  assertEqual((await calls(page, 'report_seralune_content'))[0].targetKind, 'message', 'report');
  await page.click('.message-row.mine .message-actions');
  assertEqual(JSON.stringify(await page.locator('.element-action-menu__button').allInnerTexts()), JSON.stringify(['Report', 'Mute Member', 'Block Member']), 'own message offers the partner');
  await page.click('.element-action-menu__button:has-text("Block Member")');
  await page.waitForSelector('.conversation-blocked');
  assertEqual(await page.locator('#message-composer').count(), 0, 'no composer');
  assertEqual(await page.textContent('.conversation-head .badge'), 'Blocked', 'badge');
  assertEqual((await calls(page, 'set_seralune_member_blocked'))[0].memberId, 11, 'blocked the partner');
});

test('search finds a conversation by its last message; a dashboard message opens its conversation', async ({ page, baseUrl }) => {
  await openMessages(page, baseUrl);
  await page.fill('#messages-search', 'THURSDAY');
  assertEqual(JSON.stringify(await threadNames(page)), JSON.stringify(['Circle One', 'Zoë Quinn']), 'by message');
  await page.fill('#messages-search', 'nobody at all');
  await page.click('.conversation-search-empty button');
  assertEqual((await threadNames(page)).length, 6, 'cleared');

  await page.goto('about:blank');
  await openSignedIn(page, baseUrl, { ...communityReplies({ mark_seralune_messages_read: [{ value: { readAt: 5 } }] }), authenticate_saved_wordpress_member: [{ value: MEMBER }] });
  await page.click('.gateway-button[aria-label="Seralune"]');
  await page.click('.message-entry[aria-label="Open message from Grace Hopper"]');
  await page.waitForSelector('.conversation-head');
  assertEqual(await page.textContent('.conversation-head h2'), 'Grace Hopper', 'requested conversation');
  assertEqual(await page.locator('.journey-community-page--mobile-conversation-open').count(), 1, 'opened');
});

// Boxes of the composer's controls and of the shell's menu trigger, and whether a press at the
// middle of Send reaches Send.
const composerMeasure = () => {
  const box = (el) => { const r = el.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; };
  const send = document.querySelector('.message-send');
  const s = box(send);
  const hit = document.elementFromPoint((s.left + s.right) / 2, (s.top + s.bottom) / 2);
  return {
    controls: ['#message-composer', '.message-counter', '.message-send'].map((sel) => [sel, box(document.querySelector(sel))]),
    trigger: box(document.querySelector('.shell-menu-trigger')),
    sendTakesPress: Boolean(hit && send.contains(hit)),
    sendInView: s.bottom <= window.innerHeight,
  };
};
const composerLayout = (page) => atRest(page, composerMeasure);
const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

test('at 1280x800 and 800x600 the composer stands clear of the menu trigger and Send takes the press', async ({ page, baseUrl }) => {
  const sent = { id: 'm9', cohortId: COHORT_ID, senderId: 7, senderName: 'Ada', recipientId: 11, recipientName: 'Grace Hopper', recipientType: 'direct', studyGroupId: '', studyGroupName: '', body: 'Hello', createdAt: 1767270000, readAt: 0 };
  for (const [width, height] of [[1280, 800], [800, 600]]) {
    await page.setViewportSize({ width, height });
    await openMessages(page, baseUrl, { mark_seralune_messages_read: [{ value: { readAt: 5 } }], send_seralune_message: [{ value: sent }] });
    await page.click('.journey-thread-row:has-text("Grace Hopper")');
    await page.waitForSelector('.message-row');
    const check = async (when) => {
      const layout = await composerLayout(page);
      for (const [sel, box] of layout.controls) assert(!overlaps(box, layout.trigger), `${width}x${height} ${when}: ${sel} ${JSON.stringify(box)} under the trigger ${JSON.stringify(layout.trigger)}`);
      assert(layout.sendInView && layout.sendTakesPress, `${width}x${height} ${when}: Send ${JSON.stringify(layout)}`);
    };
    // A window as tall as 800 shows the whole conversation, composer included, without scrolling.
    if (height >= 800) await check('as opened');
    await page.focus('#message-composer');
    await check('with the message field focused');
    await page.keyboard.type('Hello');
    const s = (await composerLayout(page)).controls[2][1];
    await page.mouse.click((s.left + s.right) / 2, (s.top + s.bottom) / 2);
    await page.waitForFunction(() => window.__mockCalls.some((c) => c.cmd === 'send_seralune_message'));
    await page.goto('about:blank');
  }
});

test('at 1280x800 and 800x600 error toasts on the messages page leave the composer and Send uncovered; elsewhere they keep the lower right', async ({ page, baseUrl }) => {
  const failures = [
    "Internal error: Orlendel WordPress request 'wordpress/orlendel-message-send' failed: HTTP 503 Service Unavailable: {\"code\":\"orl_unavailable\",\"message\":\"The site is busy, please try again in a minute.\"}",
    'Internal error: the connection was reset',
  ];
  const emit = (list) => page.evaluate((messages) => { for (const message of messages) window.__mockEmit('system_log', { level: 'error', message }); }, list);
  // The toasts' boxes once none of them moves (they slide in); read in the frame where that holds.
  const toastsAtRest = async (n) => (await page.waitForFunction((count) => {
    const list = [...document.querySelectorAll('.toast')];
    if (list.length !== count || list.some((el) => el.getAnimations({ subtree: true }).length)) return null;
    return list.map((el) => { const r = el.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; });
  }, n, { polling: 'raf', timeout: limit(10000) })).jsonValue();
  // An error toast goes after five seconds: the page's timers stand still while the toasts are
  // looked at, however slow the machine is.
  await page.clock.install();
  for (const [width, height] of [[1280, 800], [800, 600]]) {
    await page.setViewportSize({ width, height });
    await openSignedIn(page, baseUrl, { ...communityReplies({ mark_seralune_messages_read: [{ value: { readAt: 5 } }] }), authenticate_saved_wordpress_member: [{ value: MEMBER }] });
    await page.waitForSelector('.home-page');
    await page.clock.pauseAt(Date.now() + 1000);
    await emit([failures[1]]);
    await page.waitForSelector('.toast.kind-error');
    const [home] = await toastsAtRest(1);
    assert(width - home.right <= 25 && height - home.bottom <= 25 && home.left > width / 2, `${width}x${height}: a toast on the home page ${JSON.stringify(home)} stays at the lower right`);
    await page.clock.resume();
    await page.goto('about:blank');

    await openMessages(page, baseUrl, { mark_seralune_messages_read: [{ value: { readAt: 5 } }] });
    await page.click('.journey-thread-row:has-text("Grace Hopper")');
    await page.fill('#message-composer', 'Lesson 12 was lovely');
    await page.clock.pauseAt(Date.now() + 1000);
    await emit(failures);
    await page.waitForFunction(() => document.querySelectorAll('.toast.kind-error').length === 2);
    const toasts = await toastsAtRest(2);
    // The composer was laid out before the toasts came; its boxes are read as they stand.
    const { controls, sendTakesPress, sendInView } = await page.evaluate(composerMeasure);
    for (const t of toasts) for (const [sel, b] of controls) assert(!overlaps(t, b), `${width}x${height}: the toast ${JSON.stringify(t)} covers ${sel} ${JSON.stringify(b)}`);
    assert(sendInView && sendTakesPress, `${width}x${height}: Send takes the press under the toasts`);
    await page.clock.resume();
    await page.goto('about:blank');
  }
});

test('at 800x600 and 420x800 the conversation as opened keeps room for its messages, its label below them and its composer and Send clear of the menu trigger', async ({ page, baseUrl }) => {
  const meet = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  for (const [width, height] of [[800, 600], [420, 800]]) {
    await page.setViewportSize({ width, height });
    await openJourneyPage(page, baseUrl, 'Messages', { load_seralune_messages: [{ value: inbox([fromZoe]) }] });
    await page.waitForSelector('.journey-thread-row');
    if (width < 600) await page.click('.journey-thread-row:has-text("Circle One")');
    await page.waitForSelector('.message-composer');
    await page.waitForSelector('.conversation-messages .message-row');
    const seen = await atRest(page, () => {
      const box = (el) => el.getBoundingClientRect().toJSON();
      const rows = [...document.querySelectorAll('.conversation-messages .message-row')].map(box).filter((b) => b.height > 0);
      return {
        thread: box(document.querySelector('.conversation-messages')),
        rows,
        label: box(document.querySelector('.message-composer label')),
        controls: ['#message-composer', '.message-counter', '.message-send'].map((sel) => [sel, box(document.querySelector(sel))]),
        trigger: box(document.querySelector('.shell-menu-trigger')),
      };
    });
    assert(seen.thread.height >= 180, `${width}x${height}: the thread area ${JSON.stringify(seen.thread)}`);
    for (const row of seen.rows) assert(!meet(row, seen.label) || row.bottom <= seen.thread.bottom && seen.label.top >= seen.thread.bottom, `${width}x${height}: the label ${JSON.stringify(seen.label)} over a message ${JSON.stringify(row)}`);
    assert(seen.label.top >= seen.thread.bottom - 0.5, `${width}x${height}: the label below the thread`);
    for (const [sel, b] of seen.controls) {
      assert(!meet(b, seen.trigger), `${width}x${height}: ${sel} ${JSON.stringify(b)} under the trigger ${JSON.stringify(seen.trigger)}`);
      assert(b.top >= 0 && b.bottom <= height, `${width}x${height}: ${sel} in view ${JSON.stringify(b)}`);
    }
    await page.goto('about:blank');
  }
});

test('a conversation opened from a member\'s bio is marked read, as one opened from its row', async ({ page, baseUrl }) => {
  await openJourneyPage(page, baseUrl, 'Students', {
    load_seralune_messages: [{ value: inbox() }],
    mark_seralune_messages_read: [{ value: { currentUserId: 7, partnerId: 11, marked: 1, readAt: 1767270000 } }],
  });
  await page.waitForSelector('.journey-member-row');
  await page.mouse.move(5, 5);
  await page.click('.journey-member-row:has-text("Grace Hopper")');
  await page.mouse.move(5, 5);
  await page.click('.member-message');
  await page.waitForFunction(() => document.querySelector('.conversation-head h2')?.textContent === 'Grace Hopper');
  await page.waitForFunction(() => window.__mockCalls.some((c) => c.cmd === 'mark_seralune_messages_read' && c.answered));
  assertEqual(JSON.stringify(await calls(page, 'mark_seralune_messages_read')), JSON.stringify([{ cohortId: COHORT_ID, partnerId: 11, sessionToken: 'token-1' }]), 'marked read once');
  await page.waitForFunction(() => !document.querySelector('.journey-thread-row--unread') && !document.querySelector('.messages-total-unread'));
});
