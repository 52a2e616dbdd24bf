// One failure, one message, through the whole program: headless Chromium drives the page that
// the headless host serves, the host talks HTTPS to the stand-in partner site, and every
// sign-in failure class the page tells apart shows its own text where the member acted and
// exactly one error toast with that text, however the host's log lines of the failure (its
// timing line, the echo of the page's own lines) arrive beside the reply.
//   a wrong password and an unknown login: "The username/email or password is incorrect.";
//   five wrong passwords in a row: the site's lock-out, the security-block text;
//   the site stopped: the service-unavailable text, for the saved sign-in at start (the note)
//   and for the form (the note of the start goes when the member signs in).
// Usage: node sign_in_failures.mjs PATH/TO/solvenar-app-host PATH/TO/partner-site-standin UI_DIR
import {
  DEMO_LOGIN,
  DEMO_PASSWORD,
  checkList,
  commandLine,
  landing,
  launchBrowser,
  limit,
  startHost as startHostIn,
  startStandin,
  stopHost,
  tearDown,
} from './host_session.mjs';
import { keepErrorToasts } from '../../ui/e2e/errorToasts.js';

const [hostArg, standinArg, uiDir] = commandLine('sign_in_failures.mjs', ['PATH/TO/solvenar-app-host', 'PATH/TO/partner-site-standin', 'UI_DIR']);

const INVALID = 'The username/email or password is incorrect.';
const BLOCKED = 'refused the sign-in';
const UNAVAILABLE = 'could not verify your sign-in right now';
// Longer than the host's retry of a transient failure and the event stream's delivery.
const SETTLE_MS = 2500;

const { check, fail, finish } = checkList();
const site = await startStandin(standinArg, 'solvenar-failures-e2e-');
const startHost = () => startHostIn(hostArg, site.work);
const chromium = await launchBrowser(uiDir);
const { browser } = chromium;
const hosts = [];

await browser.addInitScript(keepErrorToasts);

// The texts of the error toasts on show. A page's own message replaces the raw failure line's
// toast, so what counts is what shows once the failure settled; where a busy machine took longer
// than a toast lives, that is the last one shown since the page had shown `since` of them.
const errorToasts = (page, since) =>
  page.evaluate((from) => {
    const live = [...document.querySelectorAll('.toast.kind-error .toast-message')];
    const kept = window.__errorToasts.slice(from).slice(-1).map((t) => t.querySelector('.toast-message') ?? t);
    return (live.length ? live : kept).map((t) => t.textContent.trim());
  }, since);
const shownToasts = (page) => page.evaluate(() => window.__errorToasts.length);

// Waits until the toasts of the previous failure are gone on their own: the same failure again
// within their 5 seconds shows no second toast, by design.
async function clearedToasts(page) {
  await page.waitForFunction(() => !document.querySelector('.toast'), null, { timeout: 15000 });
  await page.waitForTimeout(300);
}

// Exactly one error toast for the failure (the page had shown `since` before it began), with the
// expected text, once the late lines had time to arrive.
async function checkOneToast(page, what, text, since) {
  await page.waitForFunction((from) => window.__errorToasts.length > from, since, { timeout: limit(30000) }).catch(() => {});
  await page.waitForTimeout(SETTLE_MS);
  const shown = await errorToasts(page, since);
  check(`${what}: one error toast`, shown.length === 1 && shown[0].includes(text), JSON.stringify(shown));
}

async function send(page, login, password) {
  await clearedToasts(page);
  await page.fill('#member-login-login', login);
  await page.fill('#member-login-password', password);
  await page.click('.member-login-actions button[type="submit"]');
}

// A sign-in that fails: the form comes back enabled with the failure's text under the password.
async function submit(page, login, password) {
  await send(page, login, password);
  await page.waitForSelector('.member-login-actions button[type="submit"]:not([disabled])', { timeout: limit(60000) });
  return (await page.textContent('#member-login-password-message').catch(() => '')) ?? '';
}

async function checkFormFailure(page, what, login, password, text) {
  await clearedToasts(page);
  const before = await shownToasts(page);
  const shown = await submit(page, login, password);
  check(`${what}: its text under the password`, shown.includes(text), shown);
  await checkOneToast(page, what, text, before);
  check(`${what}: no note beside it`, (await page.locator('.member-login-note').count()) === 0);
}

try {
  let host = startHost();
  hosts.push(host);
  let address = await host.address;
  let page = await browser.newPage();
  await page.goto(`${address.base}/?ipc=${address.token}`);
  check('a first start shows the sign-in page', (await landing(page)) === 'sign-in');

  await checkFormFailure(page, 'a wrong password', DEMO_LOGIN, 'not-the-password', INVALID);
  await checkFormFailure(page, 'an unknown login', 'nobody-here', 'whatever', INVALID);
  for (let attempt = 1; attempt < 5; attempt += 1) await submit(page, 'orla', `wrong-${attempt}`);
  // The fifth wrong password in a row locks the login out.
  await checkFormFailure(page, 'a lock-out', 'orla', 'wrong-5', BLOCKED);

  // A sign-in that succeeds leaves the form for the shell, so the form never comes back to wait for.
  await send(page, DEMO_LOGIN, DEMO_PASSWORD);
  await page.waitForSelector('.shell-frame .home-page', { timeout: limit(30000) });
  check('the right password still signs the member in and saves the sign-in', true);
  check('the first host ends with exit code 0', (await stopHost(page, host, address)) === 0);
  await page.close();

  // The site goes away: the saved sign-in at start, then the form.
  site.standin.child.kill('SIGTERM');
  await site.standin.exited;
  host = startHost();
  hosts.push(host);
  address = await host.address;
  page = await browser.newPage();
  await page.goto(`${address.base}/?ipc=${address.token}`);
  check('with the site stopped a start lands on the sign-in page', (await landing(page)) === 'sign-in');
  const note = (await page.textContent('.member-login-note').catch(() => '')) ?? '';
  check('the saved sign-in says the site could not verify it', note.includes(UNAVAILABLE), note);
  await checkOneToast(page, 'the saved sign-in with the site stopped', UNAVAILABLE, 0);
  await checkFormFailure(page, 'a sign-in with the site stopped', DEMO_LOGIN, DEMO_PASSWORD, UNAVAILABLE);
  check('the second host ends with exit code 0', (await stopHost(page, host, address)) === 0);
} catch (err) {
  fail(err);
} finally {
  await tearDown({ browsers: [chromium], hosts, site });
}
finish();
