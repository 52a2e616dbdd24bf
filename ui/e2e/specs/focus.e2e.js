// Focus as the keyboard meets it: the new page's heading after a page change, the control after a
// send, a post or a save, dialogs that hold the focus and give it back, a ring on every Tab stop,
// and a skip link to the navigation.
import { test, assert, assertEqual } from '../harness.js';
import { COHORT_ID, comment, journalEntry, members, reply } from '../journeyFixture.js';
import { MEMBER, openWithMock, scenario } from '../mockBridge.js';
import { go, programme, signIn } from './a11y.e2e.js';

const focused = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    return { tag: el?.tagName ?? '', cls: String(el?.className ?? ''), id: el?.id ?? '', text: el?.textContent.trim() ?? '', inDialog: Boolean(el?.closest('.modal-backdrop')) };
  });

async function focusComesTo(page, selector, what) {
  await page.waitForFunction((sel) => document.activeElement?.matches(sel), selector).catch(async () => {
    throw new Error(`${what}: the focus is on ${JSON.stringify(await focused(page))}, not ${selector}`);
  });
}

test('after a page change the focus is on the new page\'s heading', async ({ page, baseUrl }) => {
  await signIn(page, baseUrl);
  for (const [label, entry, heading] of [['Settings', '', 'Settings'], ['', 'Feed', 'Feed'], ['', 'Students', 'Students'], ['Home', '', 'Solvenar App']]) {
    await go(page, label, entry);
    await focusComesTo(page, '.shell-content-area h1', `${label || entry}`);
    const { text } = await focused(page);
    assert(text.includes(heading), `${label || entry}: heading ${text}`);
  }
});

test('after signing in through the form the focus is on home\'s heading', async ({ page, baseUrl }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await openWithMock(page, baseUrl, scenario({ ...programme(), authenticate_saved_wordpress_member: [{ value: null }], authenticate_wordpress_member: [{ value: MEMBER.access }], save_wordpress_member_credentials: [{ value: null }] }));
  await page.fill('#member-login-login', 'ada@example.org');
  await page.fill('#member-login-password', 'hunter2');
  await page.click('.member-login-actions button[type="submit"]');
  await page.waitForSelector('.home-page');
  await focusComesTo(page, '#home-title', 'after signing in');
});

test('after a reply is posted the focus comes back to the reply\'s box, its Respond button being disabled over the emptied box', async ({ page, baseUrl }) => {
  await signIn(page, baseUrl, {
    add_seralune_comment: [
      { delayMs: 200, value: reply('r9', { authorId: 7, authorName: 'Ada', body: 'Agreed' }) },
      { delayMs: 200, value: comment('c9', { parentId: 'c1', authorId: 7, authorName: 'Ada', body: 'Agreed' }) },
    ],
  });
  await go(page, '', 'Feed');
  await page.click('.feed-open-first');
  const box = await page.$eval('.feed-reply-composer textarea', (el) => `#${el.id}`);
  await page.fill(box, 'Agreed');
  await page.click('.feed-reply-button');
  await page.waitForSelector('.feed-reply[data-reply-id="r9"]');
  await focusComesTo(page, box, 'after Respond in the feed');

  await go(page, '', 'Today');
  await page.click('.weekly-support-tabs button[aria-label="Discuss"]');
  await page.waitForSelector('[data-discussion-comment-id="c1"]');
  await page.fill('#discussion-reply-0', 'Agreed');
  await page.click('.comment-reply-button');
  await page.waitForSelector('[data-discussion-comment-id="c9"]');
  await focusComesTo(page, '#discussion-reply-0', 'after Respond in the discussion');
});

