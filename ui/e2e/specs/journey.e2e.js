import { test, assert, assertEqual, atRest, eventually, limit, noticeOf, TRY_AGAIN_HINT } from '../harness.js';
import { openSignedIn, openNavigation, MEMBER } from '../mockBridge.js';
import { COHORT_ID, comment, feed, journalEntry, journeyReplies, overview, weekReply } from '../journeyFixture.js';

const calls = (page, cmd) => page.evaluate((name) => window.__mockCalls.filter((c) => c.cmd === name), cmd);
const visibleText = (page, selector) => page.locator(selector).first().innerText();
const ADMIN = { ...MEMBER, access: { ...MEMBER.access, isAdmin: true } };

async function openDashboard(page, baseUrl, overrides = {}, member = MEMBER) {
  await openSignedIn(page, baseUrl, { ...journeyReplies(overrides), authenticate_saved_wordpress_member: [{ value: member }] });
  await page.click('.gateway-button[aria-label="Seralune"]');
}

// Through the programme menu, so the dashboard takes none of the week replies.
async function openWeek(page, baseUrl, overrides = {}, member = MEMBER) {
  await openSignedIn(page, baseUrl, { ...journeyReplies(overrides), authenticate_saved_wordpress_member: [{ value: member }] });
  await openNavigation(page);
  await page.click('.shell-navigation-journey-toggle');
  await page.click('.shell-journey-menu-item:has-text("Today")');
  await page.waitForSelector('.journey-week:not([hidden])');
}

async function tab(page, label) {
  await page.click(`.weekly-support-tabs button[aria-label="${label}"]`);
}

test('the dashboard shows its four cards; More uploads asks for eleven and opens an upload on its tab', async ({ page, baseUrl }) => {
  await openDashboard(page, baseUrl, {
    load_seralune_week: [{ value: weekReply(3) }, { value: weekReply(4) }],
    load_seralune_feed: [{ value: feed({ items: 8, uploads: 6 }) }, { value: feed({ items: 8, uploads: 11 }) }],
  });
  await page.waitForSelector('.journey-dashboard-grid');
  assertEqual(await page.textContent('.journey-dashboard-today h2'), 'Lesson 12', 'today');
  assertEqual(await page.locator('.feed-preview-entry').count(), 6, 'feed preview');
  assertEqual(await page.locator('.upload-entry').count(), 5, 'uploads');
  assertEqual(await page.locator('.message-entry').count(), 2, 'messages from others only');
  assert((await page.getAttribute('.message-entry >> nth=0', 'aria-label')) === 'Open message from Grace Hopper', 'message name');
  const [first] = await calls(page, 'load_seralune_feed');
  assertEqual(JSON.stringify(first.args), JSON.stringify({ cohortId: COHORT_ID, currentWeekNumber: null, limit: 6, recentUploadLimit: 6, sessionToken: 'token-1' }), 'feed request');
  await page.click('.journey-dashboard-more-uploads');
  await page.waitForFunction(() => document.querySelectorAll('.upload-entry').length === 10);
  assertEqual((await calls(page, 'load_seralune_feed'))[1].args.recentUploadLimit, 11, 'asks for 11');
  await page.click('.upload-entry >> nth=0');
  await page.waitForSelector('.journey-week:not([hidden])');
  assertEqual(await visibleText(page, '.journey-lesson-mark'), 'Lesson 16', 'week 4 opens on its first lesson');
  assertEqual(await page.getAttribute('.weekly-support-tabs .tab-btn.active', 'aria-label'), 'Meeting Video', 'meeting tab');
  assertEqual((await calls(page, 'load_seralune_week')).at(-1).args.weekNumber, 4, 'week 4 loaded');
});

test('a failing dashboard load shows its own text and Retry loads everything again', async ({ page, baseUrl }) => {
  await openDashboard(page, baseUrl, { load_seralune_messages: [{ error: 'Internal error: HTTP 500' }, { value: { currentUserId: 7, messages: [] } }] });
  await page.waitForSelector('.journey-dashboard-state .error-notice');
  assertEqual(JSON.stringify(await noticeOf(page, '.journey-dashboard-state .error-notice')),
              JSON.stringify({ opening: `The Seralune dashboard could not be loaded. ${TRY_AGAIN_HINT}`, retry: true, summary: 'Details', rest: 'Internal error: HTTP 500' }),
              'the page\'s words, Try Again, the error behind Details');
  await page.click('.journey-dashboard-state button');
  await page.waitForSelector('.journey-dashboard-grid');
  assertEqual((await calls(page, 'load_seralune')).length, 2, 'overview loaded again');
});

