import fs from 'node:fs';
import { test, assert, assertEqual, atRest, textShownBy } from '../harness.js';
import { openWithMock, openSignedIn, openNavigation, scenario, MEMBER } from '../mockBridge.js';

const PASSWORD_MESSAGE = '#member-login-password-message';
const calls = (page, cmd) => page.evaluate((name) => window.__mockCalls.filter((c) => c.cmd === name), cmd);

async function openSignIn(page, baseUrl, overrides) {
  await openWithMock(page, baseUrl, scenario({ save_wordpress_member_credentials: [{ value: null }], ...overrides }));
  await page.waitForSelector('.member-login-form');
}

async function submit(page, login, password) {
  await page.fill('#member-login-login', login);
  await page.fill('#member-login-password', password);
  await page.click('.member-login-actions button[type="submit"]');
}

test('sign-in failures read as their class, keep the fields and never log the password', async ({ page, baseUrl }) => {
  const cases = [
    [{ error: 'Partner error: HTTP 429 Too Many Requests' }, 'The Orlendel site refused'],
    [{ value: { authenticated: false, message: 'incorrect_password for hunter2' } }, 'The username/email or password is incorrect.'],
    [{ error: 'Partner error: HTTP 503 from the site' }, 'could not verify your sign-in right now'],
    [{ error: 'something odd' }, 'Sign-in could not be completed.'],
    [{ value: { authenticated: false } }, 'Sign-in could not be completed.'],
  ];
  await openSignIn(page, baseUrl, { authenticate_wordpress_member: cases.map(([reply]) => reply) });
  for (const [, text] of cases) {
    const before = (await calls(page, 'authenticate_wordpress_member')).length;
    await submit(page, 'ada@example.org', 'hunter2');
    await page.waitForFunction((n) => window.__mockCalls.filter((c) => c.cmd === 'authenticate_wordpress_member').length > n, before);
    await page.waitForSelector('.member-login-actions button[type="submit"]:not([disabled])');
    const shown = await page.textContent(PASSWORD_MESSAGE);
    assert(shown.includes(text) || (text.startsWith('The Orlendel') && shown.startsWith('Orlendel refused')), `message ${shown}`);
    assertEqual(await page.inputValue('#member-login-password'), 'hunter2', 'password kept');
  }
  assertEqual((await calls(page, 'save_wordpress_member_credentials')).length, 0, 'no save');
  const lines = (await calls(page, 'frontend_log')).map((c) => c.args.message);
  assert(lines.some((line) => line.includes('[redacted]')), 'redacted cause logged');
  assert(!lines.some((line) => line.includes('hunter2')), 'password in a log line');
});

const words = (lang) => JSON.parse(fs.readFileSync(new URL(`../../src/lib/i18n/${lang}.product.json`, import.meta.url))).strings;

for (const [lang, [width, height]] of [['english', [1280, 800]], ['spanish', [800, 600]], ['french', [420, 800]]]) {
  test(`${lang} at ${width}x${height}: emptied fields after a wrong password get the page's own "enter both" text, not the browser's`, async ({ page, baseUrl }) => {
    const table = words(lang);
    await page.setViewportSize({ width, height });
    await page.addInitScript((id) => localStorage.setItem('solvenar_app.language', id), lang);
    await openSignIn(page, baseUrl, { authenticate_wordpress_member: [{ value: { authenticated: false, message: 'incorrect_password' } }] });
    await submit(page, 'ada@example.org', 'wrong');
    await page.waitForFunction((text) => document.querySelector('#member-login-password-message')?.textContent === text, table.orl_member_login_invalid_credentials);
    await submit(page, '', '');
    await page.waitForFunction((text) => document.querySelector('#member-login-password-message')?.textContent === text, table.orl_account_wp_required);
    assertEqual((await calls(page, 'authenticate_wordpress_member')).length, 1, 'no second command');
  });
}

test('a blank password is refused without a command; a trailing blank warns and is sent as typed', async ({ page, baseUrl }) => {
  await openSignIn(page, baseUrl, { authenticate_wordpress_member: [{ value: MEMBER.access }] });
  await page.fill('#member-login-login', 'ada@example.org');
  await page.fill('#member-login-password', 'pw ');
  assertEqual(
    await page.textContent(PASSWORD_MESSAGE),
    'This password contains surrounding or invisible whitespace. Check it carefully before signing in.',
    'warning',
  );
  await submit(page, 'ada@example.org', '   ');
  assertEqual(await page.textContent(PASSWORD_MESSAGE), 'Enter your email or username and your password.', 'required');
  assertEqual((await calls(page, 'authenticate_wordpress_member')).length, 0, 'no command');
  await page.fill('#member-login-password', 'pw ');
  await page.click('.member-login-actions button[type="submit"]');
  await page.waitForSelector('.shell-frame .home-page');
  const [auth] = await calls(page, 'authenticate_wordpress_member');
  const [save] = await calls(page, 'save_wordpress_member_credentials');
  assertEqual(auth.args.password, 'pw ', 'sent with the blank');
  assertEqual(save.args.password, 'pw ', 'saved with the blank');
  assertEqual(save.args.sessionToken, 'token-1', 'session bound');
});

