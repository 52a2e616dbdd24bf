// Walks every page a member can reach through the whole program, as the demo member and as the
// demo community's administrator, in English, Spanish and French: headless Chromium drives the
// page that the headless host serves, and the host talks HTTPS to the stand-in partner site.
// Each run starts in a fresh browser context with the language chosen, signs in (the form on a
// host that has no saved sign-in yet, the saved sign-in afterwards), and goes home, dashboard,
// today's week with its lesson, journal, discussion and meeting, the syllabus and a week's
// resources, feed, students, messages, resources, settings and account; it deletes the saved
// login, signs in again, opens the study area's pages (study, reader, library, support,
// community) on the same host, and ends where the next start of the program begins: a fresh
// browser context that the saved sign-in takes to the home page.
// On every page: no console error, no raw translation key, no unfilled placeholder, and in
// Spanish and French no English text where the language has its own; and the page's main action
// works. (What each page does in depth is walked by its own tests; this is the journey.)
// Usage: node page_walk.mjs PATH/TO/solvenar-app-host PATH/TO/partner-site-standin UI_DIR
import fs from 'node:fs/promises';
import path from 'node:path';
import {
  BOOT_LIMIT,
  DEMO_LOGIN,
  DEMO_PASSWORD,
  STEP_LIMIT,
  cameTrue,
  checkList,
  commandLine,
  hostCall,
  landing,
  launchChromium,
  requireCommands,
  startHostBeside,
  startStandin,
} from './host_session.mjs';
import { textFaults, tablesOf } from './page_texts.mjs';

const [hostArg, standinArg, uiDir] = commandLine('page_walk.mjs', ['PATH/TO/solvenar-app-host', 'PATH/TO/partner-site-standin', 'UI_DIR']);

const LANGUAGE_KEY = 'solvenar_app.language';
const LANGUAGES = ['english', 'spanish', 'french'];
// Dates follow the machine's locale, not the interface's language: each run's machine speaks its language.
const LOCALES = { english: 'en-US', spanish: 'es-ES', french: 'fr-FR' };
const ROLES = [
  { name: 'member', login: DEMO_LOGIN, password: DEMO_PASSWORD, admin: false, displayName: 'Demo Student' },
  { name: 'administrator', login: 'orla', password: 'orla-admin-pass', admin: true, displayName: 'Orla Venn' },
];
const NEEDED = ['load_seralune', 'load_seralune_week', 'load_seralune_feed', 'load_seralune_members', 'load_seralune_messages',
                'load_seralune_resources', 'load_solvenar_app_catalog', 'load_acim_catalog'];

// PAGE_WALK_RUNS="member:spanish administrator:english" walks only those runs, each role's on a host
// of its own: the test tree runs each run as an entry of its own, side by side.
const chosenRuns = (process.env.PAGE_WALK_RUNS ?? '').split(/\s+/).filter(Boolean);
const chosen = (role, language) => !chosenRuns.length || chosenRuns.includes(`${role}:${language}`);

const { check, fail, finish } = checkList();
const site = await startStandin(standinArg, 'solvenar-page-walk-e2e-', ['--inline-pictures']);
const { browser, close: closeBrowser } = await launchChromium(uiDir);
const tables = tablesOf(path.join(uiDir, 'src', 'lib', 'i18n'));
const hosts = [];

class StepFault extends Error {}
function expect(ok, what) {
  if (!ok) throw new StepFault(what);
}

// Every visible text of the page, and the visible elements' accessible names, titles,
// placeholders, image descriptions and select options.
function visibleTexts() {
  const shown = (el) => Boolean(el) && el.checkVisibility({ checkVisibilityCSS: true, visibilityProperty: true });
  const seen = new Set();
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const el = node.parentElement;
    if (el && !el.closest('script, style, noscript, template') && shown(el)) seen.add(node.textContent);
  }
  for (const el of document.querySelectorAll('[aria-label], [title], [placeholder], img[alt], option')) {
    if (!shown(el.tagName === 'OPTION' ? el.closest('select') : el)) continue;
    for (const name of ['aria-label', 'title', 'placeholder', 'alt']) if (el.hasAttribute(name)) seen.add(el.getAttribute(name));
    if (el.tagName === 'OPTION') seen.add(el.textContent);
  }
  return [...seen].map((text) => text.replace(/\s+/g, ' ').trim()).filter(Boolean);
}