test('the week page opens at today with the journal tab; a failed completion is rolled back', async ({ page, baseUrl }) => {
  await openWeek(page, baseUrl, {
    set_seralune_lesson_completion: [{ heldUntil: 'completion', error: 'Internal error: offline' }, { value: { lessonNumber: 12, completed: true } }],
  });
  assertEqual(await visibleText(page, '.journey-lesson-mark'), 'Lesson 12', 'today lesson');
  assertEqual(await page.getAttribute('.weekly-support-tabs .tab-btn.active', 'aria-label'), 'Journal', 'journal tab');
  assertEqual(await page.getAttribute('[role="progressbar"]', 'aria-valuenow'), '3', 'progress');
  const box = page.locator('#journey-lesson-complete');
  await page.click('label[for="journey-lesson-complete"]');
  assert(await box.isChecked(), 'checked at once');
  assert(await box.isDisabled(), 'disabled while saving');
  await page.evaluate(() => window.__mockRelease('completion'));
  await page.waitForFunction(() => !document.querySelector('#journey-lesson-complete').disabled);
  assert(!(await box.isChecked()), 'unchecked after the failure');
  assertEqual(await page.locator('.lesson-completion.is-complete').count(), 0, 'not complete');
  await page.click('label[for="journey-lesson-complete"]');
  await page.waitForSelector('.lesson-completion.is-complete');
  const sent = (await calls(page, 'set_seralune_lesson_completion')).map((c) => c.args);
  assertEqual(JSON.stringify(sent[1]), JSON.stringify({ cohortId: COHORT_ID, lessonNumber: 12, completed: true, sessionToken: 'token-1' }), 'request');
  await page.click('.journey-lesson-next');
  assertEqual(await visibleText(page, '.journey-lesson-mark'), 'Lesson 13', 'next lesson');
  assertEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('solvenar_app.seralune.selection'))).lessonIndex, 2, 'stored');
});

test('when weeks are picked faster than they load, only the newest reply is shown', async ({ page, baseUrl }) => {
  await openWeek(page, baseUrl, {
    load_seralune_week: [{ value: weekReply(3) }, { delayMs: 900, value: weekReply(5) }, { delayMs: 100, value: weekReply(6) }],
  });
  await page.click('.journey-community-nav-button >> nth=1');
  await page.click('.journey-week-entry[data-week-number="5"]');
  await page.click('.journey-community-nav-button >> nth=1');
  await page.evaluate(() => {
    const entry = document.querySelector('.journey-week-entry[data-week-number="6"]');
    entry.disabled = false;
    entry.click();
  });
  await page.waitForSelector('.journey-week:not([hidden])');
  assertEqual(await visibleText(page, '.journey-week-range'), 'Workbook Lessons 26-30', 'week 6');
  await page.waitForTimeout(1100);
  assertEqual(await visibleText(page, '.journey-week-range'), 'Workbook Lessons 26-30', 'still week 6 after the slow reply');
  assertEqual(await page.locator('.journey-week-state').count(), 0, 'not loading');
});

test('a week that fails to load shows no other lesson, and Retry loads the same week', async ({ page, baseUrl }) => {
  await openWeek(page, baseUrl, { load_seralune_week: [{ value: weekReply(3) }, { error: 'Internal error: HTTP 500' }, { value: weekReply(8) }] });
  await page.click('.journey-community-nav-button >> nth=1');
  await page.click('.journey-week-entry[data-week-number="8"]');
  await page.waitForSelector('.journey-week-state.is-error');
  assertEqual(await page.textContent('.journey-week-state .bounded-text-opening'), `This week could not be opened. No substitute lesson content has been shown. ${TRY_AGAIN_HINT}`, 'error');
  assert(!(await page.isVisible('.lesson-reader')), 'no lesson shown');
  await page.click('.journey-week-state button');
  await page.waitForSelector('.journey-week:not([hidden])');
  assertEqual((await calls(page, 'load_seralune_week')).at(-1).args.weekNumber, 8, 'same week');
});

