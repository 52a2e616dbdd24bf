// A minimal test registry for the browser tests: each test gets a fresh page in a fresh context.
const tests = [];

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
