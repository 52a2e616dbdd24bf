// The Vitest environment of the "*.svelte.test.js" files: Node, with the page's own (client)
// build of Svelte, so that the state classes they test react as they do in the page; the
// server build that the plain Node environment gets computes a derived value only once.
export default {
  name: 'svelte-runes',
  viteEnvironment: 'client',
  setup: () => ({ teardown() {} }),
};
