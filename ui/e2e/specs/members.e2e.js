import { test, assert, assertEqual, noticeOf, TRY_AGAIN_HINT } from '../harness.js';
import { MEMBER, openSignedIn, openNavigation } from '../mockBridge.js';
import { COHORT_ID, comment, communityReplies, member, members, studyGroups, weekReply } from '../journeyFixture.js';
import { openJourneyPage } from './feed.e2e.js';

const calls = (page, cmd) => page.evaluate((name) => window.__mockCalls.filter((c) => c.cmd === name).map((c) => c.args), cmd);
const names = (page) => page.$$eval('.journey-member-row', (list) => list.map((el) => el.querySelector('strong').textContent));
const detailName = (page) => page.textContent('.member-detail h2');
const ADMIN = { ...MEMBER, access: { ...MEMBER.access, isAdmin: true } };

async function openStudents(page, baseUrl, overrides = {}, who = MEMBER) {
  await openJourneyPage(page, baseUrl, 'Students', overrides, who);
  await page.waitForSelector('.journey-member-row');
  // The pointer rests where the menu was, over the list: move it off so nothing is previewed.
  await page.mouse.move(5, 5);
}

// Selects a member and takes the pointer off the list: scrolling the card into view would otherwise
// put another row under the pointer, and the card would preview that member instead.
async function selectMember(page, name) {
  await page.click(`.journey-member-row:has-text("${name}")`);
  await page.mouse.move(5, 5);
}

test('the directory never lists the site account; tabs, search by alias and hover preview', async ({ page, baseUrl }) => {
  await openStudents(page, baseUrl);
  assertEqual(JSON.stringify(await names(page)), JSON.stringify(['Ada', 'Grace Hopper', 'Linus', 'Marie Curie', 'Zoë Quinn', 'Alan Turing']), 'listed');
  assertEqual(await detailName(page), 'Ada', 'first selected');
  assertEqual(await page.locator('.member-current-user').count(), 1, 'own profile');
  assertEqual(await page.locator('.journey-member-row .member-role-badge').count(), 1, 'only the administrator has a role badge');
  await page.click('.members-role-tabs .tab-btn[aria-label^="Support Team"]');
  assertEqual(JSON.stringify(await names(page)), JSON.stringify(['Grace Hopper', 'Linus']), 'a group leader counts as team');
  assertEqual(await detailName(page), 'Grace Hopper', 'selection moves to the first remaining');
  await page.click('.members-role-tabs .tab-btn[aria-label^="Everyone"]');
  await page.fill('#members-search', '  SKŁODOWSKA ');
  assertEqual(JSON.stringify(await names(page)), JSON.stringify(['Marie Curie']), 'alias');
  assertEqual(await page.locator('.member-group-badge').count(), 1, 'in my group');
  await page.fill('#members-search', '');
  await page.hover('.journey-member-row:has-text("Linus")');
  assertEqual(await detailName(page), 'Linus', 'preview');
  assertEqual(await page.locator('.member-select-hint').count(), 1, 'select hint');
  assertEqual(await page.locator('.member-message').count(), 0, 'no message button while previewing');
  assertEqual(await page.textContent('.member-bio'), 'Leads Circle One.\nThursdays at eight.', 'bio lines');
  await page.mouse.move(5, 5);
  await page.waitForFunction(() => document.querySelector('.member-detail h2')?.textContent === 'Marie Curie');
});

test('muting and blocking toggle on the card; a blocked member gets the note but keeps the unblock', async ({ page, baseUrl }) => {
  const grace = members()[2];
  await openStudents(page, baseUrl, {
    set_seralune_member_muted: [{ value: { ...grace, isMuted: true } }],
    set_seralune_member_blocked: [{ heldUntil: 'block', value: { ...grace, isMuted: true, isBlocked: true } }],
  });
  await selectMember(page, 'Grace Hopper');
  await page.click('.member-mute-toggle');
  await page.waitForSelector('.member-muted-note');
  assertEqual(JSON.stringify((await calls(page, 'set_seralune_member_muted'))[0]), JSON.stringify({ cohortId: COHORT_ID, memberId: 11, muted: true, sessionToken: 'token-1' }), 'mute');
  assertEqual((await page.textContent('.member-mute-toggle')).trim(), 'Unmute', 'unmute now');
  await page.click('.member-block-toggle');
  assert(await page.isDisabled('.member-mute-toggle'), 'both disabled while a change runs');
  await page.evaluate(() => window.__mockRelease('block'));
  await page.waitForSelector('.member-blocked-note');
  assertEqual(await page.locator('.member-message').count(), 0, 'no message button');
  assertEqual((await page.textContent('.member-block-toggle')).trim(), 'Unblock', 'unblock toggle');
  assertEqual(await page.locator('.journey-member-row:has-text("Grace Hopper") .badge').count(), 3, 'row badges');
});

