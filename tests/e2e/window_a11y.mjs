// What the window's walk checks of the keyboard and of accessibility, through WebKitWebDriver: the
// pages under axe-core's rules (injected as the browser suite does), the focus going round an open
// dialog with Tab and Shift+Tab, and where the focus is. The keys are WebDriver's key actions, which
// reach the page as X's own keys do.
import { WCAG_TAGS, axeSource, violationLines, violationsInPage } from '../../ui/e2e/axe.js';

// Whether every finite animation of the page has ended (an entrance or a colour change in progress
// would be measured as the page's own).
const atRest = () => document.getAnimations().every((a) => a.effect?.getComputedTiming().endTime === Infinity || a.playState !== 'running');

// The violations of the page as it stands, one line each, beginning with `where`.
export async function axeInWindow(session, where) {
  await session.until(`${where}: the page at rest`, atRest);
  if (!(await session.execute(() => typeof window.axe === 'object'))) {
    // The page's Content-Security-Policy refuses an added script; the driver's own evaluation is
    // not the page's.
    await session.call('POST', '/execute/sync', { script: `${axeSource}; return typeof window.axe;`, args: [] });
  }
  const violations = await session.executeAsync(`function (tags, done) { (${violationsInPage})(tags).then(done, (e) => done([{ id: 'axe failed', impact: String(e), nodes: [] }])); }`, WCAG_TAGS);
  return violationLines(violations, where);
}

// A short description of the focused element, for a message.
export const focusedName = (session) =>
  session.execute(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return 'the body';
    return `${el.tagName.toLowerCase()}.${String(el.className).trim().split(/\s+/).join('.')} "${(el.getAttribute('aria-label') || el.textContent).trim().slice(0, 40)}"`;
  });

// Waits until the focus is on an element matching `selector`; false when it never comes (a key
// acts at once, so a few seconds are a long wait even on a busy machine).
export async function focusComesTo(session, selector, waitMs = 5000) {
  const patience = session.timeout;
  session.timeout = waitMs;
  try {
    await session.until(`the focus on ${selector}`, (css) => document.activeElement?.matches(css), selector);
    return true;
  } catch {
    return false;
  } finally {
    session.timeout = patience;
  }
}

// With a dialog open: Tab once more than the dialog has stops, then Shift+Tab as often, each key
// watched where the focus lands. Gives what went wrong, in words (empty when nothing did).
export async function tabAroundDialog(session, where) {
  const stops = await session.until(`${where}: the dialog with the focus`, () => {
    const dialog = document.querySelector('.modal-backdrop');
    if (!dialog || !dialog.contains(document.activeElement)) return 0;
    const controls = [...dialog.querySelectorAll('a[href], button, input, select, textarea, [tabindex]')]
      .filter((el) => el.tabIndex >= 0 && !el.disabled && el.getClientRects().length > 0);
    window.__focusTrail = [];
    window.__watchFocus = (event) => window.__focusTrail.push({ el: event.target, ring: event.target.matches(':focus-visible') });
    document.addEventListener('focusin', window.__watchFocus);
    return controls.length;
  });
  const presses = Array(stops + 1).fill('Tab');
  await session.press(...presses, ...presses.map((key) => `Shift+${key}`));
  const trail = await session.execute((forward) => {
    document.removeEventListener('focusin', window.__watchFocus);
    const dialog = document.querySelector('.modal-backdrop');
    const name = (el) => `${el.tagName.toLowerCase()}.${String(el.className).trim().split(/\s+/).join('.')}`;
    const seen = window.__focusTrail.map(({ el }) => el);
    return {
      unringed: [...new Set(window.__focusTrail.filter(({ ring }) => !ring).map(({ el }) => name(el)))],
      outside: seen.filter((el) => !dialog?.contains(el)).map(name),
      landed: seen.length,
      forward: new Set(seen.slice(0, forward)).size,
      inside: Boolean(dialog?.contains(document.activeElement)),
    };
  }, stops + 1);
  const problems = [];
  if (trail.outside.length) problems.push(`the focus left for ${[...new Set(trail.outside)].join(', ')}`);
  if (trail.landed < 2 * (stops + 1)) problems.push(`${2 * (stops + 1) - trail.landed} of ${2 * (stops + 1)} presses moved no focus`);
  if (trail.forward < stops) problems.push(`Tab went round ${trail.forward} of its ${stops} controls`);
  if (trail.unringed.length) problems.push(`Tab stops without their focus ring: ${trail.unringed.join(', ')}`);
  if (!trail.inside) problems.push(`the focus ended on ${await focusedName(session)}`);
  return problems.length ? [`${where}: ${problems.join('; ')}`] : [];
}

