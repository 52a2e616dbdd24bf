// The kit's component harness for the browser tests: mounts one component with fixture data,
// chosen by the "kit-harness" query parameter. No navigation of the app leads here.
import { mount } from 'svelte';
import KitHarness from './KitHarness.svelte';
import { theme, hasStoredTheme } from '../lib/stores/theme.js';
import { DEFAULT_THEME } from '../lib/stores/themes.js';
import { loadAndApplyScale } from '../lib/stores/scale.js';
import { loadLanguage } from '../lib/stores/language.js';

// The page's looks and language as the app sets them at start: ?theme=ID&lang=CODE override.
export function mountKitHarness(target, name) {
  const params = new URLSearchParams(window.location.search);
  document.documentElement.dataset.kitHarness = name;
  if (params.get('theme')) theme.set(params.get('theme'));
  else if (hasStoredTheme()) theme.init();
  else theme.set(DEFAULT_THEME);
  loadAndApplyScale();
  if (params.get('lang')) loadLanguage(params.get('lang'));
  return mount(KitHarness, { target, props: { name } });
}
