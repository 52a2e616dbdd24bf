// One failure, one message: the page's own text where the member acted and one toast with it,
// whether the back end's log lines of the failure (its timing line, the echo of the page's own
// failure lines) arrive before the reply or after it.
import { test, assert, assertEqual, limit } from '../harness.js';
import { openWithMock, openSignedIn, openNavigation, scenario } from '../mockBridge.js';

const SITE = 'https://localhost:8443';
const refusal = (status, code, message) =>
  `Internal error: API endpoint 'wordpress/orlendel-member' returned HTTP ${status}: ` +
  JSON.stringify({ code, message, data: { status: Number.parseInt(status, 10) } });

// One failure of each class the sign-in tells apart, as the back end answers it.
export const SIGN_IN_FAILURES = [
  {
    name: 'a wrong password',
    reply: {
      error: refusal('401 Unauthorized', 'incorrect_password',
        `<strong>Error:</strong> The password you entered for the email address <strong>ada@example.org</strong> is incorrect. <a href="${SITE}/wp-login.php?action=lostpassword">Lost your password?</a>`),
    },
    text: 'The username/email or password is incorrect.',
    saved: 'Your saved sign-in no longer worked. Please sign in again.',
  },
  {
    name: 'a lock-out',
    reply: {
      error: refusal('403 Forbidden', 'too_many_retries', '<strong>Error</strong>: Too many failed login attempts. Please try again in 20 minutes.'),
    },
    text: 'Orlendel refused the sign-in',
  },
  {
    name: 'a site out of reach',
    reply: { error: `Internal error: API request failed for '${SITE}/wp-json/orl/v1/member/login': Connection refused` },
    text: 'could not verify your sign-in right now',
  },
  {
    name: 'an unexpected failure',
    reply: { error: 'Internal error: The member reply carries no user record' },
    text: 'Sign-in could not be completed.',
  },
  {
    name: 'a refusal in the reply',
    reply: { value: { authenticated: false, message: 'Membership paused by the site' } },
    text: 'Sign-in could not be completed.',
  },
];

// Longer than the mock's late echo (40 ms) and the page's own frontend_log round trip.
const settle = (page) => page.waitForTimeout(limit(400));

// The error toasts on show once the first has come and a second one had its time to come; where
// a busy machine took longer than a toast lives, the last one shown.
async function onlyMessage(page, text, where) {
  await page.waitForFunction(() => window.__errorToasts.length > 0).catch(() => {});
  await settle(page);
  const shown = await page.evaluate(() => {
    const live = [...document.querySelectorAll('.toast.kind-error')];
    return (live.length ? live : window.__errorToasts.slice(-1)).map((t) => t.textContent.trim());
  });
  assertEqual(shown.length, 1, `${where}: error toasts ${JSON.stringify(shown)}`);
  assert(shown[0].includes(text), `${where}: toast ${shown[0]}`);
}

for (const echo of ['before', 'after']) {
  for (const failure of SIGN_IN_FAILURES) {
    test(`sign-in: ${failure.name} shows its text under the password and one toast (log lines ${echo} the reply)`, async ({ page, baseUrl }) => {
      await openWithMock(page, baseUrl, { ...scenario({ authenticate_wordpress_member: [failure.reply] }), echo });
      await page.waitForSelector('.member-login-form .member-login-actions button[type="submit"]:not([disabled])');
      await page.fill('#member-login-login', 'ada@example.org');
      await page.fill('#member-login-password', 'hunter2');
      await page.click('.member-login-actions button[type="submit"]');
      await page.waitForSelector('#member-login-password-message');
      assert((await page.textContent('#member-login-password-message')).includes(failure.text), 'field message');
      await onlyMessage(page, failure.text, 'form');
      assertEqual(await page.locator('.member-login-note').count(), 0, 'no banner beside the field message');
    });

    if (!('error' in failure.reply)) continue;
    test(`saved sign-in: ${failure.name} shows its note and one toast (log lines ${echo} the reply)`, async ({ page, baseUrl }) => {
      await openWithMock(page, baseUrl, { ...scenario({ authenticate_saved_wordpress_member: [failure.reply] }), echo });
      const note = await page.waitForSelector('.member-login-note');
      const expected = failure.saved ?? failure.text;
      assert((await note.textContent()).includes(expected), `note ${await note.textContent()}`);
      await onlyMessage(page, expected, 'saved');
    });
  }
}

test('a sign-in after a deleted login replaces the "Saved login deleted" note with its own message', async ({ page, baseUrl }) => {
  const [wrong] = SIGN_IN_FAILURES;
  await openSignedIn(page, baseUrl, { authenticate_wordpress_member: [wrong.reply] });
  await openNavigation(page);
  await page.click('.shell-floating-navigation button[aria-label="Account"]');
  await page.click('.account-credentials-delete');
  await page.waitForSelector('.member-login-note');
  await page.fill('#member-login-login', 'ada@example.org');
  await page.fill('#member-login-password', 'wrong');
  await page.click('.member-login-actions button[type="submit"]');
  await page.waitForSelector('#member-login-password-message');
  assertEqual(await page.locator('.member-login-note').count(), 0, 'old note gone');
  await onlyMessage(page, wrong.text, 'after sign-out');
});

for (const echo of ['before', 'after']) {
  test(`a failed Delete Saved Login says so on the account page, with one toast (log lines ${echo} the reply)`, async ({ page, baseUrl }) => {
    await openSignedIn(page, baseUrl, {
      clear_wordpress_member_credentials: [{ error: 'Storage error: database is locked' }, { value: null }],
    }, { echo });
    await openNavigation(page);
    await page.click('.shell-floating-navigation button[aria-label="Account"]');
    await page.click('.account-credentials-delete');
    const message = await page.waitForSelector('#account-credentials-message');
    assertEqual(await message.textContent().then((t) => t.trim()), 'Saved login could not be deleted.', 'message where the member clicked');
    assertEqual(await message.getAttribute('role'), 'alert', 'announced');
    await onlyMessage(page, 'Saved login could not be deleted.', 'account');
    assert(await page.isVisible('.account-page'), 'the page stays');
    await page.click('.account-credentials-delete');
    await page.waitForSelector('.member-login-note');
  });
}

test('the mock logs like the back end: timing lines and the "[UI] " echo, redacted', async ({ page, baseUrl }) => {
  await openWithMock(page, baseUrl, scenario({ authenticate_wordpress_member: [SIGN_IN_FAILURES[0].reply] }));
  await page.evaluate(() => {
    window.__lines = [];
    const bridge = window.__solvenar;
    const original = bridge.onEvent;
    bridge.onEvent = (name, payload) => {
      if (name === 'system_log') window.__lines.push(payload);
      original?.(name, payload);
    };
  });
  await page.waitForSelector('.member-login-form .member-login-actions button[type="submit"]:not([disabled])');
  await page.fill('#member-login-login', 'ada@example.org');
  await page.fill('#member-login-password', 'hunter2');
  await page.click('.member-login-actions button[type="submit"]');
  await page.waitForSelector('#member-login-password-message');
  await settle(page);
  const lines = await page.evaluate(() => window.__lines);
  const timing = lines.find((l) => l.message.startsWith('Authenticate Solvenar App WordPress member failed in '));
  assert(timing && timing.level === 'error' && /failed in \d+\.\d{3} ms: Internal error/.test(timing.message), JSON.stringify(lines));
  assert(timing.message.includes('[redacted-email]') && !timing.message.includes('ada@example.org'), 'redacted');
  assert(lines.some((l) => l.message.startsWith('[UI] [invoke:authenticate_wordpress_member] ')), 'echo of the failure line');
});
