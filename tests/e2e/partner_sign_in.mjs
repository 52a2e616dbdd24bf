// Signs a member in through the whole program: headless Chromium drives the page that the
// headless host serves, and the host talks HTTPS to the stand-in partner site, trusting its test
// authority through app.ini. The sign-in page signs the demo member in and reaches the home page;
// a second start of the host finds the saved sign-in and skips the sign-in page; "Delete Saved
// Login" on the account page returns to the sign-in page, and a third start asks again. The site
// runs as the demonstration runs it: a picture uploaded on the account page shows in the browser,
// which does not trust the site's test authority.
// Usage: node partner_sign_in.mjs PATH/TO/solvenar-app-host PATH/TO/partner-site-standin UI_DIR
import {
  DEMO_LOGIN,
  DEMO_PASSWORD,
  checkList,
  commandLine,
  landing,
  launchBrowser,
  limit,
  requireCommands,
  startHost as startHostIn,
  startStandin,
  stopHost,
  tearDown,
} from './host_session.mjs';

const [hostArg, standinArg, uiDir] = commandLine('partner_sign_in.mjs', ['PATH/TO/solvenar-app-host', 'PATH/TO/partner-site-standin', 'UI_DIR']);

const { check, fail, finish } = checkList();
const site = await startStandin(standinArg, 'solvenar-partner-e2e-', ['--inline-pictures']);
// A 2x2 PNG.
const PICTURE = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAEUlEQVR4nGP4z8DwH4QZYAwAR8oH+WdZbrcAAAAASUVORK5CYII=',
  'base64',
);
const partnerRequests = (route) => site.requests(route);
const startHost = () => startHostIn(hostArg, site.work);

const chromium = await launchBrowser(uiDir);
const { browser } = chromium;
const hosts = [];
try {
  // First start: nothing saved, so the sign-in page; the demo member signs in.
  let host = startHost();
  hosts.push(host);
  let address = await host.address;
  await requireCommands(address, ['authenticate_wordpress_member']);
  let page = await browser.newPage();
  await page.goto(`${address.base}/?ipc=${address.token}`);
  check('a first start shows the sign-in page', (await landing(page)) === 'sign-in');
  await page.fill('#member-login-login', DEMO_LOGIN);
  await page.fill('#member-login-password', DEMO_PASSWORD);
  await page.click('.member-login-actions button[type="submit"]');
  await page.waitForSelector('.shell-frame .home-page', { timeout: limit(30000) });
  const logins = await partnerRequests('orlendel-member');
  check('the sign-in reaches the home page through the partner site',
        logins.length >= 1 && logins.at(-1).status === 200, JSON.stringify(logins));
  check('the first host ends with exit code 0', (await stopHost(page, host, address)) === 0);
  await page.close();

  // Second start: the saved sign-in is found and the sign-in page is skipped.
  const before = logins.length;
  host = startHost();
  hosts.push(host);
  address = await host.address;
  page = await browser.newPage();
  await page.goto(`${address.base}/?ipc=${address.token}`);
  check('a second start skips the sign-in page', (await landing(page)) === 'home');
  const again = await partnerRequests('orlendel-member');
  check('the saved sign-in asked the partner site again', again.length > before && again.at(-1).status === 200,
        JSON.stringify(again));

  // "Delete Saved Login" on the account page returns to the sign-in page.
  await page.click('.shell-menu-trigger');
  await page.waitForSelector('.shell-floating-navigation');
  await page.click('.shell-floating-navigation button[aria-label="Account"]');
  await page.waitForSelector('.account-page');
  const pictureBefore = await page.$eval('.profile-avatar img', (img) => img.getAttribute('src')).catch(() => null);
  await page.locator('.avatar-upload input[type="file"]').setInputFiles({ name: 'me.png', mimeType: 'image/png', buffer: PICTURE });
  const shown = await page.waitForFunction((old) => {
    const img = document.querySelector('.profile-avatar img');
    return img && img.getAttribute('src') !== old && img.complete && img.naturalWidth > 0 && img.naturalWidth;
  }, pictureBefore, { timeout: limit(30000) }).then((h) => h.jsonValue(), () => 0);
  check('an uploaded picture shows on the account page', shown === 2, String(shown));
  await page.click('.account-credentials-delete');
  await page.waitForSelector('.member-login-form', { timeout: limit(30000) });
  check('deleting the saved login returns to the sign-in page', true);
  check('the second host ends with exit code 0', (await stopHost(page, host, address)) === 0);
  await page.close();

  // Third start: nothing saved any more.
  host = startHost();
  hosts.push(host);
  address = await host.address;
  page = await browser.newPage();
  await page.goto(`${address.base}/?ipc=${address.token}`);
  check('after the deletion a new start asks for the sign-in again', (await landing(page)) === 'sign-in');
  check('the third host ends with exit code 0', (await stopHost(page, host, address)) === 0);
} catch (err) {
  fail(err);
} finally {
  await tearDown({ browsers: [chromium], hosts, site });
}
finish();