// With a dialog open, the menu trigger behind it neither takes the focus nor, clicked where it is
// drawn, opens the navigation. Gives what went wrong, in words.
async function nothingBehind(session, where) {
  const focused = await session.execute(() => {
    const trigger = document.querySelector('.shell-menu-trigger');
    trigger.focus();
    const took = document.activeElement === trigger;
    document.querySelector('.modal-backdrop [tabindex], .modal-backdrop button')?.focus();
    return took;
  });
  // The driver clicks where the trigger is drawn; what lies above it takes the click.
  const refused = await session.click('.shell-menu-trigger').then(() => '', (err) => err.message);
  const opened = await session.execute(() => Boolean(document.querySelector('.shell-floating-navigation')));
  const problems = [];
  if (focused) problems.push('the menu trigger behind it took the focus');
  if (opened) problems.push(`a click on the menu trigger behind it opened the navigation${refused ? '' : ' (the driver found it clickable)'}`);
  return problems.length ? [`${where}: ${problems.join('; ')}`] : [];
}

// The walk's tour of the keyboard and of accessibility in the window, page by page. What it finds
// is gathered and told by `report` in three checks: axe-core's violations, the dialogs that let the
// focus out, and the keys that did not do what they say.
export class WindowTour {
  constructor(session) {
    this.session = session;
    this.violations = [];
    this.dialogs = [];
    this.keys = [];
    this.dialogCount = 0;
  }

  async axe(where) {
    this.violations.push(...(await axeInWindow(this.session, where)));
  }

  // Presses `strokes`, then expects the focus on `selector`. A key that fails is told in the report;
  // the tour goes on from where the next step puts the focus itself.
  async keysTo(what, selector, ...strokes) {
    await this.session.press(...strokes);
    if (!(await focusComesTo(this.session, selector))) this.keys.push(`${what}: ${strokes.join(' ')} left the focus on ${await focusedName(this.session)}, not ${selector}`);
  }

  // Gives the focus to the element that `find` (run in the page with `args`) answers.
  async focus(find, ...args) {
    const found = await this.session.execute(`function () { const el = (${find}).apply(null, arguments); el?.focus(); return Boolean(el); }`, ...args);
    if (!found) throw new Error(`nothing to focus for ${find}`);
  }

  // With the focus on an actions button: Enter opens its menu at the first action, Escape closes
  // it with the focus back on the button (`escape`), and Home, End and ArrowDown reach `label`,
  // which Enter then runs.
  async menuAction(where, label, { escape = false } = {}) {
    await this.session.execute(() => {
      document.activeElement.dataset.tourOpener = '1';
      return true;
    });
    if (escape) {
      await this.keysTo(`${where}: its menu`, '.element-action-menu__button', 'Enter');
      await this.keysTo(`${where}: Escape in its menu`, '[data-tour-opener]', 'Escape');
    }
    await this.keysTo(`${where}: its menu`, '.element-action-menu__button', 'Enter');
    const index = await this.session.execute((text) => [...document.querySelectorAll('.element-action-menu__button:not(:disabled)')]
      .findIndex((el) => el.textContent.trim() === text), label);
    if (index < 0) throw new Error(`${where}: no action ${label} in its menu`);
    await this.session.press('End', 'Home', ...Array(index).fill('ArrowDown'));
    const on = await this.session.execute(() => document.activeElement?.textContent.trim());
    if (on !== label) this.keys.push(`${where}: End, Home and ${index} ArrowDown reached "${on}", not "${label}"`);
    await this.session.execute(() => {
      delete document.querySelector('[data-tour-opener]')?.dataset.tourOpener;
      return true;
    });
    await this.focus((text) => [...document.querySelectorAll('.element-action-menu__button')].find((el) => el.textContent.trim() === text), label);
    await this.session.press('Enter');
  }