test('a voice note recorded from the fake microphone is saved as an audio data URL with the entry', async ({ page, baseUrl }) => {
  await openWeek(page, baseUrl, { save_seralune_journal_entry: [{ value: journalEntry('j9', { body: '', audioDataUrl: 'data:audio/mp4;base64,AAAA' }) }] });
  await page.click('.journal-save-button');
  assertEqual(await page.textContent('#journal-composer-body-message'), 'Write a reflection or record a voice note first.', 'required');
  await page.click('.journal-voice-button');
  await page.waitForSelector('.recording-pulse');
  assertEqual(await page.textContent('.journal-voice-status'), 'Recording voice note...', 'recording');
  assert(await page.isDisabled('.journal-save-button'), 'save disabled while recording');
  await page.waitForTimeout(1600);
  await page.click('.journal-voice-button');
  await page.waitForFunction(() => document.querySelector('.journal-voice-status')?.textContent === 'Voice note ready to save.');
  assert(await page.isVisible('.journal-voice-preview'), 'preview player');
  await page.click('.journal-feeling[data-feeling="angry"]');
  await page.click('.journal-feeling[data-feeling="happy"]');
  await page.click('.journal-feeling[data-feeling="angry"]');
  await page.click('.journal-save-button');
  await page.waitForSelector('.journey-journal-entry-card');
  const [save] = await calls(page, 'save_seralune_journal_entry');
  const { audioDataUrl, clientId, ...rest } = save.args;
  assert(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(clientId), `the entry's id ${clientId}`);
  assert(/^data:audio\/[a-z0-9.+-]+(;[^,;]+)*;base64,[A-Za-z0-9+/]+=*$/.test(audioDataUrl), `data URL ${audioDataUrl.slice(0, 40)}`);
  assert(Buffer.from(audioDataUrl.split(',')[1], 'base64').length > 100, 'audio bytes');
  assertEqual(JSON.stringify(rest), JSON.stringify({ cohortId: COHORT_ID, weekNumber: 3, lessonNumber: 12, body: '', emotion: 'happy', isPublic: false, sessionToken: 'token-1' }), 'entry');
  assertEqual(await page.textContent('.journal-voice-status'), 'Speak your reflection instead of writing it, up to five minutes.', 'status cleared');
  assertEqual(await page.locator('.journal-voice-preview').count(), 0, 'composer reset');
});

test('a voice note without a microphone says so in the page\'s words; the raw error goes to the log only', async ({ page, baseUrl }) => {
  await page.addInitScript(() => {
    navigator.mediaDevices.getUserMedia = () => Promise.reject(new DOMException('', 'OverconstrainedError'));
  });
  await openWeek(page, baseUrl);
  await page.click('.journal-voice-button');
  await page.waitForFunction(() => document.querySelector('.journal-voice-status')?.textContent === 'Microphone access was unavailable. You can continue by writing.');
  await page.waitForFunction(() => window.__errorToasts.length > 0);
  await page.waitForTimeout(limit(400));
  const toasts = await page.evaluate(() => window.__errorToasts.map((toast) => toast.textContent.trim()));
  assertEqual(JSON.stringify(toasts), JSON.stringify(['No microphone could be used for the voice note.']), 'one toast, in the page\'s words');
  const logged = await page.evaluate(() => window.__mockCalls.filter((c) => c.cmd === 'frontend_log' && c.args.level === 'error').map((c) => c.args.message));
  assert(logged.some((line) => line.includes('Workbook journal voice recording failed: OverconstrainedError')), `the raw error in the log: ${JSON.stringify(logged)}`);
  assert(!(await page.isDisabled('#journal-composer-body')), 'writing stays possible');
});

