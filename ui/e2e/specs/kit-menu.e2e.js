import { test, assert, assertEqual } from '../harness.js';
import { openHarness } from '../kitHarness.js';

const MENU = '.element-action-menu';
const box = (page) => page.evaluate((sel) => {
  const r = document.querySelector(sel).getBoundingClientRect();
  return { left: r.left, top: r.top, right: window.innerWidth - r.right, bottom: window.innerHeight - r.bottom };
}, MENU);
// The menu's box once the spring entry has come to rest with every edge clear of the window's (the
// same box in two frames in a row), as it was seen then; a menu that rests elsewhere is measured at
// the limit and left to the edge assertions to name. A frame without the menu (while it mounts)
// keeps the wait going instead of ending it early with a box from the middle of the spring.
const restingInside = (page) => page.waitForFunction((sel) => {
  const menu = document.querySelector(sel);
  if (!menu) return false;
  const r = menu.getBoundingClientRect();
  const edges = { left: r.left, top: r.top, right: window.innerWidth - r.right, bottom: window.innerHeight - r.bottom };
  const seen = Object.values(edges).join(',');
  const still = window.__menuBoxBefore === seen;
  window.__menuBoxBefore = seen;
  return still && Object.values(edges).every((edge) => edge >= 7.5) && edges;
}, MENU, { polling: 'raf' }).then((handle) => handle.jsonValue()).catch(() => box(page));
const focused = (page) => page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? '');

test('the action menu stays inside the window at every edge, above the page', async ({ page, baseUrl }) => {
  await page.setViewportSize({ width: 900, height: 640 });
  await openHarness(page, baseUrl, 'menu');
  for (const [x, y] of [[895, 635], [0, 0], [895, 4], [3, 630]]) {
    await page.evaluate(([mx, my]) => window.__kitMenu.open({ x: mx, y: my }), [x, y]);
    await page.waitForSelector(MENU);
    const edges = await restingInside(page);
    for (const side of ['left', 'top', 'right', 'bottom']) assert(edges[side] >= 7.5, `${side} edge ${edges[side]} at ${x},${y}`);
    assertEqual(await page.evaluate((sel) => document.body.lastElementChild.matches(sel), MENU), true, 'menu is the body\'s last child');
    await page.keyboard.press('Escape');
    await page.waitForSelector(MENU, { state: 'detached' });
  }
  assertEqual(await page.textContent('.menu-harness__closes'), '4', 'Escape asked to close each time');
});

test('the action menu walks its enabled items by keyboard and reports the chosen one', async ({ page, baseUrl }) => {
  await openHarness(page, baseUrl, 'menu');
  await page.evaluate(() => window.__kitMenu.open({ x: 60, y: 60, autoFocus: true }));
  await page.waitForFunction(() => document.activeElement?.getAttribute('role') === 'menuitem');
  assertEqual(await focused(page), 'Read', 'first item focused');
  const seen = [];
  for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowUp', 'End', 'Home']) {
    await page.keyboard.press(key);
    seen.push(await focused(page));
  }
  // The disabled copy action is skipped; the walk wraps at both ends.
  assertEqual(seen.join(','), 'Edit,Share,Delete,Read,Delete,Delete,Read', 'keyboard walk');
  assertEqual(await page.locator('.element-action-menu__separator').count(), 3, 'separators between four groups');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await page.waitForSelector(MENU, { state: 'detached' });
  assertEqual(await page.textContent('.menu-harness__chosen'), 'update', 'chosen action');
});

test('the action menu focuses nothing when every action is disabled, and closes on a press outside', async ({ page, baseUrl }) => {
  await openHarness(page, baseUrl, 'menu');
  await page.evaluate(() => window.__kitMenu.open({ x: 60, y: 60, autoFocus: true, onlyDisabled: true }));
  await page.waitForSelector(MENU);
  await page.waitForTimeout(100);
  await page.keyboard.press('ArrowDown');
  assert((await focused(page)) === '', 'nothing focused');
  const title = await page.getAttribute('.element-action-menu__button >> nth=2', 'title');
  assert(title && title !== 'element_action_copy_image_unavailable', `disabled reason shown as its text: ${title}`);
  await page.mouse.click(700, 500);
  await page.waitForSelector(MENU, { state: 'detached' });
  await page.evaluate(() => window.__kitMenu.open({ x: 60, y: 60, loading: true }));
  await page.waitForSelector(`${MENU}.is-loading [role="status"]`);
  await page.evaluate(() => window.__kitMenu.open({ x: 60, y: 60, none: true }));
  await page.waitForSelector(`${MENU}:not(.is-loading) [role="status"]`);
  assert((await page.textContent(MENU)).includes('No actions available.'), 'empty state');
});

// While the menu springs in, its items move under a pointer that stays put: a press that went down
// on one item came up elsewhere, the click reached no item and the menu's action never ran. A
// press is taken only by an item that stands where it is drawn.
test('the action menu\'s items take a press only once the menu has come to rest', async ({ page, baseUrl }) => {
  await openHarness(page, baseUrl, 'menu');
  // Opened and looked at within one task, so no frame passes: the spring has not begun.
  const entering = await page.evaluate(async () => {
    window.__deleteTakesPress = () => {
      const items = [...document.querySelectorAll('.element-action-menu__button')];
      const item = items.find((b) => b.textContent.includes('Delete'));
      const r = item.getBoundingClientRect();
      return item.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
    };
    window.__kitMenu.open({ x: 60, y: 60 });
    while (!document.querySelector('.element-action-menu')) await Promise.resolve();
    await Promise.resolve();
    const animations = document.querySelector('.element-action-menu').getAnimations({ subtree: true });
    return { moving: animations.some((a) => a.playState !== 'finished'), taken: window.__deleteTakesPress() };
  });
  assertEqual(entering.moving, true, 'the menu springs in');
  assertEqual(entering.taken, false, 'an item that still moves takes the press');
  await page.waitForFunction(() => document.querySelector('.element-action-menu').getAnimations({ subtree: true }).every((a) => a.playState === 'finished'));
  assertEqual(await page.evaluate(() => window.__deleteTakesPress()), true, 'the item at rest takes the press');
  await page.click('.element-action-menu__button:has-text("Delete")');
  await page.waitForSelector(MENU, { state: 'detached' });
  assertEqual(await page.textContent('.menu-harness__chosen'), 'delete', 'chosen action');
});