  // A function that gives the focus to the actions button (`button`) of the element of `items`
  // whose text holds `text`.
  actionsOf(items, button, text) {
    return () => this.focus((list, css, words) => [...document.querySelectorAll(list)]
      .find((el) => el.textContent.includes(words))?.querySelector(css), items, button, text);
  }

  // The editor and the deletion of the member's own `what`, each opened from the menu of its
  // actions button, which `actions()` gives the focus.
  async editAndDelete(what, actions, { escape = false } = {}) {
    await this.dialog(`${what}'s editor`, async () => {
      await actions();
      await this.menuAction(what, 'Edit', { escape });
    });
    await this.dialog(`${what}'s deletion`, async () => {
      await actions();
      await this.menuAction(what, 'Delete');
    });
  }

  // A dialog opened by `open`: Tab and Shift+Tab go round it, then its close button closes it and
  // the focus comes back.
  async dialog(where, open, { axe = false, behind = false } = {}) {
    await open();
    await this.session.element('.modal-backdrop');
    if (axe) await this.axe(where);
    if (behind) this.dialogs.push(...(await nothingBehind(this.session, where)));
    this.dialogs.push(...(await tabAroundDialog(this.session, where)));
    this.dialogCount += 1;
    await this.session.click('.modal-backdrop .modal-close');
    await this.session.until(`${where}: the dialog closed`, () => !document.querySelector('.modal-backdrop'));
  }

  // Home, as a sign-in leaves it: the focus on its heading, then the skip link the first stop.
  async home(check) {
    check('after signing in the focus is on home\'s heading', await focusComesTo(this.session, '#home-title'), await focusedName(this.session));
    await this.axe('home');
    await this.keysTo('home', '.orl-skip-link', 'Tab');
  }

  // The week page with the member's saved entry `reflection`: the sub-navigation to the syllabus
  // and its week list, the entry's menu and dialogs, the tabs to the discussion, and a post of the
  // member's own with its dialogs.
  async week(reflection) {
    await this.axe('the week page');
    await this.focus(() => document.querySelector('.journey-community-nav-button[aria-pressed="true"]'));
    await this.keysTo('the sub-navigation', '.journey-community-nav-button:nth-child(2)', 'ArrowRight');
    await this.focus(() => document.querySelector('.journey-community-nav-button:nth-child(2)'));
    await this.session.press('Enter');
    await this.session.element('.journey-week-drawer .journey-week-entry');
    await this.focus(() => document.querySelector('.journey-week-list .journey-week-entry.is-active') ?? document.querySelector('.journey-week-list .journey-week-entry'));
    await this.keysTo('the syllabus\'s weeks', '.journey-week-list li:last-child .journey-week-entry', 'End');
    await this.keysTo('the syllabus\'s weeks', '.journey-week-list li:first-child .journey-week-entry', 'Home', 'ArrowUp');
    await this.session.press('Escape');
    await this.session.until('the syllabus closed', () => !document.querySelector('.journey-week-drawer'));

    await this.editAndDelete('the journal entry', this.actionsOf('.journey-journal-entry-card', '.journal-entry-actions', reflection), { escape: true });

    await this.focus(() => document.querySelector('.weekly-support-tabs .tab-btn.active'));
    await this.keysTo('the week\'s tabs', '.weekly-support-tabs .tab-btn:nth-child(2)', 'ArrowRight');
    await this.focus(() => document.querySelector('.weekly-support-tabs .tab-btn:nth-child(2)'));
    await this.session.press('Space');
    await this.session.until('the discussion tab', () => document.querySelector('.weekly-support-tabs .tab-btn.active')?.matches(':nth-child(2)') && document.querySelector('#discussion-composer-body'));
    const words = `A thought from the window at ${Date.now()}`;
    await this.session.type('#discussion-composer-body', words);
    await this.session.click('.comment-post-button');
    await this.session.until('the posted thought', (text) => [...document.querySelectorAll('[data-discussion-comment-id]')].some((p) => p.textContent.includes(text)), words);
    await this.editAndDelete('the discussion post', this.actionsOf('[data-discussion-comment-id]', '.comment-actions', words));
  }