// A failed wait's first line, with the last two lines of Playwright's call log: what the wait last
// saw (an element covered by another, one still moving), which tells a slow page from a stuck one.
function whyFailed(err) {
  const lines = String(err?.message ?? err).split('\n').map((line) => line.trim()).filter(Boolean);
  const log = lines.indexOf('Call log:');
  return [lines[0], ...(log >= 0 ? lines.slice(log + 1).slice(-2) : [])].join(' / ');
}

// How many times the host handed a URL to the default browser so far.
const openedUrls = (host) => (host.output.text.match(/^open-url: /gm) ?? []).length;

async function walkLanguage(role, host, address, language) {
  const tag = `[${role.name} ${language}]`;
  const T = (key) => tables[language][key] || key;
  const newContext = async () => {
    const fresh = await browser.newContext({ viewport: { width: 1280, height: 900 }, locale: LOCALES[language] });
    if (language !== 'english') {
      // Sandboxed frames (the meeting player) have no storage of their own.
      await fresh.addInitScript(([key, value]) => {
        if (window === window.top && !localStorage.getItem(key)) localStorage.setItem(key, value);
      }, [LANGUAGE_KEY, language]);
    }
    return fresh;
  };
  let context = await newContext();
  const consoleErrors = [];
  const dialogTexts = [];
  const watch = (page) => {
    page.setDefaultTimeout(STEP_LIMIT);
    page.on('dialog', (dialog) => {
      dialogTexts.push(dialog.message());
      dialog.accept();
    });
    page.on('console', (message) => {
      if (message.type() === 'error') consoleErrors.push(message.text());
    });
    page.on('pageerror', (err) => consoleErrors.push(`uncaught ${err.message}`));
    return page;
  };
  let page = watch(await context.newPage());
  let failedInRow = 0;

  // One page of the journey: its body opens it and runs its main action; the page's texts are
  // audited where the body asks (`audit`) and at its end.
  async function step(name, body, { auditAtEnd = true } = {}) {
    if (failedInRow >= 3) {
      check(`${tag} ${name}`, false, 'not walked after three failed pages');
      return;
    }
    const errorsBefore = consoleErrors.length;
    const dialogsBefore = dialogTexts.length;
    const problems = new Set();
    let broke = false;
    const audit = async () => {
      for (const fault of textFaults(await page.evaluate(visibleTexts), tables, language)) problems.add(fault);
    };
    try {
      await body(audit);
      if (auditAtEnd) await audit();
    } catch (err) {
      broke = true;
      problems.add(err instanceof StepFault ? err.message : `failed: ${whyFailed(err)}`);
      // PAGE_WALK_SHOTS=DIR keeps a picture and the markup of the page where a step failed.
      const shots = process.env.PAGE_WALK_SHOTS;
      if (shots) {
        const file = path.join(shots, `${role.name}-${language}-${name.split(':')[0].replace(/\W+/g, '-')}`);
        await page.screenshot({ path: `${file}.png`, fullPage: true }).catch(() => {});
        await fs.writeFile(`${file}.txt`, String(err?.stack ?? err)).catch(() => {});
        await fs.writeFile(`${file}.html`, await page.content().catch(() => '')).catch(() => {});
      }
    }
    for (const text of consoleErrors.slice(errorsBefore)) problems.add(`console error: ${text.slice(0, 200)}`);
    for (const fault of textFaults(dialogTexts.slice(dialogsBefore), tables, language)) problems.add(`dialog: ${fault}`);
    const list = [...problems];
    failedInRow = broke ? failedInRow + 1 : 0;
    check(`${tag} ${name}`, list.length === 0, list.slice(0, 8).join(' | '));
  }

  // The floating navigation fades out after every move; a closing one is inert until it is gone.
  const NAVIGATION = '.shell-floating-navigation';
  const openMenu = async () => {
    await page.waitForSelector(`${NAVIGATION}[inert]`, { state: 'detached' });
    if (!(await page.locator(NAVIGATION).count())) await page.click('.shell-menu-trigger');
    await page.waitForSelector(`${NAVIGATION}:not([inert])`);
  };
  const viaNavigation = async (labelKey, ready) => {
    await openMenu();
    await page.click(`${NAVIGATION} .shell-navigation-items button[aria-label=${JSON.stringify(T(labelKey))}]`);
    await page.waitForSelector(ready);
    await page.waitForSelector(NAVIGATION, { state: 'detached' });
  };
  const viaJourneyMenu = async (labelKey, ready) => {
    await openMenu();
    if (!(await page.locator('#shell-seralune-menu').count())) await page.click('.shell-navigation-journey-toggle');
    await page.locator('#shell-seralune-menu:not([inert]) .shell-journey-menu-item').filter({ hasText: T(labelKey) }).click();
    await page.waitForSelector(ready);
    await page.waitForSelector(NAVIGATION, { state: 'detached' });
  };
  const weekTab = async (labelKey) => {
    await page.click(`.weekly-support-tabs button[aria-label=${JSON.stringify(T(labelKey))}]`);
    await page.waitForSelector('.weekly-support-tabs button.active[aria-label=' + JSON.stringify(T(labelKey)) + ']');
  };
  const signIn = async () => {
    await page.fill('#member-login-login', role.login);
    await page.fill('#member-login-password', role.password);
    await page.click('.member-login-actions button[type="submit"]');
    await page.waitForSelector('.shell-frame .home-page', { timeout: BOOT_LIMIT });
  };

  try {
    await page.goto(`${address.base}/?ipc=${address.token}`);
    const first = await landing(page);
    if (first === 'sign-in') {
      await step('sign-in page: the member signs in', async (audit) => {
        await audit();
        await signIn();
      });
    } else {
      check(`${tag} the saved sign-in opens the home page`, true);
    }

    await step('home: the programme card opens the dashboard', async (audit) => {
      await page.waitForSelector('.home-page .gateway-button');
      await audit();
      await page.click(`.gateway-button[aria-label=${JSON.stringify(T('orl_mode_seralune'))}]`);
      await page.waitForSelector('.journey-dashboard-grid, .journey-dashboard-state.is-error');
    }, { auditAtEnd: false });

    await step('dashboard: its cards show and today\'s lesson opens the week', async (audit) => {
      expect(await page.locator('.journey-dashboard-grid').count(), 'the dashboard shows its load error');
      await page.waitForSelector('.journey-dashboard-feed .feed-preview-entry');
      await audit();
      await page.click('.journey-dashboard-today-action');
      await page.waitForSelector('.journey-week:not([hidden]) .lesson-reader');
    }, { auditAtEnd: false });

    await step('week: the lesson is marked complete and saved', async () => {
      const before = (await site.requests('orlendel-journey-lesson-completion-save')).length;
      if (await page.isChecked('#journey-lesson-complete')) {
        await page.click('label[for="journey-lesson-complete"]');
        await page.waitForSelector('#journey-lesson-complete:not([disabled])');
      }
      await page.click('label[for="journey-lesson-complete"]');
      await page.waitForSelector('.lesson-completion.is-complete');
      await page.waitForSelector('#journey-lesson-complete:not([disabled])');
      const saved = (await site.requests('orlendel-journey-lesson-completion-save')).slice(before);
      expect(saved.length > 0 && saved.every((r) => r.status === 200), 'the completion did not reach the partner site');
    });

    await step('journal: an entry is saved and listed', async () => {
      await weekTab('orl_journey_tab_journal');
      const text = `${tag} journal ${Date.now()}`;
      await page.fill('#journal-composer-body', text);
      await page.click('.journal-feeling >> nth=0');
      await page.click('.journal-save-button');
      await page.waitForFunction((body) => [...document.querySelectorAll('.journal-entry-body')].some((p) => p.textContent === body), text);
    });

    await step('discussion: a post is saved and shown, with its menu', async (audit) => {
      await weekTab('orl_journey_tab_comments');
      const text = `${tag} discussion ${Date.now()}`;
      await page.fill('#discussion-composer-body', text);
      await page.click('.comment-post-button');
      const thread = page.locator('.comment-thread', { hasText: text });
      await thread.waitFor();
      await thread.locator('.comment-actions').first().click();
      await page.waitForSelector('.element-action-menu__button');
      await audit();
      await page.keyboard.press('Escape');
      await page.waitForSelector('.element-action-menu__button', { state: 'detached' });
    });

    await step('meeting: the week\'s meeting shows (its link opens in the browser)', async () => {
      await weekTab('orl_journey_tab_meeting');
      await page.waitForSelector('.meeting-panel .meeting-frame, .meeting-panel .zoom-join-button, .meeting-panel .meeting-placeholder');
      if (await page.locator('.meeting-panel .zoom-join-button').count()) {
        const before = openedUrls(host);
        await page.click('.meeting-panel .zoom-join-button');
        await waitFor(() => openedUrls(host) > before, 'the meeting link was not opened');
      }
    });

    await step('syllabus: week one opens from the syllabus', async (audit) => {
      await page.click('.journey-community-nav-button >> nth=1');
      await page.waitForSelector('.journey-week-entry[data-week-number="1"]');
      await audit();
      await page.click('.journey-week-entry[data-week-number="1"]');
      await page.waitForSelector('.journey-week:not([hidden])');
      await page.waitForSelector('.journey-week-entry', { state: 'detached' });
    });

    await step('week resources: a resource opens in the browser', async () => {
      await weekTab('orl_journey_tab_connections');
      const before = openedUrls(host);
      await page.click('.connection-card-main >> nth=0');
      await waitFor(() => openedUrls(host) > before, 'the resource was not opened');
    });

    await step('feed: the post editor opens, and the newest item opens in the reader or at its week', async (audit) => {
      await viaJourneyMenu('orl_journey_menu_feed', '.feed-list .journey-feed-row');
      await page.click('.feed-create-post');
      await page.waitForSelector('.modal #feed-post-title');
      await audit();
      await page.click('.modal .modal-close');
      await page.waitForSelector('.modal', { state: 'detached' });
      await audit();
      await page.click('.feed-list .journey-feed-row >> nth=0');
      await page.waitForSelector('.feed-reader-head h2, .journey-week:not([hidden]) .comment-thread');
    });

    await step('students: a member opens beside the directory; the member\'s bio editor, the administrator\'s study groups', async (audit) => {
      await viaJourneyMenu('orl_journey_menu_members', '.journey-member-row');
      await page.click('.journey-member-row:has-text("Maren Holt")');
      await page.waitForSelector('.member-detail .member-message');
      await audit();
      if (!role.admin) {
        // The member's own bio; the directory does not list the administrator.
        await page.click(`.journey-member-row:has-text(${JSON.stringify(role.displayName)})`);
        await page.click('.member-detail .member-bio-edit');
        await page.waitForSelector('.member-bio-editor #member-bio-text');
        await audit();
        await page.click('.member-bio-editor .modal-close');
        await page.waitForSelector('.member-bio-editor', { state: 'detached' });
      } else {
        await page.click('.study-groups-manage');
        await page.waitForSelector('.study-group-manager .study-group-entry');
        await audit();
        await page.click('.study-group-manager .modal-close');
        await page.waitForSelector('.study-group-manager', { state: 'detached' });
      }
    });

    await step('messages: a message is sent and shown', async () => {
      await viaJourneyMenu('orl_journey_menu_messages', '.journey-thread-row');
      await page.click('.journey-thread-row >> nth=0');
      await page.waitForSelector('#message-composer');
      const text = `${tag} message ${Date.now()}`;
      await page.fill('#message-composer', text);
      await page.click('.message-send');
      await page.waitForFunction((body) => [...document.querySelectorAll('.message-body')].some((p) => p.textContent === body), text);
    });

    await step('resources: the search narrows the list', async (audit) => {
      await viaJourneyMenu('orl_journey_menu_resources', '.journey-resource-row');
      await page.fill('#resources-search', 'no resource is called this');
      await page.waitForSelector('.resources-no-results');
      await audit();
      await page.fill('#resources-search', '');
      await page.waitForSelector('.journey-resource-row');
      if (role.admin) {
        await page.click('.resources-add');
        await page.waitForSelector('.resource-editor');
        await audit();
        await page.click('.resource-editor .modal-close');
        await page.waitForSelector('.resource-editor', { state: 'detached' });
      }
    });

    await step('settings: the theme and the language change at once', async (audit) => {
      await viaNavigation('orl_nav_settings', '.settings-page');
      await audit();
      const themeOf = () => page.locator('html').getAttribute('data-theme-id');
      const theme = await themeOf();
      const other = theme === 'light' ? 'dark' : 'light';
      await page.selectOption('#orl-theme-select', other);
      await waitFor(async () => (await themeOf()) === other, `the theme did not change to ${other}`);
      await page.selectOption('#orl-theme-select', theme);
      await waitFor(async () => (await themeOf()) === theme, `the theme did not return to ${theme}`);
      const next = LANGUAGES[(LANGUAGES.indexOf(language) + 1) % LANGUAGES.length];
      const heading = page.locator('.settings-header h1, .settings-header h2').first();
      await page.selectOption('#orl-language-select', next);
      await waitFor(async () => (await heading.innerText()) === tables[next].orl_settings_title, `the page did not switch to ${next}`);
      await page.selectOption('#orl-language-select', language);
      await waitFor(async () => (await heading.innerText()) === T('orl_settings_title'), `the page did not return to ${language}`);
      expect((await page.evaluate((key) => localStorage.getItem(key), LANGUAGE_KEY)) === language, 'the language is not stored');
    });

    await step('account: the member\'s name and role show', async () => {
      await viaNavigation('orl_nav_account', '.account-page');
      const name = await page.locator('.access-copy h2, .access-copy h3').first().innerText();
      expect(name === role.displayName, `the account shows ${name}`);
      if (role.admin) expect(await page.locator('.access-copy', { hasText: T('orl_account_wp_admin') }).count(), 'no administrator role line');
    });

    await step('sign out: Delete Saved Login returns to the sign-in page', async () => {
      await page.click('.account-credentials-delete');
      await page.waitForSelector('.member-login-form');
      const note = await page.locator('.member-login-note').innerText();
      expect(note.trim() === T('orl_account_credentials_deleted'), `the sign-in page says ${note}`);
    });

    await step('sign in again: the home page opens', async () => {
      await signIn();
    });

    // The study area's pages: no navigation leads there in this version; the component harness
    // shows them as the shell does, over the same host.
    const harness = async (name, ready) => {
      await page.goto(`${address.base}/?kit-harness=${name}&lang=${language}&ipc=${address.token}`);
      await page.waitForSelector(ready);
    };
    await page.close();
    page = watch(await context.newPage());

    await step('study: a path is chosen and the reader opens', async (audit) => {
      await harness('study', '.study-page .study-path-card');
      await page.locator('.study-path-card').nth(1).locator('.btn').click();
      await page.waitForSelector('.study-path-card.is-active');
      await page.waitForSelector('.journal-entry-card--featured, .journal-page .orl-state-card--error');
      await audit();
      await page.click('.reader-feature-actions .btn >> nth=0');
      await page.waitForSelector('.acim-section-heading h2');
    });

    await step('reader: the next section opens', async () => {
      const title = await page.locator('.acim-section-heading h2').innerText();
      await page.click('.acim-reader-footer .btn >> nth=1');
      await waitFor(async () => (await page.locator('.acim-section-heading h2').innerText()) !== title, 'the reader stayed on its section');
    });

    await step('library: a resource opens in its dialog', async (audit) => {
      await harness('library', '.library-page .study-resource-card');
      await audit();
      await page.locator('.study-resource-card').first().locator('.study-resource-footer .btn').click();
      await page.waitForSelector('.resource-detail-modal');
    });

    await step('support: a module opens in its preview', async (audit) => {
      await harness('support', '.support-feed-card');
      await audit();
      await page.locator('.support-feed-card').first().locator('.support-module-button').first().click();
      await page.waitForSelector('.support-preview[role="dialog"]');
    });

    await step('community: a poll choice is noted', async () => {
      await harness('community', '.community-page');
      await page.locator('.community-poll-choices .btn').first().click();
      await page.waitForSelector('.community-poll-notice');
    });

    await step('next start: the saved sign-in opens the home page in a fresh browser', async () => {
      await context.close();
      context = await newContext();
      page = watch(await context.newPage());
      await page.goto(`${address.base}/?ipc=${address.token}`);
      expect((await landing(page)) === 'home', 'the sign-in page opened');
      await page.waitForSelector('.home-page .gateway-button');
    });
  } catch (err) {
    check(`${tag} the walk reaches its end`, false, err?.stack ?? err);
  } finally {
    await context.close();
  }
}

