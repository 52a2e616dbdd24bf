import fs from 'node:fs';
import { test, assert, assertEqual } from '../harness.js';
import { openSignedIn, openNavigation, MEMBER } from '../mockBridge.js';
import { COHORT_ID, comment, communityFeed, communityReplies, journalEntry, messages, reply, weekReply } from '../journeyFixture.js';

const table = (lang) => JSON.parse(fs.readFileSync(new URL(`../../src/lib/i18n/${lang}.product.json`, import.meta.url))).strings;
const sent = (page, cmd) => page.evaluate((name) => window.__mockCalls.filter((c) => c.cmd === name).map((c) => c.args), cmd);
const AWAY = { error: 'Internal error: the partner site could not be reached' };
// The programme header's entries, in order: today, syllabus, feed, resources, messages, students.
const header = (page, index) => page.click(`.journey-community-nav-button >> nth=${index}`);

async function openJourney(page, baseUrl, entry, overrides = {}) {
  await openSignedIn(page, baseUrl, { ...communityReplies(overrides), authenticate_saved_wordpress_member: [{ value: MEMBER }] });
  await openNavigation(page);
  await page.click('.shell-navigation-journey-toggle');
  await page.click(`.shell-journey-menu-item:has-text("${entry}")`);
}

const conversation = async (page, name) => {
  if (await page.isVisible('.mobile-conversation-back')) await page.click('.mobile-conversation-back');
  await page.click(`.journey-thread-row:has-text("${name}")`);
  await page.waitForFunction((who) => document.querySelector('.conversation-head h2')?.textContent === who, name);
};

for (const [lang, [width, height]] of [['english', [1280, 800]], ['spanish', [800, 600]], ['french', [420, 800]]]) {
  test(`${lang} at ${width}x${height}: each conversation keeps its own unsent text, and a send takes only that one`, async ({ page, baseUrl }) => {
    const words = table(lang);
    await page.setViewportSize({ width, height });
    await page.addInitScript((id) => localStorage.setItem('solvenar_app.language', id), lang);
    const delivered = { id: 'm9', cohortId: COHORT_ID, senderId: 7, senderName: 'Ada', recipientId: 11, recipientName: 'Grace Hopper', recipientType: 'direct', studyGroupId: '', studyGroupName: '', body: 'For Grace only', createdAt: 1767270000, readAt: 0 };
    await openJourney(page, baseUrl, words.orl_journey_menu_messages, {
      mark_seralune_messages_read: [{ value: { readAt: 0 } }],
      send_seralune_message: [{ value: delivered }],
    });
    await page.waitForSelector('.journey-thread-row');
    await conversation(page, 'Grace Hopper');
    await page.fill('#message-composer', 'For Grace only');
    await conversation(page, 'Marie Curie');
    assertEqual((await page.textContent('.message-composer label')).trim(), words.orl_journey_messages_compose_label.replace('{name}', 'Marie Curie'), 'the label names the new member');
    assertEqual(await page.inputValue('#message-composer'), '', 'a conversation never written in has an empty composer');
    assert(await page.isDisabled('.message-send'), 'nothing to send to Marie');
    await page.fill('#message-composer', 'For Marie');
    await conversation(page, 'Grace Hopper');
    assertEqual(await page.inputValue('#message-composer'), 'For Grace only', "Grace's text is back with Grace");
    await page.click('.message-send');
    await page.waitForSelector('.message-row[data-message-id="m9"]');
    assertEqual(JSON.stringify((await sent(page, 'send_seralune_message')).map((a) => [a.recipientId, a.body])), JSON.stringify([[11, 'For Grace only']]), 'the send');
    assertEqual(await page.inputValue('#message-composer'), '', 'a sent text is gone');
    // Leaving the page and coming back keeps the text never sent.
    await header(page, 5);
    await page.waitForSelector('.journey-member-row');
    await header(page, 4);
    await page.waitForSelector('.journey-thread-row');
    await conversation(page, 'Marie Curie');
    assertEqual(await page.inputValue('#message-composer'), 'For Marie', "Marie's text after leaving the page");
    await conversation(page, 'Grace Hopper');
    assertEqual(await page.inputValue('#message-composer'), '', 'the sent one stays gone');
  });
}

