// A minimal test registry for the browser tests: each test gets a fresh page in a fresh context.
import { cameTrueWithin, limit, slowness } from './waiting.js';

const tests = [];

export { limit, slowness };

// `long`: a test of a minute or more on a quiet machine. The runner starts those first, so that
// the workers end together instead of one of them finishing a long test alone.
export function test(name, fn, { long = false } = {}) {
  tests.push({ name, fn, long });
}

// The tests in the order they should start: the long ones first, each group in registration order.
export function registeredTests() {
  return [...tests.filter((t) => t.long), ...tests.filter((t) => !t.long)];
}

export function assert(condition, message) {
  if (!condition) throw new Error(message);
}

export function assertEqual(actual, expected, what) {
  if (actual !== expected) {
    throw new Error(`${what}: expected ${JSON.stringify(expected)}, got ${JSON.stringify(actual)}`);
  }
}

// Waits for every finite animation and transition to end, so that a fade or a colour change in
// progress is never measured as the page's own.
export async function settled(page) {
  await page.evaluate(() =>
    Promise.all(
      document
        .getAnimations()
        .filter((animation) => animation.effect?.getComputedTiming().endTime !== Infinity)
        .map((animation) => animation.finished.catch(() => null)),
    ),
  );
}

// What `measure` (a function run in the page, given `arg`) finds once the page is at rest: the
// same result in two animation frames in a row, so that a layout a slow machine is still settling
// is never taken for the page's own. Not for a page whose clock a test has stopped.
export async function atRest(page, measure, arg) {
  // Two frames alone can show one value twice while a transition crawls on a busy machine, so
  // every finite animation is let end first.
  const frames = async () => {
    await settled(page);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  };
  const deadline = Date.now() + limit(10000);
  await settled(page);
  let last = JSON.stringify(await page.evaluate(measure, arg));
  for (;;) {
    await frames();
    const seen = await page.evaluate(measure, arg);
    const text = JSON.stringify(seen);
    if (text === last) return seen;
    if (Date.now() > deadline) throw new Error(`the page came to no rest: ${text}`);
    last = text;
  }
}

// Waits until `check` (run here, in the test) holds, as for a dialog the page raised; fails with
// `what` once the scaled limit has passed.
export async function eventually(check, what) {
  if (!(await cameTrueWithin(check, limit(10000), 20))) throw new Error(`never came: ${what}`);
}

// The text the first element matching `selector` shows after `act` runs, for a note that stays only
// a moment: the page records it as it appears, so a busy machine that looks late still sees it.
export async function textShownBy(page, selector, act) {
  await page.evaluate((sel) => {
    window.__shownText = undefined;
    window.__shownWatch?.disconnect();
    window.__shownWatch = new MutationObserver((_, watch) => {
      const text = document.querySelector(sel)?.textContent;
      if (text === undefined) return;
      window.__shownText = text;
      watch.disconnect();
    });
    window.__shownWatch.observe(document, { childList: true, subtree: true, characterData: true });
  }, selector);
  await act();
  const seen = await page.waitForFunction(() => window.__shownText, null, { timeout: limit(10000) });
  return seen.jsonValue();
}

// What a notice (an error line, or a field's error) shows: its opening, whether Try Again stands
// between it and the disclosure, the disclosure's label and the text behind it (open or not).
export function noticeOf(page, selector) {
  return page.$eval(selector, (notice) => {
    const text = (part) => notice.querySelector(part)?.textContent ?? '';
    return {
      opening: text('.bounded-text-opening'),
      retry: Boolean(notice.querySelector('.bounded-text-action button')),
      summary: text('.bounded-text-details > summary'),
      rest: text('.bounded-text-rest'),
    };
  });
}

// The sentence a failure's notice adds to the page's own, in English.
export const TRY_AGAIN_HINT = 'Trying again in a moment may help.';