test('while the saved sign-in runs the form is disabled and the status shows', async ({ page, baseUrl }) => {
  await openWithMock(page, baseUrl, scenario({ authenticate_saved_wordpress_member: [{ hang: true }] }));
  await page.waitForSelector('.member-login-status');
  assert(await page.isDisabled('#member-login-login'), 'login disabled');
  assert(await page.isDisabled('.member-login-actions button[type="submit"]'), 'submit disabled');
  assert(await page.isDisabled('.member-login-actions .button-ghost, .member-login-actions button:not([type="submit"])'), 'reset disabled');
});

async function openAccount(page, baseUrl, user, overrides = {}) {
  const member = { ...MEMBER, access: { ...MEMBER.access, user } };
  await openSignedIn(page, baseUrl, { authenticate_saved_wordpress_member: [{ value: member }], ...overrides });
  await openNavigation(page);
  await page.click('.shell-floating-navigation button[aria-label="Account"]');
  await page.waitForSelector('.account-page');
}

test('the account page falls back to the e-mail, then to "Orlendel member" with initials', async ({ page, baseUrl }) => {
  await openAccount(page, baseUrl, { id: 3, email: 'grace@example.org' });
  assertEqual(await page.textContent('.account-name'), 'grace@example.org', 'e-mail as name');
});

test('a member without name or e-mail reads "Orlendel member" and "OR"', async ({ page, baseUrl }) => {
  await openAccount(page, baseUrl, { id: 3 });
  assertEqual(await page.textContent('.account-name'), 'Orlendel member', 'name');
  assertEqual((await page.textContent('.profile-avatar')).trim(), 'OR', 'initials');
});

test('a picture one byte over 2 MiB is refused without a command; exactly 2 MiB is sent and shown', async ({ page, baseUrl }) => {
  const reply = { ...MEMBER.access, user: { ...MEMBER.access.user, avatarUrl: 'https://pics.example.org/avatar/7.png' } };
  await openAccount(page, baseUrl, { ...MEMBER.access.user, avatarUrl: 'https://pics.example.org/avatar/7.png' }, {
    update_wordpress_member_avatar: [{ value: reply }],
  });
  const before = await page.getAttribute('.profile-avatar img', 'src');
  const input = page.locator('.avatar-upload input[type="file"]');
  const limit = 2 * 1024 * 1024;
  await input.setInputFiles({ name: 'big.png', mimeType: 'image/png', buffer: Buffer.alloc(limit + 1) });
  await page.waitForSelector('.avatar-upload .field-message');
  assertEqual(await page.textContent('.avatar-upload .field-message'), 'Choose an image smaller than 2 MB.', 'too large');
  await input.setInputFiles({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('hi') });
  assertEqual(await page.textContent('.avatar-upload .field-message'), 'Choose an image file.', 'not an image');
  assertEqual((await calls(page, 'update_wordpress_member_avatar')).length, 0, 'no upload');
  await input.setInputFiles({ name: 'me.gif', mimeType: 'image/gif', buffer: Buffer.alloc(limit, 1) });
  await page.waitForFunction((old) => document.querySelector('.profile-avatar img')?.getAttribute('src') !== old, before);
  const [sent] = await calls(page, 'update_wordpress_member_avatar');
  assertEqual(sent.args.contentType, 'image/gif', 'type');
  assertEqual(sent.args.fileName, 'me.gif', 'name');
  assertEqual(Buffer.from(sent.args.avatarBase64, 'base64').length, limit, 'bytes');
  assertEqual(await page.locator('.avatar-upload .field-message').count(), 0, 'no error');
});

test('home shows five cards; only Seralune opens, the others are coming soon', async ({ page, baseUrl }) => {
  await openSignedIn(page, baseUrl);
  await page.waitForSelector('.home-page');
  assertEqual(await page.textContent('.home-version'), 'Version 1.0.4', 'version');
  assertEqual(await page.locator('.gateway-coming-soon').count(), 4, 'coming soon tags');
  for (const label of ['Study', 'Support', 'Community', 'Tools & Materials']) {
    assert(await page.isDisabled(`.gateway-button[aria-label="${label} Coming soon"]`), `${label} disabled`);
  }
  await page.click('.gateway-button[aria-label="Seralune"]');
  await page.waitForSelector('.shell-content-area[data-page="journey"]');
});