test('while a dialog is open nothing behind it takes the focus or a click', async ({ page, baseUrl }) => {
  await signIn(page, baseUrl);
  await go(page, '', 'Feed');
  await page.click('.feed-create-post');
  await page.waitForSelector('.modal-backdrop');
  const behind = await page.evaluate(() =>
    ['.shell-menu-trigger', '.feed-refresh', '.journey-feed-row', '.journey-community-nav-button'].filter((selector) => {
      const el = document.querySelector(selector);
      el.focus();
      return document.activeElement === el;
    }),
  );
  assertEqual(behind.join(', '), '', 'controls behind the dialog that took the focus');
  const box = await page.$eval('.shell-menu-trigger', (el) => { const b = el.getBoundingClientRect(); return { x: b.x + b.width / 2, y: b.y + b.height / 2 }; });
  await page.mouse.click(box.x, box.y);
  assertEqual(await page.locator('.shell-floating-navigation').count(), 0, 'a click where the menu trigger is opens no navigation');
  await page.click('.modal-close');
  await page.waitForSelector('.modal-backdrop', { state: 'detached' });
  await page.focus('.shell-menu-trigger');
  assert(await page.evaluate(() => document.activeElement?.classList.contains('shell-menu-trigger')), 'once closed, the page behind takes the focus again');
});

test('after a send, a post or a save the focus stays on the control that started it, or comes back to it', async ({ page, baseUrl }) => {
  const sent = { id: 'm9', cohortId: COHORT_ID, senderId: 7, senderName: 'Ada', recipientId: 11, recipientName: 'Grace Hopper', recipientType: 'direct', studyGroupId: '', studyGroupName: '', body: 'Thanks', createdAt: 1767270000, readAt: 0 };
  await signIn(page, baseUrl, {
    send_seralune_message: [{ delayMs: 200, value: sent }, { delayMs: 200, value: { ...sent, id: 'm10' } }],
    mark_seralune_messages_read: [{ value: { readAt: 0 } }],
    add_seralune_comment: [{ delayMs: 200, value: comment('c9', { authorId: 7, authorName: 'Ada', body: 'Hello' }) }],
    save_seralune_journal_entry: [{ delayMs: 200, value: journalEntry('j9', { body: 'A calm day' }) }],
    save_seralune_member_bio: [{ delayMs: 200, value: { ...members()[1], bio: 'New bio' } }],
  });
  await go(page, '', 'Messages');
  await page.click('.journey-thread-row:has-text("Grace Hopper")');
  await page.fill('#message-composer', 'Thanks');
  await page.click('.message-send');
  await page.waitForSelector('.message-row[data-message-id="m9"]');
  await focusComesTo(page, '#message-composer', 'after Send (disabled over the empty composer)');
  await page.fill('#message-composer', 'Thanks');
  await page.press('#message-composer', 'Control+Enter');
  await page.waitForSelector('.message-row[data-message-id="m10"]');
  await focusComesTo(page, '#message-composer', 'after Ctrl+Enter');

  await go(page, '', 'Today');
  await page.fill('#journal-composer-body', 'A calm day');
  await page.click('.journal-save-button');
  await page.waitForSelector('[data-journal-entry-id="j9"]', { state: 'attached' });
  await focusComesTo(page, '.journal-save-button', 'after Save Reflection');
  await page.click('.weekly-support-tabs button[aria-label="Discuss"]');
  await page.fill('#discussion-composer-body', 'Hello');
  await page.click('.comment-post-button');
  await page.waitForSelector('[data-discussion-comment-id="c9"]');
  await focusComesTo(page, '.comment-post-button', 'after Post');

  await go(page, '', 'Students');
  await page.click('.journey-member-row:has-text("Ada")');
  await page.click('.member-bio-edit');
  await page.fill('#member-bio-text', 'New bio');
  await page.click('.member-bio-save');
  await page.waitForSelector('.member-bio-editor', { state: 'detached' });
  await focusComesTo(page, '.member-bio-edit', 'after the bio\'s Save');
}, { long: true });

