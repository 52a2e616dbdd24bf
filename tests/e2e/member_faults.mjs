// What the walks against a partner site that is away, slow or refusing share: a member's page in a
// language of their own, the programme's pages reached as a member reaches them, the error toasts
// a page showed and where they lay, the failed page's state, and the site's own record of what the
// member wrote there, read past the program.
import fs from 'node:fs/promises';
import https from 'node:https';
import path from 'node:path';
import { keepErrorToasts } from '../../ui/e2e/errorToasts.js';
import { tablesOf } from './page_texts.mjs';
import { DEMO_LOGIN, DEMO_PASSWORD, STEP_LIMIT, limit } from './host_session.mjs';

export const SIZES = [[1280, 800], [800, 600], [420, 800]];
export const LANGUAGES = ['english', 'spanish', 'french'];
export const CURRENT_COHORT = '2026-september';
// Longer than the host's retry of a transient failure and the event stream's delivery of its log
// lines: a second toast for the same failure would have shown by then.
export const SETTLE_MS = limit(2500);

// What a member's toast may not show: the back end's timing figure, a request's name or address.
export const namesTheMachinery = (text) => /\d+\.\d{3} ms|failed in|\[invoke:|wordpress\/|https?:|orlendel-/.test(text);

// With FAULT_WALK_SHOTS=DIR, a picture of every page open in `browser`, named from `prefix`: what
// the member saw when a walk failed.
export async function picturesOfEveryPage(browser, prefix) {
  const dir = process.env.FAULT_WALK_SHOTS;
  if (!dir) return;
  for (const [i, context] of browser.contexts().entries()) {
    for (const [j, open] of context.pages().entries()) {
      await open.screenshot({ path: path.join(dir, `${prefix}-${i}-${j}.png`) }).catch(() => {});
    }
  }
}

// A function giving each language's text for a key of the language tables.
export function wordsOf(uiDir) {
  const tables = tablesOf(path.join(uiDir, 'src', 'lib', 'i18n'));
  return (language) => (key) => {
    const text = tables[language][key];
    if (!text) throw new Error(`no ${language} text for ${key}`);
    return text;
  };
}

// A page in a context of its own (its own storage) that speaks `language`, at `size`, keeping every
// error toast it shows in `window.__errorToasts` and the box it came in.
export async function memberPage(browser, language, [width, height]) {
  const context = await browser.newContext({ viewport: { width, height } });
  await context.addInitScript((chosen) => localStorage.setItem('solvenar_app.language', chosen), language);
  await context.addInitScript(keepErrorToasts);
  await context.addInitScript(keepErrorToastPlaces);
  context.setDefaultTimeout(STEP_LIMIT);
  const page = await context.newPage();
  page.on('dialog', (dialog) => dialog.accept());
  return page;
}

// A programme page through the navigation's programme menu, whose entries `T` names.
export async function openProgramme(page, T, key) {
  await page.click('.shell-menu-trigger');
  await page.waitForSelector('.shell-floating-navigation');
  await page.click('.shell-navigation-journey-toggle');
  await page.locator('.shell-journey-menu-item', { hasText: T(key) }).first().click();
}

// The programme header's entries, in order: today, syllabus, feed, resources, messages, students.
export const HEADER = { today: 0, syllabus: 1, feed: 2, resources: 3, messages: 4, students: 5 };
export const openFromHeader = (page, entry) => page.click(`.journey-community-nav-button >> nth=${HEADER[entry]}`);

export const toastCount = (page) => page.evaluate(() => window.__errorToasts.length);

// The error toasts shown since the page had shown `since`, once the failure settled: each toast's
// text and the box it had when it came, with the boxes of the menu trigger and of `controls` now.
export async function toastsOfFailure(page, since, controls = []) {
  await page.waitForFunction((n) => window.__errorToasts.length > n, since, { timeout: limit(90000) });
  await page.waitForTimeout(SETTLE_MS);
  return page.evaluate(({ from, selectors }) => {
    const box = (el) => {
      const r = el.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    };
    return {
      texts: window.__errorToasts.slice(from).map((toast) => toast.querySelector('.toast-message')?.textContent.trim() ?? ''),
      places: window.__errorToastPlaces?.slice(from) ?? [],
      controls: [['the menu trigger', '.shell-menu-trigger'], ...selectors]
        .map(([name, selector]) => [name, document.querySelector(selector)])
        .filter(([, el]) => el && el.getClientRects().length > 0)
        .map(([name, el]) => ({ name, ...box(el) })),
    };
  }, { from: since, selectors: controls });
}

// Keeps, beside each error toast, the box it had once its entrance ended: a toast lives 5 s, which
// a busy machine can spend before the walk looks. Runs in the page, as an init script.
export function keepErrorToastPlaces() {
  window.__errorToastPlaces = [];
  new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (node.nodeType !== 1 || !node.matches('.toast.kind-error')) continue;
        const index = window.__errorToastPlaces.push(null) - 1;
        setTimeout(() => {
          const r = node.getBoundingClientRect();
          window.__errorToastPlaces[index] = { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
        }, 300);
      }
    }
  }).observe(document, { childList: true, subtree: true });
}