test('a reflection, a discussion comment and reply, a feed post and reply left unsaved are there when the member comes back, until saved', async ({ page, baseUrl }) => {
  const posts = [comment('c1', { authorId: 12, authorName: 'Linus', body: 'What stood out?' })];
  await openJourney(page, baseUrl, 'Today', {
    load_seralune_week: [{ value: weekReply(3, { comments: posts }) }],
    save_seralune_journal_entry: [AWAY],
    add_seralune_comment: [AWAY],
    save_seralune_feed_post: [AWAY],
  });
  await page.waitForSelector('.journey-week:not([hidden])');
  await page.click('.weekly-support-tabs button[aria-label="Journal"]');
  await page.fill('#journal-composer-body', 'A reflection the site never got');
  await page.click('.journal-save-button');
  await page.waitForFunction(() => window.__mockCalls.some((c) => c.cmd === 'save_seralune_journal_entry' && c.answered));
  await page.click('.weekly-support-tabs button[aria-label="Discuss"]');
  await page.fill('#discussion-composer-body', 'A comment for week three');
  await page.locator('.comment-reply-composer textarea').first().fill('A reply to Linus');
  await header(page, 2);
  await page.waitForSelector('.journey-feed-row');
  await page.click('.feed-create-post');
  await page.fill('#feed-post-title', 'Half a title');
  await page.fill('#feed-post-body', 'Half a post');
  await page.click('.feed-post-save');
  await page.waitForFunction(() => window.__mockCalls.some((c) => c.cmd === 'save_seralune_feed_post' && c.answered));
  await page.click('.feed-post-editor .modal-footer .btn >> nth=0');
  await page.click('.journey-feed-row >> nth=0');
  await page.fill('#feed-reply-admin-post-101', 'A reply to the team');

  await header(page, 0);
  await page.waitForSelector('.journey-week:not([hidden])');
  await page.click('.weekly-support-tabs button[aria-label="Journal"]');
  assertEqual(await page.inputValue('#journal-composer-body'), 'A reflection the site never got', 'the reflection');
  await page.click('.weekly-support-tabs button[aria-label="Discuss"]');
  assertEqual(await page.inputValue('#discussion-composer-body'), 'A comment for week three', 'the comment');
  assertEqual(await page.locator('.comment-reply-composer textarea').first().inputValue(), 'A reply to Linus', 'the discussion reply');
  await header(page, 2);
  await page.click('.journey-feed-row >> nth=0');
  assertEqual(await page.inputValue('#feed-reply-admin-post-101'), 'A reply to the team', 'the feed reply');
  await page.click('.feed-create-post');
  assertEqual(`${await page.inputValue('#feed-post-title')}|${await page.inputValue('#feed-post-body')}`, 'Half a title|Half a post', 'the post');
});

test('a reflection is kept per lesson, and a saved one leaves an empty composer', async ({ page, baseUrl }) => {
  const saved = { id: 'j1', cohortId: COHORT_ID, weekNumber: 3, lessonNumber: 12, authorId: 7, authorName: 'Ada', body: 'For this lesson', emotion: '', audioDataUrl: '', audioFileId: '', isPublic: false, canEdit: true, createdAt: 1767261600, updatedAt: 1767261600 };
  await openJourney(page, baseUrl, 'Today', { save_seralune_journal_entry: [{ value: saved }] });
  await page.waitForSelector('.journey-week:not([hidden])');
  await page.click('.weekly-support-tabs button[aria-label="Journal"]');
  const lesson = () => page.textContent('.journey-lesson-mark');
  const first = await lesson();
  await page.fill('#journal-composer-body', 'For this lesson');
  await page.click('.journey-lesson-next');
  await page.waitForFunction((was) => document.querySelector('.journey-lesson-mark').textContent !== was, first);
  assertEqual(await page.inputValue('#journal-composer-body'), '', 'the next lesson has its own reflection');
  await page.fill('#journal-composer-body', 'For the next lesson');
  await page.click('.journey-lesson-previous');
  await page.waitForFunction((was) => document.querySelector('.journey-lesson-mark').textContent === was, first);
  assertEqual(await page.inputValue('#journal-composer-body'), 'For this lesson', 'back to the first lesson');
  await page.click('.journal-save-button');
  await page.waitForFunction(() => document.querySelector('#journal-composer-body')?.value === '');
  assertEqual((await sent(page, 'save_seralune_journal_entry'))[0].body, 'For this lesson', 'saved the text of its lesson');
  await header(page, 2);
  await page.waitForSelector('.journey-feed-row');
  await header(page, 0);
  await page.waitForSelector('.journey-week:not([hidden])');
  await page.click('.weekly-support-tabs button[aria-label="Journal"]');
  assertEqual(await page.inputValue('#journal-composer-body'), '', 'the saved text is not kept');
  await page.click('.journey-lesson-next');
  assertEqual(await page.inputValue('#journal-composer-body'), 'For the next lesson', 'the unsaved one is');
});