test('choosing Español changes every text at once, is stored and survives a restart', async ({ page, baseUrl }) => {
  await openSignedIn(page, baseUrl);
  await openNavigation(page);
  await page.click('.shell-floating-navigation button[aria-label="Settings"]');
  await page.waitForSelector('.settings-page');
  await page.selectOption('#orl-language-select', 'spanish');
  await page.waitForFunction(() => document.querySelector('.settings-header h1')?.textContent === 'Configuración');
  assertEqual(await page.evaluate(() => localStorage.getItem('solvenar_app.language')), 'spanish', 'stored');
  assertEqual(await page.textContent('#orl-last-reader-location').catch(() => ''), '', 'input has no text node');
  assertEqual(await page.inputValue('#orl-last-reader-location'), 'Aún no se ha abierto', 'reader location');
  await page.reload();
  await page.waitForSelector('.shell-frame .home-page');
  assertEqual(await page.textContent('.home-version'), 'Versión 1.0.4', 'version line');
  assertEqual(await page.textContent('.gateway-coming-soon'), 'Próximamente', 'coming soon');
});

test('settings: auto focus shows its sliders, colours show their note, avatars clear with a status', async ({ page, baseUrl }) => {
  await openSignedIn(page, baseUrl);
  await openNavigation(page);
  await page.click('.shell-floating-navigation button[aria-label="Settings"]');
  await page.waitForSelector('.settings-page');
  assertEqual(await page.locator('.auto-focus-distance-setting').count(), 0, 'sliders hidden');
  await page.click('label[for="orl-auto-focus-activity"].label-text, .switch-container .switch');
  await page.waitForSelector('.auto-focus-distance-setting');
  assertEqual(await page.evaluate(() => localStorage.getItem('AutoFocusOnActivity')), 'true', 'stored');
  const colourNote = await textShownBy(page, '.settings-color-note', () => page.locator('#orl-color-primary').evaluate((el) => {
    el.value = '#123456';
    el.dispatchEvent(new Event('input', { bubbles: true }));
  }));
  assert(colourNote.length > 0, 'colour note');
  assertEqual(
    await page.evaluate(() => document.documentElement.style.getPropertyValue('--ui-accent')),
    '#123456',
    'accent',
  );
  await page.click('.settings-colors-reset');
  await page.waitForSelector('.settings-color-note', { state: 'detached' });
  assertEqual(
    await textShownBy(page, '.settings-avatars-status', () => page.click('.settings-avatars-clear')),
    'Profile avatars cleared. They will refresh as you open them.',
    'status',
  );
  await page.evaluate(() => {
    const el = document.querySelector('#orl-ui-scale');
    el.value = '1.5';
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
  assertEqual(await page.evaluate(() => localStorage.getItem('fellgrove_ui_scale')), '1.5', 'scale stored');
  assertEqual(await page.evaluate(() => document.documentElement.style.getPropertyValue('--ui-scale')), '1.5', 'scale applied');
});

test('home: a disabled card\'s title and its tag never overlap nor cut each other, in every language, where the tag is a badge: down to 400 pixels and in low windows', async ({ page, baseUrl }) => {
  for (const lang of ['english', 'spanish', 'french']) {
    await page.addInitScript((id) => localStorage.setItem('solvenar_app.language', id), lang);
    await openSignedIn(page, baseUrl);
    await page.waitForSelector('.home-page .gateway-coming-soon');
    for (const [width, height] of [[1280, 600], [800, 600], [440, 800], [420, 800], [400, 800]]) {
      await page.setViewportSize({ width, height });
      const cards = await atRest(page, () => [...document.querySelectorAll('.gateway-item.is-disabled')].map((item) => {
        const box = (el) => el.getBoundingClientRect().toJSON();
        const label = item.querySelector('.gateway-label');
        return { name: label.textContent, label: box(label), tag: box(item.querySelector('.gateway-coming-soon')), card: box(item.querySelector('.gateway-button')), clipped: label.scrollWidth > label.clientWidth + 1 };
      }));
      for (const { name, label, tag, card, clipped } of cards) {
        const at = `${lang} ${width}x${height} "${name}"`;
        const meet = label.left < tag.right && tag.left < label.right && label.top < tag.bottom && tag.top < label.bottom;
        assert(!meet, `${at}: the tag ${JSON.stringify(tag)} lies over the title ${JSON.stringify(label)}`);
        assert(!clipped && label.bottom <= card.bottom + 0.5 && tag.bottom <= card.bottom + 0.5, `${at}: cut by the card`);
      }
    }
  }
});