test('journal entries: edit keeps the voice note, delete asks first, a report says it was sent', async ({ page, baseUrl }) => {
  const entry = journalEntry('j1', { body: 'Quiet morning', emotion: 'peaceful', audioDataUrl: 'data:audio/mp4;base64,AAAA' });
  await openWeek(page, baseUrl, {
    load_seralune_week: [{ value: weekReply(3, { journalEntries: [entry] }) }],
    update_seralune_journal_entry: [{ value: { ...entry, body: '', emotion: 'peaceful,hopeful' } }],
    delete_seralune_journal_entry: [{ error: 'Internal error: HTTP 403' }, { value: null }],
    report_seralune_content: [{ value: { id: 'r1' } }],
  });
  const alerts = [];
  page.on('dialog', (dialog) => {
    alerts.push(dialog.message());
    dialog.accept();
  });
  await page.click('.journal-entry-actions');
  await page.click('.element-action-menu__button:has-text("Report")');
  await page.waitForFunction(() => window.__mockCalls.some((c) => c.cmd === 'report_seralune_content'));
  await eventually(() => alerts.length > 0, 'the report\'s alert');
  assertEqual(alerts[0], 'Report sent for review.', 'alert');
  const [report] = await calls(page, 'report_seralune_content');
  assertEqual(JSON.stringify(report.args), JSON.stringify({ targetKind: 'journal', targetId: 'j1', cohortId: COHORT_ID, weekNumber: 3, reason: 'review', context: 'Quiet morning', sessionToken: 'token-1' }), 'report');
  await page.click('.journal-entry-actions');
  await page.click('.element-action-menu__button:has-text("Edit")');
  await page.fill('#journal-edit-body', '');
  await page.click('.modal .journal-feeling[data-feeling="hopeful"]');
  await page.click('.journal-edit-save');
  await page.waitForSelector('.modal', { state: 'detached' });
  const [update] = await calls(page, 'update_seralune_journal_entry');
  assertEqual(update.args.audioDataUrl, 'data:audio/mp4;base64,AAAA', 'voice note sent back unchanged');
  assertEqual(update.args.emotion, 'peaceful,hopeful', 'feelings');
  await page.click('.journal-entry-actions');
  await page.click('.element-action-menu__button:has-text("Delete")');
  await page.click('.journal-delete-confirm');
  await page.waitForSelector('.modal .error-notice');
  assertEqual(JSON.stringify(await noticeOf(page, '.modal .error-notice')),
              JSON.stringify({ opening: `Your journal entry could not be deleted. ${TRY_AGAIN_HINT}`, retry: false, summary: 'Details', rest: 'Internal error: HTTP 403' }),
              'error in the dialog');
  await page.click('.journal-delete-confirm');
  await page.waitForSelector('.modal', { state: 'detached' });
  assertEqual(await page.locator('.journey-journal-entry-card').count(), 0, 'removed');
});

test('discussion: a post is sent as typed, a reply trimmed, markup stays text, a muted author disappears', async ({ page, baseUrl }) => {
  const posts = [
    comment('c1', { authorId: 12, authorName: 'Linus', body: '<img src=x onerror="window.__owned=1">', replies: [comment('r1', { parentId: 'c1', authorId: 13 })] }),
    comment('c2', { authorId: 13, authorName: 'Grace', replies: [comment('r2', { parentId: 'c2', authorId: 12 }), comment('r3', { parentId: 'c2', authorId: 7, authorName: 'Ada' })] }),
  ];
  await openWeek(page, baseUrl, {
    load_seralune_week: [{ value: weekReply(3, { comments: posts }) }],
    add_seralune_comment: [{ value: comment('c9', { authorId: 7, authorName: 'Ada', body: '  hello  ' }) }, { heldUntil: 'reply', value: comment('r9', { parentId: 'c2', authorId: 7, body: 'thanks' }) }],
    set_seralune_member_muted: [{ value: { id: 12, displayName: 'Linus', isAdmin: false, isMuted: true } }],
  });
  await tab(page, 'Discuss');
  assertEqual(await page.textContent('[data-discussion-comment-id="c1"] .comment-body'), '<img src=x onerror="window.__owned=1">', 'text');
  assertEqual(await page.evaluate(() => window.__owned), undefined, 'not markup');
  await page.fill('#discussion-composer-body', '  hello  ');
  await page.click('.comment-post-button');
  await page.waitForSelector('[data-discussion-comment-id="c9"]');
  const replyBoxes = page.locator('.comment-reply-composer textarea');
  await replyBoxes.nth(1).fill('  thanks  ');
  await replyBoxes.nth(0).fill('second');
  await page.locator('.comment-reply-button').nth(1).click();
  // The first reply is held on its way, so the second press lands while it is sent, however slow
  // the machine.
  await page.waitForFunction(() => window.__mockCalls.filter((c) => c.cmd === 'add_seralune_comment').length === 2);
  await page.locator('.comment-reply-button').nth(0).click({ force: true });
  await page.evaluate(() => window.__mockRelease('reply'));
  await page.waitForSelector('[data-discussion-comment-id="r9"]');
  const adds = (await calls(page, 'add_seralune_comment')).map((c) => c.args);
  assertEqual(adds.length, 2, 'the second Respond did nothing');
  assertEqual(adds[0].body, '  hello  ', 'post as typed');
  const { clientId, ...reply } = adds[1];
  assert(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(clientId) && clientId !== adds[0].clientId, `the reply's own id ${clientId}`);
  assertEqual(JSON.stringify(reply), JSON.stringify({ cohortId: COHORT_ID, weekNumber: 3, body: 'thanks', parentId: 'c2', sessionToken: 'token-1' }), 'reply trimmed');
  await page.click('[data-discussion-comment-id="c1"] .comment-actions');
  const labels = await page.locator('.element-action-menu__button').allInnerTexts();
  assertEqual(JSON.stringify(labels.map((l) => l.trim())), JSON.stringify(['Report', 'Mute Member', 'Block Member']), 'menu of another member');
  await page.click('.element-action-menu__button:has-text("Mute Member")');
  await page.waitForSelector('[data-discussion-comment-id="c1"]', { state: 'detached' });
  assertEqual(await page.locator('[data-discussion-comment-id="r2"]').count(), 0, 'their reply elsewhere is gone');
  assertEqual(await page.locator('[data-discussion-comment-id="r3"]').count(), 1, 'other replies stay');
  const [mute] = await calls(page, 'set_seralune_member_muted');
  assertEqual(JSON.stringify(mute.args), JSON.stringify({ cohortId: COHORT_ID, memberId: 12, muted: true, sessionToken: 'token-1' }), 'mute');
  await page.click('[data-discussion-comment-id="r3"] .comment-actions');
  const own = await page.locator('.element-action-menu__button').allInnerTexts();
  assertEqual(JSON.stringify(own.map((l) => l.trim())), JSON.stringify(['Report', 'Edit', 'Delete']), 'own reply');
});

