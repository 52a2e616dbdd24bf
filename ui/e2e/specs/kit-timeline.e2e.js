import { test, assert, assertEqual, limit } from '../harness.js';
import { openHarness } from '../kitHarness.js';

const scale = (page) => page.textContent('.timeline-hud__scale');
const until = (page, fn, arg) => page.waitForFunction(fn, arg, { timeout: limit(8000) });

async function openTimeline(page, baseUrl) {
  await page.setViewportSize({ width: 1280, height: 760 });
  await openHarness(page, baseUrl, 'timeline');
  await page.waitForSelector('.timeline-view canvas');
  await until(page, () => document.querySelector('.timeline-hud__count')?.textContent.includes('2 elements'));
}

test('the timeline zooms from milliseconds to the cosmic scale and back by presets, wheel and keys', async ({ page, baseUrl }) => {
  await openTimeline(page, baseUrl);
  assert((await scale(page)).includes('Years'), 'opens on years');
  await page.click('.timeline-zoom-micro');
  await until(page, () => document.querySelector('.timeline-hud__scale').textContent.includes('Milliseconds'));
  assert(await page.isVisible('.timeline-hud__now.is-following'), 'micro follows now');
  const box = await page.locator('.timeline-view canvas').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.wheel(0, 100);
  await page.evaluate(() => {
    const canvas = document.querySelector('.timeline-view canvas');
    for (let i = 0; i < 450; i++) canvas.dispatchEvent(new WheelEvent('wheel', { deltaY: 100, clientX: 640, clientY: 300, bubbles: true, cancelable: true }));
  });
  await until(page, () => document.querySelector('.timeline-hud__scale').textContent.includes('Cosmic'));
  await page.click('.timeline-zoom-human');
  await until(page, () => document.querySelector('.timeline-hud__scale').textContent.includes('Eras'));
  for (let i = 0; i < 8; i++) await page.keyboard.press('ArrowUp');
  await until(page, () => document.querySelector('.timeline-hud__scale').textContent.includes('Years'));
});

test('the timeline jumps to a time-travel preset and Home locks it to now again', async ({ page, baseUrl }) => {
  await openTimeline(page, baseUrl);
  await page.click('.timeline-jump-pyramids');
  await until(page, () => /^25\d\d BC/.test(document.querySelector('.timeline-hud__now').textContent));
  await until(page, () => document.querySelector('.timeline-hud__span').textContent.includes('6'));
  assertEqual(await page.isVisible('.timeline-hud__now.is-following'), false, 'not following after a jump');
  assert((await page.textContent('.timeline-follow-now')).includes('Lock to now'), 'sidebar offers to lock');
  await page.keyboard.press('Home');
  await until(page, () => document.querySelector('.timeline-hud__now').classList.contains('is-following'));
  await until(page, () => !document.querySelector('.timeline-hud__now').textContent.includes('BC'));
  await page.click('.timeline-jump-start');
  await until(page, () => document.querySelector('.timeline-hud__now').textContent.includes('13,8'));
  await until(page, () => document.querySelector('.timeline-hud__scale').textContent.includes('Cosmic'));
});

test('the timeline creates an element from its panel and frames it', async ({ page, baseUrl }) => {
  await openTimeline(page, baseUrl);
  await page.click('.timeline-add-button');
  await page.click('.timeline-type-choice >> nth=0');
  await page.waitForSelector('#evt-label');
  assertEqual(await page.isDisabled('.timeline-element-form button[type="submit"]'), true, 'invalid until filled');
  await page.fill('#evt-label', 'Harness visit');
  await page.fill('#evt-start-date', '2030-03-01');
  await page.fill('#evt-finish-date', '2030-03-03');
  await page.fill('#evt-category', 'Travel');
  assert((await page.textContent('.timeline-element-form__duration')).includes('2d 0h'), 'duration line');
  await page.click('.timeline-element-form button[type="submit"]');
  await page.waitForSelector('.timeline-creation-panel', { state: 'detached' });
  const created = await page.evaluate(() => window.__kitTimeline.created);
  assertEqual(created.length, 1, 'one element created');
  assertEqual(created[0].elementType, 'Event', 'type');
  assertEqual(created[0].endSec - created[0].startSec, 2 * 86400, 'two days');
  await until(page, () => [...document.querySelectorAll('.timeline-sidebar__element')].some((b) => b.textContent.includes('Harness visit')));
  await until(page, () => document.querySelector('.timeline-hud__now').textContent.startsWith('2030'));
});

test('the element list shows a timeline structure in its read-only timeline perspective', async ({ page, baseUrl }) => {
  await page.setViewportSize({ width: 1280, height: 760 });
  await openHarness(page, baseUrl, 'list');
  await page.evaluate(() => window.__kitList.use('iam'));
  await page.click('.uel-perspectives [role="tab"]:nth-child(3)');
  await page.waitForSelector('.uel-stage-timeline .timeline-view canvas');
  await until(page, () => document.querySelector('.timeline-hud__count')?.textContent.includes('element'));
  for (const absent of ['.timeline-add-button:not([disabled])', '.timeline-sidebar .structure-grid', '.timeline-audit']) assertEqual(await page.locator(absent).count(), 0, absent);
  await page.click('.timeline-jump-industrial');
  // A type first met after the opening load starts selected; switching it off hides its element.
  const frameType = page.locator('.timeline-sidebar .switch-container', { hasText: 'Frame (1)' });
  await frameType.waitFor();
  await until(page, () => document.querySelector('.timeline-hud__count').textContent.startsWith('1 '));
  await frameType.locator('.slider').click();
  await until(page, () => document.querySelector('.timeline-hud__count').textContent.startsWith('0 '));
  // The kit asks for element definitions the back end does not offer; the failure is only logged.
  const asked = await page.evaluate(() => window.__mockCalls.filter((c) => c.cmd === 'get_element_type_definitions').length);
  assertEqual(asked, 1, 'definitions asked once');
});

test('at 800x600 the creation panel fits the stage: its bar, close button and first field can be reached', async ({ page, baseUrl }) => {
  await openTimeline(page, baseUrl);
  await page.setViewportSize({ width: 800, height: 600 });
  await page.click('.timeline-add-button');
  await page.click('.timeline-type-choice >> nth=0');
  await page.waitForSelector('#evt-label');
  const layout = await page.evaluate(() => {
    const rect = (el) => el.getBoundingClientRect();
    const stage = rect(document.querySelector('.timeline-creation-panel').offsetParent);
    const panel = rect(document.querySelector('.timeline-creation-panel'));
    const reachable = (selector) => {
      const el = document.querySelector(selector);
      const box = rect(el);
      return el.contains(document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2));
    };
    const body = document.querySelector('.timeline-creation-panel__body');
    return {
      inside: panel.top >= stage.top && panel.bottom <= stage.bottom && panel.left >= stage.left && panel.right <= stage.right,
      panel: [panel.top, panel.bottom].map(Math.round), stage: [stage.top, stage.bottom].map(Math.round),
      bar: reachable('.timeline-creation-panel__bar span'), close: reachable('.timeline-creation-panel__close'), label: reachable('#evt-label'),
      scrolls: getComputedStyle(body).overflowY === 'auto' && body.scrollHeight > body.clientHeight,
    };
  });
  assert(layout.inside, `panel ${layout.panel} outside the stage ${layout.stage}`);
  assert(layout.bar && layout.close && layout.label, `reachable: ${JSON.stringify(layout)}`);
  assert(layout.scrolls, 'the form scrolls inside the panel');
  await page.click('.timeline-creation-panel__close');
  await page.waitForSelector('.timeline-creation-panel', { state: 'detached' });
});
