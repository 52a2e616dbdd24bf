import { test, assert, assertEqual, limit } from '../harness.js';
import { openHarness } from '../kitHarness.js';

const offsets = (page) => page.locator('.uel-row-frame').evaluateAll((frames) => frames.map((f) => parseFloat(f.style.getPropertyValue('--uel-motion-y')) || 0));

async function dragRow(page, id, dy, hold = 250) {
  const row = await page.locator(`.uel-row[data-element-representation-id="${id}"]`).boundingBox();
  await page.mouse.move(row.x + 300, row.y + row.height / 2);
  await page.mouse.down();
  for (let step = 1; step <= 8; step++) await page.mouse.move(row.x + 300, row.y + row.height / 2 + (dy * step) / 8);
  await page.waitForTimeout(hold);
  const during = await offsets(page);
  await page.mouse.up();
  return during;
}

test('list rows give way to a dragged row, and nothing moves while the system asks for reduced motion', async ({ page, baseUrl }) => {
  await page.emulateMedia({ reducedMotion: 'reduce' });
  await openHarness(page, baseUrl, 'list');
  await page.evaluate(() => window.__kitList.use('few'));
  await page.waitForSelector('.universal-element-list.uel-reduced-motion .uel-row');
  const still = await dragRow(page, 'EL-00002', 120);
  assert(still.every((o) => o === 0), `reduced motion moved rows: ${still}`);
  await page.emulateMedia({ reducedMotion: 'no-preference' });
  await page.waitForSelector('.universal-element-list.uel-motion-enabled');
  const moving = await dragRow(page, 'EL-00002', 120);
  assert(moving[1] > 100, `held row follows the pointer: ${moving[1]}`);
  assert(moving[2] > 20 && moving[3] > 0, `rows below give way: ${moving}`);
  await page.waitForFunction(() => [...document.querySelectorAll('.uel-row-frame')].every((f) => (parseFloat(f.style.getPropertyValue('--uel-motion-y')) || 0) === 0), null, { timeout: limit(3000) });
  assertEqual(await page.evaluate(() => window.__kitList.events.filter((e) => e.name === 'select').length), 0, 'drags select nothing');
});

test('real physics loads its engine on first use and drops the rows onto the floor', async ({ page, baseUrl }) => {
  await openHarness(page, baseUrl, 'list');
  await page.evaluate(() => window.__kitList.use('few'));
  await page.waitForSelector('.uel-row');
  const loaded = () => page.evaluate(() => performance.getEntriesByType('resource').some((e) => /\/matter-[\w-]+\.js$/.test(e.name)));
  assertEqual(await loaded(), false, 'no physics before it is asked for');
  await page.click('.uel-settings-button');
  await page.click('.uel-settings-popover .switch-container .slider');
  await page.waitForSelector('.universal-element-list.uel-physics-mode');
  await page.waitForSelector('.uel-physics-tuning');
  await page.waitForFunction(() => performance.getEntriesByType('resource').some((e) => /\/matter-[\w-]+\.js$/.test(e.name)));
  await page.waitForFunction(() => [...document.querySelectorAll('.uel-row-frame')].some((f) => Math.abs(parseFloat(f.style.getPropertyValue('--uel-motion-y')) || 0) > 1));
  const floorOk = await page.evaluate(() => {
    const viewport = document.querySelector('.uel-viewport');
    const spacer = document.querySelector('.uel-spacer').getBoundingClientRect();
    return [...document.querySelectorAll('.uel-row-frame')].every((f) => f.getBoundingClientRect().bottom <= spacer.bottom + viewport.scrollTop + 12);
  });
  assert(floorOk, 'rows stay above the floor');
  const settings = await page.evaluate(() => window.__kitList.events.filter((e) => e.name === 'settingschange').at(-1).detail.values.physicsMode);
  assertEqual(settings, true, 'reported in the settings record');
});