test('meeting and resources: Zoom opens through the back end, administrators save media and resources', async ({ page, baseUrl }) => {
  const resource = { id: 'res1', label: 'Guide', description: '', url: 'https://example.org/guide.pdf', resourceType: 'pdf', lessonNumber: 12, sortOrder: 4, updatedAt: 0 };
  await openWeek(
    page,
    baseUrl,
    {
      load_seralune_week: [{ value: weekReply(3, { meetingEmbedUrl: 'https://us02web.zoom.us/j/123', connections: [resource] }) }],
      open_seralune_zoom_meeting: [{ value: null }],
      open_seralune_external_link: [{ value: null }],
      save_seralune_meeting_video: [{ value: { id: 'v1', cohortId: COHORT_ID, weekNumber: 3, title: 'Replay', videoUrl: 'https://youtu.be/abc', updatedAt: 1 } }],
      save_seralune_resource: [
        { value: { id: 'res2', cohortId: COHORT_ID, weekNumber: 3, lessonNumber: 0, title: 'Talk', description: '', url: 'https://example.org/talk', resourceType: 'link', sortOrder: 1, updatedAt: 1 } },
      ],
    },
    ADMIN,
  );
  await tab(page, 'Meeting Video');
  await page.click('.zoom-join-button');
  await page.waitForFunction(() => window.__mockCalls.some((c) => c.cmd === 'open_seralune_zoom_meeting'));
  assertEqual((await calls(page, 'open_seralune_zoom_meeting'))[0].args.url, 'https://us02web.zoom.us/j/123', 'zoom link');
  await page.click('.meeting-admin-button');
  await page.fill('#meeting-title', 'Replay');
  await page.fill('#meeting-url', 'https://youtu.be/abc');
  await page.click('.meeting-save-button');
  await page.waitForSelector('iframe.meeting-frame');
  assertEqual(await page.getAttribute('iframe.meeting-frame', 'src'), 'https://www.youtube.com/embed/abc', 'player');
  assert(!(await page.getAttribute('iframe.meeting-frame', 'sandbox')).includes('allow-top-navigation'), 'sandboxed');
  assert(await page.$eval('iframe.meeting-frame', (frame) => ['allow-scripts', 'allow-same-origin'].every((flag) => frame.sandbox.contains(flag)) && [...frame.sandbox].every((flag) => frame.sandbox.supports(flag))), 'only flags the browser knows');
  assertEqual(await page.textContent('.meeting-title'), 'Replay', 'title');
  await tab(page, 'Resources');
  await page.click('.connection-card-main');
  await page.waitForFunction(() => window.__mockCalls.some((c) => c.cmd === 'open_seralune_external_link'));
  await page.click('.resource-add-button');
  await page.fill('#resource-title', 'Talk');
  await page.fill('#resource-url', 'example.org/talk');
  await page.click('.resource-save-button');
  await page.waitForSelector('.connection-resource >> nth=1');
  const [saved] = await calls(page, 'save_seralune_resource');
  assertEqual(saved.args.url, 'https://example.org/talk', 'https added');
  assertEqual(saved.args.sortOrder, 1, 'goes last');
  assertEqual(saved.args.lessonNumber, 0, 'new resource lesson');
});

