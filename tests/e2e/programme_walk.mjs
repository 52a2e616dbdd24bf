// Walks the Seralune programme through the whole program: headless Chromium drives the page that
// the headless host serves, and the host talks HTTPS to the stand-in partner site with its demo
// community. The demo member signs in, opens the dashboard and today's week, completes the lesson,
// writes a journal entry with a voice note recorded from Chromium's fake microphone, posts to the
// week's discussion and replies, and opens a resource of week one in the browser.
// Usage: node programme_walk.mjs PATH/TO/solvenar-app-host PATH/TO/partner-site-standin UI_DIR
import {
  cameTrue,
  checkList,
  commandLine,
  launchBrowser,
  requireCommands,
  signedIn,
  startHost,
  startStandin,
  stopHost,
  tearDown,
} from './host_session.mjs';

const [hostArg, standinArg, uiDir] = commandLine('programme_walk.mjs', ['PATH/TO/solvenar-app-host', 'PATH/TO/partner-site-standin', 'UI_DIR']);

const NEEDED = ['load_seralune', 'load_seralune_week', 'set_seralune_lesson_completion', 'save_seralune_journal_entry',
                'add_seralune_comment', 'open_seralune_external_link'];

const { check, fail, finish } = checkList();
const site = await startStandin(standinArg, 'solvenar-programme-e2e-');
const chromium = await launchBrowser(uiDir, ['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream']);
const { browser } = chromium;
const host = startHost(hostArg, site.work);

// Whether the partner site answered the route with a success since `before` requests.
async function answered(route, before = 0) {
  const seen = await site.requests(route);
  return seen.length > before && seen.slice(before).every((r) => r.status >= 200 && r.status < 300);
}

try {
  const address = await host.address;
  await requireCommands(address, NEEDED);
  const page = await browser.newPage();
  await page.goto(`${address.base}/?ipc=${address.token}`);
  await signedIn(page);
  check('the demo member is signed in', true);

  await page.click('.gateway-button[aria-label="Seralune"]');
  const dashboard = await Promise.race([
    page.waitForSelector('.journey-dashboard-grid').then(() => 'cards'),
    page.waitForSelector('.journey-dashboard-state .error-notice').then(() => 'error'),
  ]);
  check('the home card opens the dashboard with its cards', dashboard === 'cards');
  check('the dashboard read the week, the feed and the messages from the partner site',
        (await answered('orlendel-journey-week')) && (await answered('orlendel-journey-feed')) && (await answered('orlendel-journey-messages')));

  await page.click('.journey-dashboard-today-action');
  await page.waitForSelector('.journey-week:not([hidden]) .lesson-reader');
  check('today\'s lesson opens on the week page', (await page.locator('.journey-lesson-mark').innerText()).startsWith('Lesson'));

  const completions = (await site.requests('orlendel-journey-lesson-completion-save')).length;
  if (await page.isChecked('#journey-lesson-complete')) {
    await page.click('label[for="journey-lesson-complete"]');
    await page.waitForSelector('#journey-lesson-complete:not([disabled])');
  }
  await page.click('label[for="journey-lesson-complete"]');
  await page.waitForSelector('.lesson-completion.is-complete');
  await page.waitForSelector('#journey-lesson-complete:not([disabled])');
  check('completing the lesson is saved on the partner site and stays checked',
        (await answered('orlendel-journey-lesson-completion-save', completions)) && (await page.isChecked('#journey-lesson-complete')));

  const reflection = `Walked through the lesson at ${new Date().toISOString()}`;
  await page.fill('#journal-composer-body', reflection);
  await page.click('.journal-voice-button');
  await page.waitForSelector('.recording-pulse');
  await page.waitForTimeout(1500);
  await page.click('.journal-voice-button');
  await page.waitForFunction(() => document.querySelector('.journal-voice-status')?.textContent === 'Voice note ready to save.');
  await page.click('.journal-feeling[data-feeling="grateful"]');
  await page.click('.journal-save-button');
  await page.waitForFunction((text) => [...document.querySelectorAll('.journal-entry-body')].some((p) => p.textContent === text), reflection);
  check('a journal entry with a voice note is saved on the partner site and listed with its player',
        (await answered('orlendel-journal-save')) && (await page.locator('.journey-journal-entry-card audio').count()) > 0);

  await page.click('.weekly-support-tabs button[aria-label="Discuss"]');
  const post = `A thought from the walk, ${Date.now()}`;
  await page.fill('#discussion-composer-body', post);
  await page.click('.comment-post-button');
  const thread = page.locator('.comment-thread', { hasText: post });
  await thread.waitFor();
  await thread.locator('.comment-reply-composer textarea').fill('  And a reply to it.  ');
  await thread.locator('.comment-reply-button').click();
  await thread.locator('.comment-reply', { hasText: 'And a reply to it.' }).waitFor();
  check('a discussion post and its reply are saved and shown', (await site.requests('orlendel-discussion-save')).filter((r) => r.status === 200).length >= 2);

  // Week one holds the demo's resources.
  await page.click('.journey-community-nav-button >> nth=1');
  await page.click('.journey-week-entry[data-week-number="1"]');
  await page.waitForSelector('.journey-week:not([hidden])');
  await page.click('.weekly-support-tabs button[aria-label="Resources"]');
  await page.click('.connection-card-main >> nth=0');
  const opened = () => /open-url: https:\/\/example\.org\/notes\//.test(host.output.text);
  check('a resource of week one opens in the browser', await cameTrue(opened), host.output.text.slice(-300));

  check('the host ends with exit code 0', (await stopHost(page, host, address)) === 0);
} catch (err) {
  fail(err);
} finally {
  await tearDown({ browsers: [chromium], hosts: [host], site });
}
finish();
