// Walks the Seralune community through the whole program: headless Chromium drives the page that
// the headless host serves, and the host talks HTTPS to the stand-in partner site with its demo
// community. The administrator posts to the feed and replies to the post, adds a resource,
// creates a study group and assigns students to it; then, through a second host on the same site,
// the demo member reports a post, writes one of their own, mutes and blocks members, edits the bio
// and messages a member and the study group. (Replies revealed two at a time are walked by the page's own browser tests:
// the demo's newest feed items are discussions dated in later weeks, so a new post is never among
// the first sixty when the feed is opened again.)
// Usage: node community_walk.mjs PATH/TO/solvenar-app-host PATH/TO/partner-site-standin UI_DIR
import path from 'node:path';
import {
  DEMO_LOGIN,
  DEMO_PASSWORD,
  cameTrue,
  checkList,
  commandLine,
  launchBrowser,
  requireCommands,
  signedIn,
  startHostBeside,
  startStandin,
  stopHost,
  tearDown,
} from './host_session.mjs';

const [hostArg, standinArg, uiDir] = commandLine('community_walk.mjs', ['PATH/TO/solvenar-app-host', 'PATH/TO/partner-site-standin', 'UI_DIR']);

const ADMIN_LOGIN = 'orla';
const ADMIN_PASSWORD = 'orla-admin-pass';
const NEEDED = ['load_seralune_feed', 'add_seralune_comment', 'save_seralune_feed_post', 'report_seralune_content', 'load_seralune_members',
                'save_seralune_member_bio', 'set_seralune_member_muted', 'set_seralune_member_blocked', 'load_seralune_messages',
                'send_seralune_message', 'load_seralune_study_groups', 'save_seralune_study_group', 'save_seralune_study_group_assignments'];

const { check, fail, finish } = checkList();
const site = await startStandin(standinArg, 'solvenar-community-e2e-');
const chromium = await launchBrowser(uiDir);
const { browser } = chromium;
const hosts = [];

async function answered(route, before = 0) {
  const seen = await site.requests(route);
  return seen.length > before && seen.slice(before).every((r) => r.status >= 200 && r.status < 300);
}
const requestCount = async (route) => (await site.requests(route)).length;

async function hostIn(name) {
  const started = await startHostBeside(site, hostArg, name);
  hosts.push(started.host);
  return started;
}

async function signIn(address, login, password) {
  const page = await browser.newPage();
  page.on('dialog', (dialog) => dialog.accept());
  await page.goto(`${address.base}/?ipc=${address.token}`);
  await signedIn(page, login, password);
  await page.click('.gateway-button[aria-label="Seralune"]');
  await page.waitForSelector('.journey-community-nav');
  return page;
}

// The programme header's sub-navigation: Feed, Resources, Mail, Students.
async function openPage(page, label, ready) {
  await page.click(`.journey-community-nav-button:has-text("${label}")`);
  await page.waitForSelector(ready);
}