test('a recording or video resource off the player hosts shows as a link that opens in the browser, never a frame', async ({ page, baseUrl }) => {
  const video = { id: 'res9', label: 'Talk', description: '', url: 'https://partner-chosen.example/talk', resourceType: 'video', lessonNumber: 0, sortOrder: 0, updatedAt: 0 };
  await openWeek(page, baseUrl, {
    load_seralune_week: [{ value: weekReply(3, { meetingEmbedUrl: 'https://partner-chosen.example/replay', connections: [video] }) }],
    open_seralune_external_link: [{ value: null }],
  });
  await tab(page, 'Meeting Video');
  await page.waitForSelector('.meeting-link');
  assertEqual(await page.locator('iframe').count(), 0, 'no frame for the recording');
  assertEqual(await page.textContent('.meeting-link-url'), 'https://partner-chosen.example/replay', 'its address, as text');
  await page.click('.meeting-link-button');
  await page.waitForFunction(() => window.__mockCalls.some((c) => c.cmd === 'open_seralune_external_link'));
  assertEqual((await calls(page, 'open_seralune_external_link'))[0].args.url, 'https://partner-chosen.example/replay', 'recording opened');
  await tab(page, 'Resources');
  await page.waitForSelector('.connection-resource');
  assertEqual(await page.locator('iframe').count(), 0, 'no frame for the video resource');
  await page.click('.connection-card-main');
  await page.waitForFunction(() => window.__mockCalls.filter((c) => c.cmd === 'open_seralune_external_link').length === 2);
  assertEqual((await calls(page, 'open_seralune_external_link'))[1].args.url, video.url, 'resource opened');
});

test('a member without administrator rights sees no admin tools', async ({ page, baseUrl }) => {
  await openWeek(page, baseUrl, { load_seralune_week: [{ value: weekReply(3, { connections: [{ id: 'x', label: 'L', description: '', url: 'https://e.org', resourceType: 'link', lessonNumber: 0, sortOrder: 0, updatedAt: 0 }] }) }] });
  await tab(page, 'Meeting Video');
  assertEqual(await page.locator('.meeting-placeholder').count(), 1, 'placeholder');
  assertEqual(await page.locator('.journey-admin-tools').count(), 0, 'no admin tools');
  await tab(page, 'Resources');
  assertEqual(await page.locator('.connection-actions-button').count(), 0, 'no actions');
});

test('the syllabus opens from the header, marks the current week and shows the welcome letter', async ({ page, baseUrl }) => {
  await openWeek(page, baseUrl);
  await page.click('.journey-community-nav-button >> nth=1');
  await page.waitForSelector('.journey-week-drawer');
  assertEqual(await page.getAttribute('.journey-week-entry.is-current', 'data-week-number'), '3', 'current');
  assertEqual(await page.getAttribute('.journey-week-entry.is-active', 'data-week-number'), '3', 'active');
  assertEqual(await page.textContent('.journey-week-entry[data-week-number="75"] .journey-week-entry-note'), 'Review and integration', 'review week');
  await page.click('.journey-week-entry--welcome');
  await page.waitForSelector('.journey-welcome-letter');
  assert(!(await page.isVisible('.lesson-reader')), 'the week is hidden');
  assertEqual((await calls(page, 'load_seralune_week')).length, 1, 'no week load');
});