test('a message button opens the conversation; the own bio is edited up to 1,000 characters', async ({ page, baseUrl }) => {
  const ada = members()[1];
  await openStudents(page, baseUrl, { save_seralune_member_bio: [{ value: { ...ada, bio: 'x'.repeat(1000) } }] });
  await page.click('.member-bio-edit');
  assertEqual(await page.inputValue('#member-bio-text'), 'Reading slowly, one lesson a day.', 'current bio');
  await page.fill('#member-bio-text', 'x'.repeat(1000));
  await page.type('#member-bio-text', 'yz');
  assertEqual((await page.inputValue('#member-bio-text')).length, 1000, 'no more than 1,000');
  await page.fill('#member-bio-text', '😀'.repeat(1001));
  assert((await page.inputValue('#member-bio-text')) === '😀'.repeat(1000), '1,000 emoji');
  await page.fill('#member-bio-text', 'x'.repeat(1000));
  await page.click('.member-bio-save');
  await page.waitForSelector('.member-bio-editor', { state: 'detached' });
  const [sent] = await calls(page, 'save_seralune_member_bio');
  assertEqual(`${sent.memberId}:${sent.bio.length}`, '7:1000', 'saved');
  await selectMember(page, 'Alan Turing');
  await page.click('.member-message');
  await page.waitForSelector('.conversation-head');
  assertEqual(await page.textContent('.conversation-head h2'), 'Alan Turing', 'conversation');
  assertEqual(await page.locator('.conversation-start').count(), 1, 'start note');
});

test('an administrator clears a bio and manages study groups, each save checked by a reload', async ({ page, baseUrl }) => {
  const crowd = [...members(), ...[21, 22, 23, 24, 25, 26].map((id) => member(id, `Student ${id}`))];
  const groups = studyGroups({ isAdmin: true });
  const created = { id: 'g3', cohortId: COHORT_ID, number: 3, name: 'Group 3', customName: '', studentIds: [], leaderIds: [], students: [], leaders: [], studentCount: 0 };
  const saved = { ...created, customName: 'Evening circle', studentIds: [13, 15], leaderIds: [13], studentCount: 2 };
  await openStudents(
    page,
    baseUrl,
    {
      load_seralune_members: [{ value: crowd }],
      load_seralune_study_groups: [{ value: groups }, { value: { ...groups, groups: [...groups.groups, { ...saved, studentIds: [13] }] } }, { value: { ...groups, groups: [...groups.groups, saved] } }],
      clear_seralune_member_bio: [{ value: { ...crowd[2], bio: '', bioLines: [] } }],
      save_seralune_study_group: [{ value: created }, { value: { ...created, customName: 'Evening circle' } }],
      save_seralune_study_group_assignments: [{ value: groups }],
      delete_seralune_study_group: [{ value: groups }],
    },
    ADMIN,
  );
  page.on('dialog', (dialog) => dialog.accept());
  await selectMember(page, 'Grace Hopper');
  await page.click('.member-bio-clear');
  await page.waitForFunction(() => document.querySelector('.member-bio')?.classList.contains('is-empty'));
  assertEqual((await calls(page, 'clear_seralune_member_bio'))[0].memberId, 11, 'cleared');

  await page.click('.study-groups-manage');
  assertEqual(await page.inputValue('#study-group-name'), 'Circle One', 'first group taken');
  await page.click('.study-group-create');
  await page.waitForSelector('.study-group-entry:has-text("Group 3")');
  assertEqual(JSON.stringify((await calls(page, 'save_seralune_study_group'))[0]), JSON.stringify({ cohortId: COHORT_ID, groupId: '', name: '', sessionToken: 'token-1' }), 'create');
  for (const id of [13, 15, 21, 22, 23, 24, 25, 26, 12]) await page.click(`label[for="study-group-student-${id}"]`);
  assert(await page.isDisabled('.study-group-save'), 'nine students cannot be saved');
  assertEqual(await page.locator('.study-groups-limit.is-over').count(), 1, 'over the limit');
  for (const id of [21, 22, 23, 24, 25, 26, 12]) await page.click(`label[for="study-group-student-${id}"]`);
  await page.click('label[for="study-group-leader-13"]');
  await page.waitForFunction(() => document.querySelector('.study-groups-limit')?.textContent.trim() === '2 of 8 students assigned');
  await page.fill('#study-group-name', 'Evening circle');
  await page.click('.study-group-save');
  await page.waitForSelector('.study-groups-error');
  await page.waitForSelector('.study-group-save:not([disabled])');
  assertEqual((await noticeOf(page, '.study-groups-error')).opening, `Study group changes could not be saved. ${TRY_AGAIN_HINT}`, 'verification fails on the first reload');
  const assignments = (await calls(page, 'save_seralune_study_group_assignments'))[0];
  assertEqual(JSON.stringify([assignments.studentIds, assignments.leaderIds]), JSON.stringify([[13, 15], [13]]), 'the same member as student and leader');
  // The failed check also raised its toast, which may cover the dialog's footer: it is dismissed,
  // unless it went by itself already (a busy machine can take its five seconds to get here).
  assert(await page.evaluate(() => window.__errorToasts.some((t) => t.textContent.includes('[study-group-save-verification]'))), 'the failed check raised its toast');
  await page.evaluate(() => document.querySelectorAll('.toast-close').forEach((button) => button.click()));
  await page.click('.study-group-save');
  await page.waitForSelector('.study-groups-success');
  assertEqual(await page.textContent('.study-groups-success'), 'Group saved. Assigned students: 2.', 'success');
  await page.click('.study-group-delete');
  await page.waitForFunction(() => !document.querySelector('.study-group-entry:nth-of-type(4)'));
  assertEqual((await calls(page, 'delete_seralune_study_group'))[0].groupId, 'g3', 'deleted');
  assertEqual(await page.locator('.study-group-entry').count(), 2, 'reply becomes the list');
});

