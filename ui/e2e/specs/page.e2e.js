import { test, assert, assertEqual } from '../harness.js';
import { openWithMock, scenario, stepEvents, MEMBER } from '../mockBridge.js';

test('the built page opens with its title', async ({ page, baseUrl }) => {
  await page.goto(baseUrl);
  assertEqual(await page.title(), 'Solvenar App | Quorvane', 'title');
});

test('without a saved sign-in the boot screen gives way to the sign-in page without a message', async ({ page, baseUrl }) => {
  await openWithMock(page, baseUrl, scenario());
  await page.waitForSelector('.boot-screen');
  await page.waitForSelector('.member-login-screen');
  assertEqual(await page.locator('.member-login-note').count(), 0, 'startup notes');
  const calls = await page.evaluate(() => window.__mockCalls.map((c) => c.cmd));
  assert(calls.indexOf('start_boot_sequence') < calls.indexOf('bootstrap_acim_user'), `call order ${calls}`);
  const saved = await page.evaluate(() => window.__mockCalls.find((c) => c.cmd === 'authenticate_saved_wordpress_member'));
  assertEqual(saved.args.sessionToken, 'token-1', 'token of the saved sign-in call');
  assertEqual(await page.evaluate(() => document.documentElement.dataset.themeId), 'orlendel', 'first-start theme');
  assertEqual(await page.evaluate(() => localStorage.getItem('theme')), 'orlendel', 'stored theme');
});

test('boot progress follows the step and element events', async ({ page, baseUrl }) => {
  await openWithMock(
    page,
    baseUrl,
    scenario({
      start_boot_sequence: [
        {
          events: [
            ...stepEvents(['core', 'dimensions', 'affinity_matrix', 'elements']),
            ['engine_init_step', { step_id: 'interactive_intelligence', status: 'started' }],
            ['engine_init_element', { step_id: 'elements', element_type: 'ACIMSection', element_id: 'ACIM-SECTION-1', label: 'Lesson 1' }],
            ['engine_init_step', { step_id: 'ui', status: 'paused' }],
          ],
          hang: true,
        },
      ],
    }),
  );
  await page.waitForFunction(() => document.querySelector('.boot-step')?.textContent === 'Making space for reflection');
  assertEqual(await page.locator('.boot-progress-fill').getAttribute('style'), 'width: 57%;', 'progress');
  assertEqual(await page.textContent('.boot-activity'), 'Lesson 1', 'activity');
  await page.evaluate(() => window.__mockEmit('engine_init_element', { element_id: 'ORL-PATH-1' }));
  await page.waitForFunction(() => document.querySelector('.boot-activity')?.textContent === 'ORL-PATH-1');
});

test('a failed boot shows the error with Try Again, then the sign-in page with the setup message', async ({ page, baseUrl }) => {
  // The error shows only while the credit step runs (under a second): what the page showed is
  // recorded as it happens, so a test that looks late still knows.
  await page.addInitScript(() => {
    new MutationObserver(() => {
      const error = document.querySelector('.boot-error');
      if (error && [...error.querySelectorAll('button')].some((b) => b.textContent.includes('Try Again'))) window.__sawTryAgain = true;
    }).observe(document, { childList: true, subtree: true, characterData: true });
  });
  await openWithMock(page, baseUrl, scenario({ start_boot_sequence: [{ error: 'Storage error: database is locked' }] }));
  await page.waitForFunction(() => window.__sawTryAgain === true);
  const note = await page.waitForSelector('.member-login-note');
  assertEqual(
    await note.textContent(),
    'Unable to finish setup. You can sign in or restart the app and try again.',
    'startup message',
  );
  const calls = await page.evaluate(() => window.__mockCalls.map((c) => c.cmd));
  assert(!calls.includes('bootstrap_acim_user'), 'no reader session after a failed boot');
  assert(calls.includes('frontend_log'), 'the failure reached the back-end log');
});

test('a saved sign-in whose credentials no longer work lands on the sign-in page with its text and one toast', async ({ page, baseUrl }) => {
  const refused = { login: 'ada@example.org', access: { authenticated: false, message: 'incorrect_password' } };
  await openWithMock(page, baseUrl, scenario({ authenticate_saved_wordpress_member: [{ value: refused }] }));
  const note = await page.waitForSelector('.member-login-note');
  assertEqual(await note.textContent(), 'Your saved sign-in no longer worked. Please sign in again.', 'note');
  // The toast comes with the failure and lives five seconds, which a busy machine can spend before
  // the sign-in page is drawn: the toasts the page showed are counted once the failure's log line
  // has come back from the back end (an echo that is not taken for the same failure would be a
  // second toast).
  await page.waitForFunction(() => window.__mockCalls.some((c) => c.cmd === 'frontend_log' && c.answered && c.args.message.includes('no longer worked')));
  const shown = await page.evaluate(() => window.__errorToasts.map((toast) => toast.querySelector('.toast-message').textContent));
  assertEqual(JSON.stringify(shown), JSON.stringify(['Your saved sign-in no longer worked. Please sign in again.']), 'error toasts');
});