test('a tab chosen while its bar lies half under the top edge brings the bar and the tab\'s first field clear of it', async ({ page, baseUrl }) => {
  const posts = Array.from({ length: 12 }, (_, i) => comment(`c${i}`));
  for (const [width, height] of [[1280, 800], [800, 600], [420, 800]]) {
    await page.setViewportSize({ width, height });
    await openWeek(page, baseUrl, { load_seralune_week: [{ value: weekReply(3, { comments: posts }) }] });
    await tab(page, 'Discuss');
    // The page above the tabs has settled (a busy machine lays it out late), so the scroll below
    // is measured against where the tabs stay.
    await atRest(page, () => {
      const area = document.querySelector('.shell-content-area');
      return document.querySelector('.weekly-support-tabs').getBoundingClientRect().top - area.getBoundingClientRect().top + area.scrollTop;
    });
    // The member scrolled on until only the lower part of the tabs shows at the top.
    await page.evaluate(() => {
      const area = document.querySelector('.shell-content-area');
      const button = document.querySelector('.weekly-support-tabs button[aria-label="Journal"]');
      area.scrollTop += button.getBoundingClientRect().top - area.getBoundingClientRect().top + button.offsetHeight * 0.6;
    });
    const journal = await page.evaluate(() => {
      const area = document.querySelector('.shell-content-area').getBoundingClientRect();
      const button = document.querySelector('.weekly-support-tabs button[aria-label="Journal"]').getBoundingClientRect();
      return { x: button.left + button.width / 2, y: (Math.max(button.top, area.top) + button.bottom) / 2 };
    });
    await page.mouse.click(journal.x, journal.y);
    await page.waitForSelector('#journal-composer-body');
    const seen = await atRest(page, () => {
      const top = document.querySelector('.shell-content-area').getBoundingClientRect().top;
      return {
        tabs: document.querySelector('.weekly-support-tabs').getBoundingClientRect().top >= top,
        label: document.querySelector('label[for="journal-composer-body"]').getBoundingClientRect().top >= top,
        chosen: document.querySelector('.weekly-support-tabs .tab-btn.active')?.getAttribute('aria-label'),
      };
    });
    assertEqual(JSON.stringify(seen), JSON.stringify({ tabs: true, label: true, chosen: 'Journal' }), `${width}x${height}: clear of the top edge`);
    await page.goto('about:blank');
  }
});

test('in week 16 the syllabus opens with the current week in view, at every size', async ({ page, baseUrl }) => {
  // A cohort that began fifteen weeks and two days ago.
  const sixteenth = overview(new Date(Date.now() - 91 * 24 * 3600 * 1000));
  for (const [width, height] of [[1280, 800], [800, 600], [420, 800]]) {
    await page.setViewportSize({ width, height });
    await openWeek(page, baseUrl, { load_seralune: [{ value: sixteenth }], load_seralune_week: [{ value: weekReply(16) }] });
    await page.click('.journey-community-nav-button >> nth=1');
    await page.waitForSelector('.journey-week-drawer');
    const seen = await atRest(page, () => {
      const entry = document.querySelector('.journey-week-entry.is-current').getBoundingClientRect();
      const list = document.querySelector('.journey-week-list').getBoundingClientRect();
      return { week: document.querySelector('.journey-week-entry.is-current').dataset.weekNumber, inView: entry.top >= list.top - 1 && entry.bottom <= list.bottom + 1 };
    });
    assertEqual(JSON.stringify(seen), JSON.stringify({ week: '16', inView: true }), `${width}x${height}: the current week`);
    await page.goto('about:blank');
  }
});