test('a dialog keeps Tab and Shift+Tab inside itself, keeps Escape as it says, and gives the focus back on close', async ({ page, baseUrl }) => {
  await signIn(page, baseUrl);
  await go(page, '', 'Today');
  await page.waitForSelector('.journal-entry-actions');
  await page.focus('.journal-entry-actions');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.element-action-menu__button');
  await page.keyboard.press('Escape');
  await focusComesTo(page, '.journal-entry-actions', 'after Escape in its menu');
  await page.keyboard.press('Enter');
  await page.click('.element-action-menu__button:has-text("Edit")');
  await page.waitForSelector('.modal-backdrop');
  const stops = new Set();
  for (const key of [...Array(12).fill('Tab'), ...Array(12).fill('Shift+Tab')]) {
    await page.keyboard.press(key);
    const now = await focused(page);
    assert(now.inDialog, `${key} left the dialog for ${JSON.stringify(now)}`);
    stops.add(`${now.tag}.${now.cls}#${now.id}`);
  }
  assert(stops.size >= 3, `Tab went round ${stops.size} controls`);
  await page.keyboard.press('Escape');
  assertEqual(await page.locator('.modal-backdrop').count(), 1, 'Escape leaves this dialog open');
  await page.click('.modal-footer button:has-text("Cancel")');
  await page.waitForSelector('.modal-backdrop', { state: 'detached' });
  await focusComesTo(page, '.journal-entry-actions', 'after the dialog closed');

  await go(page, '', 'Feed');
  await page.focus('.feed-create-post');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.modal-backdrop');
  await page.keyboard.press('Shift+Tab');
  assert((await focused(page)).inDialog, 'Shift+Tab from the dialog itself stays inside');
  await page.click('.modal-close');
  await page.waitForSelector('.modal-backdrop', { state: 'detached' });
  await focusComesTo(page, '.feed-create-post', 'after the post editor closed');
});

// Every Tab stop on the way looks different focused than not: its ring is drawn and not clipped.
async function everyStopShowsItsRing(page, where) {
  await page.evaluate(() => document.activeElement?.blur());
  const seen = new Set();
  const missing = [];
  for (let step = 0; step < 60; step += 1) {
    await page.keyboard.press('Tab');
    const stop = await page.evaluate(() => {
      const el = document.activeElement;
      if (!el || el === document.body) return null;
      // A control drawn by a neighbour (a switch's track over its hidden input) shows its ring there.
      const shown = el.getClientRects().length && el.offsetWidth > 2 ? el : el.parentElement;
      const box = shown.getBoundingClientRect();
      const name = `${el.tagName.toLowerCase()}${el.id ? `#${el.id}` : ''}.${String(el.className).split(' ').filter(Boolean).join('.')} "${(el.getAttribute('aria-label') || el.textContent).trim().slice(0, 30)}"`;
      return { name, box: { x: Math.max(0, box.x - 6), y: Math.max(0, box.y - 6), width: box.width + 12, height: box.height + 12 } };
    });
    if (!stop || seen.has(stop.name)) break;
    seen.add(stop.name);
    const ringed = await page.screenshot({ clip: stop.box, animations: 'disabled' });
    await page.evaluate(() => {
      window.__stop = document.activeElement;
      window.__stop.blur();
    });
    const plain = await page.screenshot({ clip: stop.box, animations: 'disabled' });
    if (ringed.equals(plain)) missing.push(stop.name);
    await page.evaluate(() => window.__stop.focus({ preventScroll: true }));
  }
  assert(seen.size > 5, `${where}: only ${seen.size} Tab stops`);
  assertEqual(missing.join('; '), '', `${where}: Tab stops without a visible focus ring`);
}

// A page each, so that the two long walks of Tab stops run beside each other.
test('every Tab stop of the settings page shows a focus ring', async ({ page, baseUrl }) => {
  await signIn(page, baseUrl);
  await go(page, 'Settings');
  await page.waitForSelector('.settings-page');
  await everyStopShowsItsRing(page, 'settings');
}, { long: true });

test('every Tab stop of the week page shows a focus ring', async ({ page, baseUrl }) => {
  await signIn(page, baseUrl);
  await go(page, '', 'Today');
  await page.waitForSelector('.journal-entry-actions');
  await everyStopShowsItsRing(page, 'week');
}, { long: true });

test('the first Tab stop skips to the navigation: two presses reach its first entry', async ({ page, baseUrl }) => {
  await signIn(page, baseUrl);
  await page.waitForSelector('.home-page');
  await page.keyboard.press('Tab');
  await focusComesTo(page, '.orl-skip-link', 'first Tab stop');
  const { width, text } = await page.$eval('.orl-skip-link', (el) => ({ width: el.getBoundingClientRect().width, text: el.textContent.trim() }));
  assert(width > 40, `the focused skip link shows (${width} px)`);
  assertEqual(text, 'Skip to navigation', 'its text');
  await page.keyboard.press('Enter');
  await focusComesTo(page, '.shell-floating-navigation .shell-navigation-items button', 'after the skip link');
  assertEqual((await focused(page)).text, 'Home', 'the first entry');
});