test('a saved sign-in opens the shell frame and member text stays text', async ({ page, baseUrl }) => {
  await openWithMock(page, baseUrl, scenario({ authenticate_saved_wordpress_member: [{ value: MEMBER }] }));
  await page.waitForSelector('.shell-frame .home-page');
  await page.click('.shell-menu-trigger');
  const warmed = await page.evaluate(() => window.__mockCalls.filter((c) => c.cmd === 'prewarm_wordpress_connection').map((c) => c.args));
  assertEqual(JSON.stringify(warmed), JSON.stringify([{ sessionToken: 'token-1' }]), 'the navigation asks for a partner connection ahead');
  await page.click('.shell-floating-navigation button[aria-label="Account"]');
  const name = await page.waitForSelector('.account-name');
  assertEqual(await name.textContent(), MEMBER.access.user.displayName, 'display name');
  assertEqual(await page.locator('.account-card b, .account-card .access-copy img').count(), 0, 'markup elements from member text');
});

test('signing out returns to the sign-in page with the deleted message', async ({ page, baseUrl }) => {
  await openWithMock(page, baseUrl, scenario({ authenticate_saved_wordpress_member: [{ value: MEMBER }] }));
  await page.waitForSelector('.shell-frame');
  await page.click('.shell-menu-trigger');
  await page.click('.shell-floating-navigation button[aria-label="Account"]');
  await page.click('.account-credentials-delete');
  const note = await page.waitForSelector('.member-login-note');
  assertEqual(await note.textContent(), 'Saved login deleted. Please sign in again.', 'note');
});

test('repeated error lines and their back-end echo show one toast', async ({ page, baseUrl }) => {
  await openWithMock(page, baseUrl, scenario());
  await page.waitForSelector('.member-login-screen');
  await page.evaluate(() => {
    console.error('Partner request failed: HTTP 500 from the feed');
    console.error('Partner request failed: HTTP 500 from the feed');
    window.__mockEmit('system_log', { level: 'error', message: '[UI] Partner request failed: HTTP 500 from the feed' });
  });
  await page.waitForSelector('.toast.kind-error');
  assertEqual(await page.locator('.toast.kind-error').count(), 1, 'error toasts');
  await page.click('.toast-close');
  await page.waitForFunction(() => !document.querySelector('.toast'));
});

test('at 800x600 and 420x800 a sign-in toast leaves the form and "Forgot your password?" uncovered; at 1280x800 it keeps the lower right', async ({ page, baseUrl }) => {
  const meet = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  const wrong = { error: "Internal error: API endpoint 'wordpress/orlendel-member' returned HTTP 401 Unauthorized: {\"code\":\"incorrect_password\",\"message\":\"The password you entered for the username demo is incorrect.\"}" };
  for (const [width, height] of [[1280, 800], [800, 600], [420, 800]]) {
    await page.setViewportSize({ width, height });
    await openWithMock(page, baseUrl, scenario({ authenticate_wordpress_member: [wrong] }));
    await page.waitForSelector('.member-login-form .member-login-actions button[type="submit"]:not([disabled])');
    await page.fill('#member-login-login', 'demo');
    await page.fill('#member-login-password', 'wrong-pass');
    await page.click('.member-login-actions button[type="submit"]');
    await page.waitForSelector('.toast.kind-error');
    await page.waitForFunction(() => [...document.querySelectorAll('.toast')].every((t) => t.getAnimations().every((a) => a.playState === 'finished')));
    const seen = await page.evaluate(() => ({
      toasts: [...document.querySelectorAll('.toast')].map((el) => el.getBoundingClientRect().toJSON()),
      controls: [...document.querySelectorAll('.member-login-form input, .member-login-form button, .member-login-form label')].map((el) => [el.textContent.trim() || el.id, el.getBoundingClientRect().toJSON()]),
    }));
    assert(seen.controls.some(([name]) => name === 'Forgot your password?'), 'the reset button is found');
    for (const toast of seen.toasts) for (const [name, box] of seen.controls) assert(!meet(toast, box), `${width}x${height}: the toast ${JSON.stringify(toast)} covers ${name} ${JSON.stringify(box)}`);
    if (width === 1280) assert(seen.toasts.every((t) => width - t.right <= 25 && height - t.bottom <= 25), `${width}x${height}: lower right ${JSON.stringify(seen.toasts)}`);
    await page.goto('about:blank');
  }
});