test('at 1280x800 and 800x600 the syllabus title stands below the top strip and the last week can be reached', async ({ page, baseUrl }) => {
  for (const [width, height] of [[1280, 800], [800, 600]]) {
    await page.setViewportSize({ width, height });
    await openWeek(page, baseUrl);
    await page.click('.journey-community-nav-button >> nth=1');
    await page.waitForSelector('.journey-week-drawer');
    const seen = await atRest(page, () => {
      const box = (el) => { const r = el.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; };
      // The top strip: the band the frame keeps above its main area, and the safe-area strip in front of everything.
      const band = parseFloat(getComputedStyle(document.querySelector('.ui-main')).paddingTop);
      const strips = [{ left: 0, top: 0, right: innerWidth, bottom: band }, box(document.querySelector('.orl-safe-area-strip'))];
      const title = box(document.querySelector('#journey-week-drawer-title'));
      const hit = document.elementFromPoint((title.left + title.right) / 2, (title.top + title.bottom) / 2);
      return { band, strips, title, drawer: box(document.querySelector('.journey-week-drawer')), titleTakesPoint: Boolean(hit?.closest('#journey-week-drawer-title')) };
    });
    assert(seen.band > 0, `${width}x${height}: the frame keeps a top strip`);
    for (const s of seen.strips) {
      assert(!(seen.title.left < s.right && s.left < seen.title.right && seen.title.top < s.bottom && s.top < seen.title.bottom), `${width}x${height}: the title ${JSON.stringify(seen.title)} meets the top strip ${JSON.stringify(s)}`);
    }
    assert(seen.titleTakesPoint, `${width}x${height}: the title is drawn on top`);
    assert(seen.drawer.bottom <= height, `${width}x${height}: the drawer ends in the window ${JSON.stringify(seen.drawer)}`);
    await page.locator('.journey-week-entry[data-week-number="75"]').scrollIntoViewIfNeeded();
    const last = await page.locator('.journey-week-entry[data-week-number="75"]').boundingBox();
    assert(last && last.y >= seen.title.bottom && last.y + last.height <= seen.drawer.bottom + 1, `${width}x${height}: week 75 scrolls into the drawer ${JSON.stringify(last)}`);
    await page.goto('about:blank');
  }
});

test('drawn without the compositor the syllabus drawer is opaque; with it the drawer stays see-through glass', async ({ page, baseUrl }) => {
  const alpha = (colour) => {
    const slash = colour.match(/\/\s*([\d.]+)\s*\)$/);
    if (slash) return Number(slash[1]);
    const rgba = colour.match(/^rgba\([^,]+,[^,]+,[^,]+,\s*([\d.]+)\)$/);
    return rgba ? Number(rgba[1]) : 1;
  };
  const drawer = async () => {
    await openWeek(page, baseUrl);
    await page.click('.journey-community-nav-button >> nth=1');
    await page.waitForSelector('.journey-week-drawer');
    await page.waitForFunction(() => document.querySelector('.journey-week-drawer').getAnimations().every((a) => a.playState === 'finished'));
    return page.evaluate(() => {
      const el = document.querySelector('.journey-week-drawer');
      const opacities = [];
      for (let node = el; node; node = node.parentElement) opacities.push(Number(getComputedStyle(node).opacity));
      return { background: getComputedStyle(el).backgroundColor, opacity: Math.min(...opacities) };
    });
  };
  const glass = await drawer();
  assert(alpha(glass.background) < 1, `composited: see-through ${glass.background}`);
  await page.goto('about:blank');
  // What the window runs before the page where it draws without the compositor.
  await page.addInitScript(() => {
    const mark = () => document.documentElement.setAttribute('data-compositor', 'off');
    if (document.documentElement) return mark();
    new MutationObserver((_, watch) => {
      if (!document.documentElement) return;
      watch.disconnect();
      mark();
    }).observe(document, { childList: true });
  });
  const solid = await drawer();
  assertEqual(alpha(solid.background), 1, `uncomposited: opaque background ${solid.background}`);
  assertEqual(solid.opacity, 1, 'no see-through ancestor');
});

test('at 800x600 and 420x800 the syllabus drawer ends above the menu trigger; at 1280x800 it keeps the window foot', async ({ page, baseUrl }) => {
  const meet = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  for (const [width, height] of [[1280, 800], [800, 600], [420, 800]]) {
    await page.setViewportSize({ width, height });
    await openWeek(page, baseUrl);
    await page.click('.journey-community-nav-button >> nth=1');
    await page.waitForSelector('.journey-week-drawer');
    await page.waitForFunction(() => document.querySelector('.journey-week-drawer').getAnimations().every((a) => a.playState === 'finished'));
    const [drawer, trigger] = await page.$$eval('.journey-week-drawer, .shell-menu-trigger', (list) => list.map((el) => el.getBoundingClientRect().toJSON()));
    assert(!meet(drawer, trigger), `${width}x${height}: the drawer ${JSON.stringify(drawer)} meets the trigger ${JSON.stringify(trigger)}`);
    if (width === 1280) assert(height - drawer.bottom <= 24, `${width}x${height}: the drawer reaches the foot ${JSON.stringify(drawer)}`);
    await page.goto('about:blank');
  }
});
