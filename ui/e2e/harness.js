// A minimal test registry for the browser tests: each test gets a fresh page in a fresh context.
import { cameTrueWithin, limit, slowness } from './waiting.js';

const tests = [];

export { limit, slowness };

export function test(name, fn) {
  tests.push({ name, fn });
}

export function registeredTests() {
  return tests;
}

export function assert(condition, message) {
  if (!condition) throw new Error(message);
}

export function assertEqual(actual, expected, what) {
  if (actual !== expected) {
    throw new Error(`${what}: expected ${JSON.stringify(expected)}, got ${JSON.stringify(actual)}`);
  }
}

// What `measure` (a function run in the page, given `arg`) finds once the page is at rest: the
// same result in two animation frames in a row, so that a layout a slow machine is still settling
// is never taken for the page's own. Not for a page whose clock a test has stopped.
export async function atRest(page, measure, arg) {
  const frames = () => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const deadline = Date.now() + limit(10000);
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