test('at 800x600 and 420x800 the study-group dialog keeps its buttons off its list and its "Group saved" line', async ({ page, baseUrl }) => {
  const meet = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
  const groups = studyGroups({ isAdmin: true });
  const crowd = [...members(), ...[21, 22, 23, 24, 25, 26].map((id) => member(id, `Student ${id}`))];
  for (const [width, height] of [[800, 600], [420, 800]]) {
    await page.setViewportSize({ width, height });
    await openStudents(page, baseUrl, {
      load_seralune_members: [{ value: crowd }],
      load_seralune_study_groups: [{ value: groups }],
      save_seralune_study_group: [{ value: groups.groups[0] }],
      save_seralune_study_group_assignments: [{ value: groups }],
    }, ADMIN);
    await page.click('.study-groups-manage');
    await page.click('.study-group-save');
    await page.waitForSelector('.study-groups-success');
    const seen = await page.evaluate(() => {
      const box = (el) => el.getBoundingClientRect().toJSON();
      const modal = document.querySelector('.modal:has(.study-group-save)');
      const buttons = [...modal.querySelectorAll('.modal-footer .btn, .study-group-save, .study-group-delete, .study-group-create')].map((el) => [el.textContent.trim(), box(el)]);
      // What a button may not cover: the success line and every list entry and checkbox row the member can see.
      const body = modal.querySelector('.modal-body') ?? modal;
      const view = box(body);
      const content = [...modal.querySelectorAll('.study-groups-success, .study-group-entry, label[for^="study-group-student-"]')]
        .map((el) => [el.textContent.trim().slice(0, 30), box(el)])
        .filter(([, b]) => b.bottom > view.top && b.top < view.bottom && b.bottom > 0 && b.top < innerHeight);
      const success = box(modal.querySelector('.study-groups-success'));
      return { buttons, content, success, top: document.elementFromPoint(success.left + 4, (success.top + success.bottom) / 2)?.closest('.study-groups-success') !== null };
    });
    for (const [name, b] of seen.buttons) for (const [what, c] of seen.content) {
      if (b === c) continue;
      assert(!meet(b, c) || (c.left <= b.left && c.right >= b.right && c.top <= b.top && c.bottom >= b.bottom), `${width}x${height}: ${name} ${JSON.stringify(b)} covers ${what} ${JSON.stringify(c)}`);
    }
    assert(seen.top, `${width}x${height}: "Group saved" is drawn on top ${JSON.stringify(seen.success)}`);
    await page.goto('about:blank');
  }
});