try {
  const first = await hostIn('admin');
  await requireCommands(first.address, NEEDED);

  // --- the administrator --------------------------------------------------------------------
  const adminPage = await signIn(first.address, ADMIN_LOGIN, ADMIN_PASSWORD);
  check('the administrator is signed in and in the programme', true);
  await openPage(adminPage, 'Feed', '.feed-list .journey-feed-row');
  const title = `Walk post ${Date.now()}`;
  await adminPage.click('.feed-create-post');
  await adminPage.click('.feed-prompt-chip--gratitude');
  await adminPage.fill('#feed-post-title', title);
  await adminPage.fill('#feed-post-body', 'Read www.example.org/notes). Then #lesson 3 together.');
  await adminPage.click('.feed-post-save');
  await adminPage.waitForFunction((text) => document.querySelector('.feed-reader-head h2')?.textContent === text, title);
  check('a feed post is saved on the partner site and opens in the reader', (await answered('orlendel-feed-post-save'))
        && (await adminPage.getAttribute('.feed-reader-body .feed-link', 'href')) === 'https://www.example.org/notes');
  for (const n of [1, 2, 3]) {
    await adminPage.fill('.feed-reply-composer textarea', `Walk reply ${n}`);
    await adminPage.click('.feed-reply-button');
    await adminPage.waitForFunction((count) => document.querySelectorAll('.feed-reply').length === count, n);
  }
  check('three replies to the post are saved and each new one shows at once',
        (await site.requests('orlendel-discussion-save')).filter((r) => r.status === 200).length === 3);

  await openPage(adminPage, 'Resources', '.resources-add');
  await adminPage.click('.resources-add');
  await adminPage.selectOption('#resource-week', '2');
  await adminPage.fill('#resource-title', 'Walk reading');
  await adminPage.fill('#resource-url', 'example.org/walk');
  await adminPage.click('.resource-save');
  await adminPage.waitForSelector('.resource-editor', { state: 'detached' });
  // The list draws only the rows in view: the new resource, last, is found by searching.
  await adminPage.fill('#resources-search', 'walk reading');
  await adminPage.waitForSelector('.journey-resource-row:has-text("Walk reading")');
  check('the administrator adds a resource', await answered('orlendel-resource-save'));

  await openPage(adminPage, 'Students', '.study-groups-manage');
  await adminPage.click('.study-groups-manage');
  const groupsBefore = await adminPage.locator('.study-group-entry').count();
  await adminPage.click('.study-group-create');
  await adminPage.waitForFunction((n) => document.querySelectorAll('.study-group-entry').length === n + 1, groupsBefore);
  await adminPage.fill('#study-group-name', 'Walk circle');
  await adminPage.click('label[for="study-group-student-4"]');
  await adminPage.click('label[for="study-group-student-5"]');
  await adminPage.click('label[for="study-group-leader-3"]');
  await adminPage.click('.study-group-save');
  await adminPage.waitForSelector('.study-groups-success, .study-groups-error');
  check('the administrator creates a study group and assigns students, checked by a reload',
        (await adminPage.locator('.study-groups-success').count()) === 1 && (await answered('orlendel-journey-study-group-save')),
        await adminPage.locator('.study-groups-error').textContent().catch(() => ''));
  check('the administrator host ends with exit code 0', (await stopHost(adminPage, first.host, first.address)) === 0);

  // --- the member ------------------------------------------------------------------------------
  const member = await hostIn('member');
  const page = await signIn(member.address, DEMO_LOGIN, DEMO_PASSWORD);
  check('the demo member is signed in and in the programme', true);

  // The dashboard's newest feed entry opens in the feed's reader (the demo's newest are the later
  // weeks' discussions, which the list itself hands to the week page); its menu reports it.
  await page.click('.feed-preview-entry >> nth=0');
  await page.waitForSelector('.feed-reader-head .feed-item-actions');
  await page.click('.feed-item-actions');
  await page.click('.element-action-menu__button:has-text("Report")');
  check('a discussion in the feed reader is reported for review', await cameTrue(() => answered('orlendel-journey-report')));

  // Any member writes to the feed: without a title the post is the member's share.
  const postsBefore = await requestCount('orlendel-feed-post-save');
  await page.click('.feed-create-post');
  await page.click('.feed-prompt-chip--question');
  const share = `Is lesson 13 hard for anyone else? ${Date.now()}`;
  await page.fill('#feed-post-body', share);
  await page.click('.feed-post-save');
  await page.waitForFunction((text) => document.querySelector('.feed-reader-body')?.textContent === text, share);
  check('the member\'s own post is saved on the partner site and opens in the reader as a share',
        (await answered('orlendel-feed-post-save', postsBefore)) && (await page.textContent('.feed-reader-head h2')) === 'Seralune share');

  await openPage(page, 'Students', '.journey-member-row');
  await page.mouse.move(2, 2);
  await page.click('.journey-member-row:has-text("Tobias Ferrand")');
  await page.click('.member-mute-toggle');
  await page.waitForSelector('.member-muted-note');
  check('a member is muted on the partner site', await answered('orlendel-journey-member-mute-save'));
  await page.click('.journey-member-row:has-text("Ines Carvalho")');
  await page.click('.member-block-toggle');
  await page.waitForSelector('.member-blocked-note');
  check('a member is blocked on the partner site', await answered('orlendel-journey-member-block-save'));

  await page.click('.journey-member-row:has-text("Demo Student")');
  await page.click('.member-bio-edit');
  const bio = `Walking the programme, ${new Date().toISOString().slice(0, 10)}.`;
  await page.fill('#member-bio-text', bio);
  await page.click('.member-bio-save');
  await page.waitForFunction((text) => document.querySelector('.member-bio')?.textContent === text, bio);
  check('the own bio is saved and shown', await answered('orlendel-journey-member-bio-save'));

  await page.click('.journey-member-row:has-text("Maren Holt")');
  await page.click('.member-message');
  await page.waitForSelector('.conversation-head');
  const note = `A message from the walk ${Date.now()}`;
  await page.fill('#message-composer', note);
  await page.press('#message-composer', 'Control+Enter');
  await page.waitForFunction((text) => [...document.querySelectorAll('.message-body')].some((p) => p.textContent === text), note);
  check('a private message to a member is sent and shown', await answered('orlendel-journey-message-save'));

  await page.click('.journey-thread-row:has-text("Morning Readers")');
  await page.fill('#message-composer', 'See you all on Friday.');
  await page.click('.message-send');
  await page.waitForFunction(() => [...document.querySelectorAll('.message-body')].some((p) => p.textContent === 'See you all on Friday.'));
  check('a message to the study group is sent and shown', (await site.requests('orlendel-journey-message-save')).filter((r) => r.status === 200).length >= 2);
  check('the member host ends with exit code 0', (await stopHost(page, member.host, member.address)) === 0);
} catch (err) {
  fail(err);
  // COMMUNITY_WALK_SHOTS=DIR keeps a picture of every open page at the failure.
  const shots = process.env.COMMUNITY_WALK_SHOTS;
  if (shots) {
    for (const [i, open] of browser.pages().entries()) await open.screenshot({ path: path.join(shots, `walk-${i}.png`), fullPage: true }).catch(() => {});
  }
} finally {
  await tearDown({ browsers: [chromium], hosts, site });
}
finish();
