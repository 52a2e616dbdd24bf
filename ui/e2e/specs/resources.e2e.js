import { test, assertEqual, noticeOf, TRY_AGAIN_HINT } from '../harness.js';
import { MEMBER } from '../mockBridge.js';
import { COHORT_ID, resources } from '../journeyFixture.js';
import { expectListScrolling, openJourneyPage } from './feed.e2e.js';

const calls = (page, cmd) => page.evaluate((name) => window.__mockCalls.filter((c) => c.cmd === name).map((c) => c.args), cmd);
const titles = (page) => page.$$eval('.journey-resource-row strong', (list) => list.map((el) => el.textContent));
const ADMIN = { ...MEMBER, access: { ...MEMBER.access, isAdmin: true } };

async function openResources(page, baseUrl, overrides = {}, who = MEMBER) {
  await openJourneyPage(page, baseUrl, 'Resources', overrides, who);
  await page.waitForSelector('.journey-resource-row');
}

test('resources filter by week, type and text; a failed open shows above the list and the list stays', async ({ page, baseUrl }) => {
  await openResources(page, baseUrl, { open_seralune_external_link: [{ error: 'Internal error: no browser' }, { value: null }] });
  assertEqual(JSON.stringify(await titles(page)), JSON.stringify(['Programme plan', 'Week three talk', 'Reading notes', 'Guided audio']), 'reply order');
  assertEqual(await page.locator('.resource-menu-button').count(), 0, 'no actions for a member');
  assertEqual(await page.locator('.resources-add').count(), 0, 'no add for a member');
  const weeks = await page.$$eval('#resources-week-filter option', (list) => list.map((o) => o.value));
  assertEqual(JSON.stringify(weeks), JSON.stringify(['all', 'linked', 'unattached', 'week-3', 'week-5']), 'weeks with resources');
  await page.selectOption('#resources-week-filter', 'unattached');
  assertEqual(JSON.stringify(await titles(page)), JSON.stringify(['Programme plan']), 'whole journey');
  await page.selectOption('#resources-week-filter', 'week-3');
  await page.selectOption('#resources-type-filter', 'video');
  assertEqual(JSON.stringify(await titles(page)), JSON.stringify(['Week three talk']), 'week 3 videos');
  await page.fill('#resources-search', 'nothing like it');
  await page.click('.resources-no-results button');
  assertEqual((await titles(page)).length, 4, 'filters cleared');
  await page.click('.journey-resource-open >> nth=1');
  await page.waitForSelector('.resources-list-card .error-notice');
  assertEqual(JSON.stringify(await noticeOf(page, '.resources-list-card .error-notice')),
              JSON.stringify({ opening: `This resource could not be opened. ${TRY_AGAIN_HINT}`, retry: false, summary: 'Details', rest: 'Internal error: no browser' }),
              'open error');
  assertEqual((await titles(page)).length, 4, 'list stays');
  assertEqual(await page.locator('.journey-resource-row.is-selected').count(), 1, 'opened row selected');
  assertEqual((await calls(page, 'open_seralune_external_link'))[0].url, 'https://www.youtube.com/watch?v=abc', 'as stored');
});

test('an administrator adds a resource without a scheme, edits one keeping its place, and deletes one', async ({ page, baseUrl }) => {
  const list = resources().resources;
  await openResources(
    page,
    baseUrl,
    {
      save_seralune_resource: [
        { value: { ...list[0], id: 'res-9', title: 'New notes', url: 'https://example.org/new', weekNumber: 2, sortOrder: 4 } },
        { value: { ...list[1], title: 'Renamed talk' } },
      ],
      delete_seralune_resource: [{ error: 'Internal error: refused' }, { value: null }],
    },
    ADMIN,
  );
  await page.click('.resources-add');
  await page.click('.resource-save');
  assertEqual(await page.textContent('.resource-editor .error-notice span'), 'Add a resource title and link.', 'required');
  assertEqual(await page.locator('#resource-week option').count(), 76, 'every week of the cohort');
  await page.selectOption('#resource-week', '2');
  await page.fill('#resource-title', 'New notes');
  await page.fill('#resource-url', ' example.org/new ');
  await page.click('.resource-save');
  await page.waitForSelector('.resource-editor', { state: 'detached' });
  assertEqual(
    JSON.stringify((await calls(page, 'save_seralune_resource'))[0]),
    JSON.stringify({ resourceId: '', cohortId: COHORT_ID, weekNumber: 2, lessonNumber: 0, title: 'New notes', description: '', url: 'https://example.org/new', resourceType: 'link', sortOrder: 4, sessionToken: 'token-1' }),
    'new resource',
  );
  assertEqual((await titles(page)).at(-1), 'New notes', 'appended');
  await page.click('.resource-menu-button >> nth=1');
  await page.click('.element-action-menu__button:has-text("Edit")');
  await page.fill('#resource-title', 'Renamed talk');
  await page.click('.resource-save');
  await page.waitForSelector('.resource-editor', { state: 'detached' });
  const edit = (await calls(page, 'save_seralune_resource'))[1];
  assertEqual(`${edit.resourceId}|${edit.lessonNumber}|${edit.sortOrder}|${edit.resourceType}`, 'res-2|12|1|video', 'keeps lesson and place');
  assertEqual((await titles(page))[1], 'Renamed talk', 'replaced');
  await page.click('.resource-menu-button >> nth=0');
  await page.click('.element-action-menu__button:has-text("Delete")');
  await page.click('.resource-delete-confirm');
  await page.waitForSelector('.journey-confirm + .error-notice, .modal .error-notice');
  assertEqual(JSON.stringify(await noticeOf(page, '.modal .error-notice')),
              JSON.stringify({ opening: `The weekly resource could not be deleted. ${TRY_AGAIN_HINT}`, retry: false, summary: 'Details', rest: 'Internal error: refused' }),
              'refusal in the dialog');
  await page.click('.resource-delete-confirm');
  await page.waitForFunction(() => document.querySelectorAll('.journey-resource-row').length === 4);
  assertEqual((await titles(page))[0], 'Renamed talk', 'first removed');
});

// From 641 pixels wide the students and resources lists take the height that the header and the
// controls leave, so the window shows one scroll bar: the list's, where the window holds them all;
// the page's as well only in a lower window, where the list keeps its least height.
test('students and resources scroll in their list alone where the window holds the header, the controls and the list', async ({ page, baseUrl }) => {
  await page.setViewportSize({ width: 1280, height: 820 });
  await openJourneyPage(page, baseUrl, 'Students');
  await page.waitForSelector('.members-list .uel-viewport');
  for (const [name, next] of [['students', 'Resources'], ['resources', null]]) {
    for (const [width, height, pageScrolls] of [[1280, 820, false], [1280, 800, false], [800, 600, true], [1280, 600, true]]) {
      await page.setViewportSize({ width, height });
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      const at = `${name} at ${width}x${height}`;
      await expectListScrolling(page, at, { list: '.journey-community-list', card: '.journey-community-list-card', pageScrolls });
    }
    if (next) {
      await page.click(`.journey-community-nav-button:has-text("${next}")`);
      await page.waitForSelector('.resources-list .uel-viewport');
    }
  }
});
