import { test, assertEqual, noticeOf, TRY_AGAIN_HINT } from '../harness.js';
import { communityFeed, member } from '../journeyFixture.js';
import { openJourneyPage } from './feed.e2e.js';

const ROUTE_MISSING = 'Internal error: Seralune community services require the orlendel.example WordPress storage update (version 1.7.0)';

test('a feed that fails to load says so in its words, the back end text behind Details, and loads again; a failed More posts keeps the list', async ({ page, baseUrl }) => {
  await openJourneyPage(page, baseUrl, 'Feed', {
    load_seralune_feed: [{ error: ROUTE_MISSING }, { value: communityFeed(13) }, { error: 'Internal error: offline' }],
  });
  await page.waitForSelector('.journey-feed-page .error-notice');
  assertEqual(JSON.stringify(await noticeOf(page, '.journey-feed-page .error-notice')),
              JSON.stringify({ opening: `The Seralune feed could not be loaded. ${TRY_AGAIN_HINT}`, retry: true, summary: 'Details', rest: ROUTE_MISSING }),
              'the page\'s words, Try Again, the partner text behind Details');
  await page.click('.journey-community-state button');
  await page.waitForSelector('.feed-more-posts');
  await page.click('.feed-more-posts');
  await page.waitForSelector('.toast.kind-error .toast-message:text-is("The Seralune feed could not be loaded.")');
  assertEqual(await page.textContent('.feed-list-card .badge'), '12 posts', 'list stays');
});

test('a directory holding only the site account shows the empty card; so does a mailbox without conversations', async ({ page, baseUrl }) => {
  await openJourneyPage(page, baseUrl, 'Students', {
    load_seralune_members: [{ value: [member(1, 'Orlendel')] }],
    load_seralune_study_groups: [{ value: { currentUserId: 7, isAdmin: false, myGroupId: '', groups: [] } }],
  });
  await page.waitForSelector('.members-empty');
  assertEqual(await page.locator('.journey-member-row').count(), 0, 'nobody listed');
  await page.click('.journey-community-nav-button:has-text("Mail")');
  await page.waitForSelector('.messages-empty');
  await page.click('.messages-empty button');
  await page.waitForSelector('.members-empty');
});
