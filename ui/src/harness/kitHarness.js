// The kit's component harness for the browser tests: mounts one component with fixture data,
// chosen by the "kit-harness" query parameter. No navigation of the app leads here.
import { mount } from 'svelte';
import KitHarness from './KitHarness.svelte';

export function mountKitHarness(target, name) {
  document.documentElement.dataset.kitHarness = name;
  return mount(KitHarness, { target, props: { name } });
}