test('a member muted from a discussion, chosen on the students page, shows one state: Message, the muted note and Unmute', async ({ page, baseUrl }) => {
  const mutedLinus = members().map((m) => (m.id === 12 ? { ...m, isMuted: true } : m));
  for (const [width, height] of [[1280, 800], [800, 600], [420, 800]]) {
    await page.setViewportSize({ width, height });
    await openSignedIn(page, baseUrl, {
      ...communityReplies({
        load_seralune_week: [{ value: weekReply(3, { comments: [comment('c1', { authorId: 12, authorName: 'Linus', body: 'What stood out?' })] }) }],
        set_seralune_member_muted: [{ value: { ...mutedLinus.find((m) => m.id === 12) } }],
        load_seralune_members: [{ value: mutedLinus }],
      }),
      authenticate_saved_wordpress_member: [{ value: MEMBER }],
    });
    await openNavigation(page);
    await page.click('.shell-navigation-journey-toggle');
    await page.click('.shell-journey-menu-item:has-text("Today")');
    await page.waitForSelector('.journey-week:not([hidden])');
    await page.click('.weekly-support-tabs button[aria-label="Discuss"]');
    await page.click('[data-discussion-comment-id="c1"] .comment-actions');
    await page.click('.element-action-menu__button:has-text("Mute Member")');
    await page.waitForSelector('[data-discussion-comment-id="c1"]', { state: 'detached' });
    await openNavigation(page);
    await page.click('.shell-navigation-journey-toggle');
    await page.click('.shell-journey-menu-item:has-text("Students")');
    await page.click('.journey-member-row:has-text("Linus")');
    await page.waitForSelector('.member-detail[data-member-id="12"]');
    const card = await page.evaluate(() => ['.member-message', '.member-muted-note', '.member-mute-toggle', '.member-select-hint', '.member-current-user'].map((s) => Boolean(document.querySelector(`.member-detail ${s}`))));
    assertEqual(JSON.stringify(card), JSON.stringify([true, true, true, false, false]), `${width}x${height}: message, muted note, unmute; no hint`);
    assertEqual((await page.textContent('.member-mute-toggle')).trim(), 'Unmute', `${width}x${height}: the toggle unmutes`);
    await page.goto('about:blank');
  }
}, { long: true });

test('a preview follows the pointer, not the page moving under it: a long profile scrolled into view stays', async ({ page, baseUrl }) => {
  await page.setViewportSize({ width: 800, height: 600 });
  const long = 'word '.repeat(400).trim();
  await openStudents(page, baseUrl, { load_seralune_members: [{ value: members().map((m) => (m.id === 11 ? { ...m, bio: long } : m)) }] });
  // The pointer stays on the row it pressed while the page scrolls the profile into view, so that
  // other rows pass under it.
  await page.click('.journey-member-row:has-text("Grace Hopper")');
  await page.locator('.member-bio').evaluate((el) => el.scrollIntoView({ block: 'start' }));
  // What the page shows over half a second of frames once the scroll is done: one state, the
  // profile pressed (the old page swapped profiles under the still pointer without end).
  const states = await page.evaluate(() => new Promise((resolve) => {
    const seen = new Set();
    let frames = 0;
    const look = () => {
      const linus = [...document.querySelectorAll('.journey-member-row')].find((el) => el.textContent.includes('Linus'));
      seen.add(`${document.querySelector('.member-detail h2')?.textContent}, Linus at ${Math.round(linus.getBoundingClientRect().top)}`);
      if (++frames < 30) requestAnimationFrame(look);
      else resolve([...seen]);
    };
    setTimeout(() => requestAnimationFrame(look), 200);
  }));
  assertEqual(JSON.stringify(states), JSON.stringify([states[0]]), 'one state');
  assert(states[0].startsWith('Grace Hopper,'), `the profile pressed stays: ${states[0]}`);
  await page.click('.journey-member-row:has-text("Linus")');
  // Previewed on the way, a shorter profile leaves the page's height, so the press lands on the row.
  assertEqual(await detailName(page), 'Linus', 'the next member pressed');
});