  // The feed (its list by the keys, the post editor, a post and a reply of the member's own with
  // their dialogs), messages, and the member's own bio on the students page.
  async community() {
    await this.focus(() => document.querySelector('.journey-community-nav-button[aria-pressed="true"]'));
    await this.keysTo('the sub-navigation', '.journey-community-nav-button:nth-child(3)', 'Home', 'ArrowRight', 'ArrowRight');
    await this.focus(() => document.querySelector('.journey-community-nav-button:nth-child(3)'));
    await this.session.press('Enter');
    await this.session.element('.journey-feed-row');
    await this.axe('the feed');
    await this.dialog('the post editor', async () => {
      await this.focus(() => document.querySelector('.feed-create-post'));
      await this.session.press('Enter');
    }, { axe: true, behind: true });
    await this.session.click('.feed-create-post');
    const words = `Shared from the window at ${Date.now()}`;
    await this.session.type('#feed-post-body', words);
    await this.session.click('.feed-post-save');
    await this.session.until('the shared post in the reader', (text) => !document.querySelector('.modal-backdrop') && document.querySelector('.feed-reader')?.textContent.includes(text), words);
    await this.editAndDelete('the own post', this.actionsOf('.feed-reader', '.feed-item-actions', words));
    const reply = `Answered from the window at ${Date.now()}`;
    await this.session.type('.feed-reply-composer textarea', reply);
    await this.session.click('.feed-reply-button');
    await this.session.until('the reply', (text) => [...document.querySelectorAll('.feed-reply')].some((r) => r.textContent.includes(text)), reply);
    await this.editAndDelete('the own reply', this.actionsOf('.feed-reply', '.feed-reply-actions', reply));

    // The list by the keys, then Enter on its second row, a week's discussion, which opens in its
    // week.
    await this.focus(() => document.querySelector('.journey-feed-row'));
    const row = (n) => `[aria-rowindex="${n}"] .journey-feed-row`;
    const count = await this.session.execute(() => Number(document.querySelector('.feed-list .uel-viewport').getAttribute('aria-rowcount')));
    await this.keysTo('the feed\'s list', row(2), 'ArrowDown');
    await this.keysTo('the feed\'s list', row(count), 'End');
    await this.keysTo('the feed\'s list', row(1), 'Home');
    await this.keysTo('the feed\'s list', row(2), 'PageDown', 'PageUp', 'ArrowDown');
    await this.session.until('the second row in sight', (css) => {
      if (document.querySelector(css)) return true;
      document.querySelector('.feed-list .uel-viewport').scrollTop = 0;
      return false;
    }, row(2));
    await this.focus((css) => document.querySelector(css), row(2));
    await this.session.press('Enter');
    await this.session.element('.journey-week:not([hidden]) [data-discussion-comment-id]');

    await this.session.click('.journey-community-nav-button:nth-child(5)');
    await this.session.element('.message-row');
    await this.axe('messages');
    // A row the pointer chose, then the arrows: the focus they move shows its ring.
    await this.session.click('.journey-thread-row');
    await this.keysTo('the conversations after a click', '[aria-rowindex="2"] .journey-thread-row:focus-visible', 'ArrowDown');

    await this.session.click('.journey-community-nav-button:nth-child(6)');
    await this.session.element('.journey-member-row');
    await this.focus(() => [...document.querySelectorAll('.journey-member-row')].find((r) => r.textContent.includes('Demo Student')));
    await this.session.press('Enter');
    await this.dialog('the own bio\'s editor', async () => {
      await this.focus(() => document.querySelector('.member-bio-edit'));
      await this.session.press('Enter');
    });
  }

  report(check) {
    check('axe-core finds no violation in the window on home, the week page, the feed, the post editor, messages and settings',
          this.violations.length === 0, this.violations.join('\n'));
    check(`Tab and Shift+Tab stay in each of the ${this.dialogCount} dialogs a member opens and go round it`,
          this.dialogs.length === 0 && this.dialogCount > 0, this.dialogs.join('\n'));
    check('Enter, Space, Escape, the arrows, Home, End, Page Up and Page Down do in the window what they do in Chromium',
          this.keys.length === 0, this.keys.join('\n'));
  }
}
