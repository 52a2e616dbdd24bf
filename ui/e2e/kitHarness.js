// Opens the kit's component harness ("?kit-harness=NAME") under the scripted bridge.
import { openWithMock, scenario } from './mockBridge.js';

export async function openHarness(page, baseUrl, name, overrides = {}) {
  await page.addInitScript({ content: 'window.__kitHarnessTest = true;' });
  await openWithMock(page, `${baseUrl}?kit-harness=${encodeURIComponent(name)}`, scenario(overrides));
  await page.waitForSelector(`.kit-harness[data-harness="${name}"][data-harness-ready]`);
}