// Polls a condition (the host's output, a changed attribute) for up to the step limit.
async function waitFor(condition, what) {
  if (!(await cameTrue(condition))) throw new StepFault(what);
}

async function walkRole(role, { host, address }) {
  for (const language of LANGUAGES) if (chosen(role.name, language)) await walkLanguage(role, host, address, language);
  await hostCall(address, 'graceful_shutdown').catch(() => null);
  const code = await Promise.race([host.exited, new Promise((resolve) => setTimeout(() => resolve('still running'), 10000))]);
  check(`[${role.name}] the host ends with exit code 0`, code === 0, String(code));
}

const started = Date.now();
try {
  // One host per role walked, each with its own local store and saved sign-in, on the same site.
  const roles = ROLES.filter((role) => LANGUAGES.some((language) => chosen(role.name, language)));
  if (!roles.length) throw new Error(`PAGE_WALK_RUNS names no run: ${chosenRuns.join(' ')}`);
  const roleHosts = [];
  for (const role of roles) {
    const started = await startHostBeside(site, hostArg, role.name);
    hosts.push(started.host);
    roleHosts.push(started);
  }
  await requireCommands(roleHosts[0].address, NEEDED);
  await Promise.all(roles.map((role, i) => walkRole(role, roleHosts[i])));
} catch (err) {
  fail(err);
} finally {
  await closeBrowser();
  for (const host of hosts) if (host.child.exitCode === null) host.child.kill('SIGKILL');
  await site.close();
}
console.log(`walked in ${Math.round((Date.now() - started) / 1000)} s`);
finish();