// The page's own ids, in order: the first send goes out under SENT_ID(1), the next under SENT_ID(2).
const SENT_ID = (n) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;
const countedIds = (page) => page.addInitScript(() => {
  let n = 0;
  crypto.randomUUID = () => `00000000-0000-4000-8000-${String(++n).padStart(12, '0')}`;
});
const TIMED_OUT = { error: "Internal error: Orlendel WordPress request 'wordpress/orlendel-journey-message-save' timed out after 60000 ms" };
const toMember = (id, body, extra = {}) => ({ id, cohortId: COHORT_ID, senderId: 7, senderName: 'Ada', recipientId: 11, recipientName: 'Grace Hopper', recipientType: 'direct', studyGroupId: '', studyGroupName: '', body, createdAt: 1767270000, readAt: 0, ...extra });
const inboxWith = (...extra) => ({ ...messages(), messages: [...messages().messages, ...extra] });
const bodies = (page) => page.$$eval('.message-row .message-body', (list) => list.map((el) => el.textContent));
const errorToastTexts = (page) => page.evaluate(() => window.__errorToasts.map((toast) => toast.textContent.trim()));

test('a message whose send timed out but that reached the site shows as sent and leaves the composer; a group\'s failure names the group', async ({ page, baseUrl }) => {
  await countedIds(page);
  const delivered = toMember(SENT_ID(1), 'Lesson 12 was lovely');
  await openJourney(page, baseUrl, 'Messages', {
    load_seralune_messages: [{ value: inboxWith() }, { value: inboxWith(delivered) }],
    mark_seralune_messages_read: [{ value: { readAt: 5 } }],
    send_seralune_message: [TIMED_OUT],
  });
  await page.waitForSelector('.journey-thread-row');
  await conversation(page, 'Grace Hopper');
  await page.fill('#message-composer', 'Lesson 12 was lovely');
  await page.click('.message-send');
  await page.waitForFunction(() => document.querySelector('#message-composer').value === '' && !document.querySelector('#message-composer').disabled);
  assert((await bodies(page)).includes('Lesson 12 was lovely'), 'the message shows as sent');
  assertEqual(await page.locator('#message-composer-message.variant-error').count(), 0, 'no failure under the composer');
  assertEqual(JSON.stringify(await errorToastTexts(page)), '[]', 'no failure toast');
  assertEqual((await sent(page, 'send_seralune_message')).length, 1, 'sent once');

  await conversation(page, 'Circle One');
  await page.fill('#message-composer', 'See you all');
  await page.click('.message-send');
  await page.waitForSelector('#message-composer-message.variant-error');
  const words = 'Your message to the study group could not be sent.';
  assertEqual(await page.textContent('#message-composer-message .bounded-text-opening'), `${words} Trying again in a moment may help.`, 'the group named');
  assertEqual(await page.textContent('#message-composer-message .bounded-text-rest'), TIMED_OUT.error, 'the error behind Details');
  await page.waitForFunction(() => window.__errorToasts.length > 0);
  assertEqual(JSON.stringify(await errorToastTexts(page)), JSON.stringify([words]), 'the toast in the same words');
  assertEqual(await page.inputValue('#message-composer'), 'See you all', 'the unsent text stays');
  const [first, second] = await sent(page, 'send_seralune_message');
  assertEqual(`${first.clientId} ${second.clientId}`, `${SENT_ID(1)} ${SENT_ID(2)}`, 'each message its own id');
});