export const overlaps = (a, b) => a && b && a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

// What is wrong with the toasts of one failure, or '' when nothing is: exactly one, with `words`,
// naming no timing or request, lying over neither the menu trigger nor a control that answers it.
export function toastFaults({ texts, places, controls }, words) {
  if (texts.length !== 1) return `${texts.length} toasts: ${JSON.stringify(texts)}`;
  if (texts[0] !== words) return `the toast says "${texts[0]}", not "${words}"`;
  if (namesTheMachinery(texts[0])) return `the toast names a timing or a request: ${texts[0]}`;
  const covered = controls.filter((control) => overlaps(places[0], control)).map((control) => control.name);
  return covered.length ? `the toast ${JSON.stringify(places[0])} covers ${covered.join(', ')}` : '';
}

// A failed page's state card `card`: the opening of its error text, whether the rest waits behind
// a closed "Details" (its label), whether any markup was drawn, and whether its Try Again lies
// inside the window.
export function failedState(page, card) {
  return page.evaluate((selector) => {
    const state = document.querySelector(selector);
    if (!state) return null;
    const retry = [...state.querySelectorAll('button')].at(-1)?.getBoundingClientRect();
    const details = state.querySelector('details');
    return {
      opening: (state.querySelector('.bounded-text-opening') ?? state.querySelector('[role="alert"]'))?.textContent ?? '',
      summary: details?.querySelector('summary')?.textContent.trim() ?? null,
      restShown: details ? details.open : false,
      rest: details?.querySelector('.bounded-text-rest')?.textContent ?? '',
      markup: state.querySelectorAll('.bounded-text b, .bounded-text h1, .bounded-text p, .bounded-text title').length,
      retryInView: Boolean(retry) && retry.top >= 0 && retry.bottom <= window.innerHeight && retry.left >= 0 && retry.right <= window.innerWidth,
    };
  }, card);
}

// Reads the stand-in's own record as the demo member, past the program: `path` below the site.
export async function siteReader(site) {
  const ca = await fs.readFile(site.caFile);
  const port = Number(new URL(site.direct).port);
  const authorization = `Basic ${Buffer.from(`${DEMO_LOGIN}:${DEMO_PASSWORD}`).toString('base64')}`;
  return (target) => new Promise((resolve, reject) => {
    https.get({ host: 'localhost', port, path: target, ca, headers: { 'X-Orlendel-Authorization': authorization } }, (response) => {
      let body = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => (body += chunk));
      response.on('end', () => {
        if (response.statusCode !== 200) reject(new Error(`${target}: HTTP ${response.statusCode} ${body.slice(0, 200)}`));
        else resolve(JSON.parse(body));
      });
    }).on('error', reject);
  });
}

// The notice of a failed send under the text field `field` (the field's described-by message):
// its opening and the text behind its "Details"; null when the field shows no error.
export function composerNotice(page, field) {
  return page.$eval(field, (input) => {
    const message = document.getElementById(input.getAttribute('aria-describedby') ?? '');
    if (!message?.classList.contains('variant-error')) return null;
    return {
      opening: message.querySelector('.bounded-text-opening')?.textContent ?? '',
      rest: message.querySelector('.bounded-text-rest')?.textContent ?? '',
    };
  });
}

// How many copies of `text` the site holds as the member's message, feed post, reply, journal
// entry or discussion comment (week `week` of the current cohort).
export async function copiesOnSite(read, text, week) {
  const journey = '/wp-json/orl/v1/app/journey';
  const cohort = `cohort_id=${CURRENT_COHORT}`;
  const [messages, feed, weekView] = await Promise.all([
    read(`${journey}/messages?${cohort}`),
    read(`${journey}/feed?${cohort}&limit=60`),
    read(`${journey}/week?${cohort}&week_number=${week}`),
  ]);
  const comments = (list) => list.flatMap((c) => [c, ...comments(c.replies ?? [])]);
  const bodies = [
    ...(messages.messages ?? messages).map((m) => m.body),
    ...feed.items.filter((item) => !['journal', 'discussion'].includes(item.kind)).flatMap((item) => [item.body, ...comments(item.replies ?? []).map((r) => r.body)]),
    ...comments(weekView.discussions).map((c) => c.body),
    ...weekView.journals.map((j) => j.body),
  ];
  return bodies.filter((body) => body === text).length;
}