test('a message that reached the site while the thread could not be read shows as sent when the page opens again', async ({ page, baseUrl }) => {
  await countedIds(page);
  await openJourney(page, baseUrl, 'Messages', {
    load_seralune_messages: [{ value: inboxWith() }, AWAY, { value: inboxWith(toMember(SENT_ID(1), 'Tea on Thursday?')) }],
    mark_seralune_messages_read: [{ value: { readAt: 5 } }],
    send_seralune_message: [TIMED_OUT],
  });
  await page.waitForSelector('.journey-thread-row');
  await conversation(page, 'Grace Hopper');
  await page.fill('#message-composer', 'Tea on Thursday?');
  await page.click('.message-send');
  await page.waitForSelector('#message-composer-message.variant-error');
  assertEqual(await page.inputValue('#message-composer'), 'Tea on Thursday?', 'unsent while the site could not tell');
  await header(page, 5);
  await page.waitForSelector('.journey-member-row');
  await header(page, 4);
  await page.waitForSelector('.journey-thread-row');
  await conversation(page, 'Grace Hopper');
  assertEqual(await page.inputValue('#message-composer'), '', 'the composer no longer holds it');
  assert((await bodies(page)).includes('Tea on Thursday?'), 'the message shows as sent');
  assertEqual((await sent(page, 'send_seralune_message')).length, 1, 'never sent twice');
});

test('a reflection, a comment, a reply and a feed reply whose answers were lost show as saved, their boxes emptied', async ({ page, baseUrl }) => {
  await countedIds(page);
  const linus = comment('c1', { authorId: 12, authorName: 'Linus', body: 'What stood out?' });
  const mine = { authorId: 7, authorName: 'Ada' };
  const entry = { ...journalEntry(SENT_ID(1), { body: 'A reflection the site kept' }) };
  const post = comment(SENT_ID(2), { ...mine, body: 'A comment the site kept' });
  const answer = comment(SENT_ID(3), { ...mine, parentId: 'c1', body: 'A reply the site kept' });
  const week = (extra) => ({ value: weekReply(3, extra) });
  const feed = communityFeed();
  const feedReply = reply(SENT_ID(4), { authorId: 7, authorName: 'Ada', body: 'A feed reply the site kept' });
  await openJourney(page, baseUrl, 'Today', {
    load_seralune_week: [
      week({ comments: [linus] }),
      week({ comments: [linus], journalEntries: [entry] }),
      week({ comments: [linus, post], journalEntries: [entry] }),
      week({ comments: [{ ...linus, replies: [answer] }, post], journalEntries: [entry] }),
    ],
    save_seralune_journal_entry: [AWAY],
    add_seralune_comment: [AWAY],
    load_seralune_feed: [{ value: feed }, { value: { ...feed, items: feed.items.map((item) => (item.id === 'admin-post-101' ? { ...item, replies: [...item.replies, feedReply] } : item)) } }],
  });
  await page.waitForSelector('.journey-week:not([hidden])');
  await page.click('.weekly-support-tabs button[aria-label="Journal"]');
  await page.fill('#journal-composer-body', 'A reflection the site kept');
  await page.click('.journal-save-button');
  await page.waitForFunction(() => document.querySelector('#journal-composer-body').value === '');
  assert(await page.locator('.journal-entry-body', { hasText: 'A reflection the site kept' }).count() === 1, 'the reflection shows as saved');
  await page.click('.weekly-support-tabs button[aria-label="Discuss"]');
  await page.fill('#discussion-composer-body', 'A comment the site kept');
  await page.click('.comment-post-button');
  await page.waitForFunction(() => document.querySelector('#discussion-composer-body').value === '');
  await page.locator('.comment-reply-composer textarea').first().fill('A reply the site kept');
  await page.locator('.comment-reply-button').first().click();
  await page.waitForFunction(() => document.querySelector('.comment-reply-composer textarea').value === '');
  assertEqual(await page.locator('.comment-body', { hasText: /the site kept$/ }).count(), 2, 'the comment and the reply show as sent');
  await header(page, 2);
  await page.click('.journey-feed-row >> nth=0');
  await page.fill('#feed-reply-admin-post-101', 'A feed reply the site kept');
  await page.click('.feed-reply-button');
  await page.waitForFunction(() => document.querySelector('#feed-reply-admin-post-101').value === '');
  assertEqual(await page.locator('.feed-reply-body', { hasText: 'A feed reply the site kept' }).count(), 1, 'the feed reply shows as sent');
  assertEqual(await page.locator('.field-message.variant-error').count(), 0, 'no failure under any box');
  assertEqual(JSON.stringify(await errorToastTexts(page)), '[]', 'no failure toast');
  const ids = [...(await sent(page, 'save_seralune_journal_entry')), ...(await sent(page, 'add_seralune_comment'))].map((args) => args.clientId);
  assertEqual(JSON.stringify(ids), JSON.stringify([1, 2, 3, 4].map(SENT_ID)), 'each sent once, under its own id');
});
