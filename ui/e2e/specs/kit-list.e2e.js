import { test, assert, assertEqual } from '../harness.js';
import { openHarness } from '../kitHarness.js';

const ROWS = '.uel-row-frame';
const events = (page, name) => page.evaluate((n) => window.__kitList.events.filter((e) => e.name === n).map((e) => e.detail.elementRepresentation?.representationId ?? e.detail.structureId ?? null), name);

test('a list of 10,000 rows stays virtualised while it scrolls', async ({ page, baseUrl }) => {
  await page.setViewportSize({ width: 1000, height: 700 });
  await openHarness(page, baseUrl, 'list');
  await page.waitForSelector(ROWS);
  assertEqual(await page.getAttribute('.uel-viewport', 'aria-rowcount'), '10000', 'row count');
  const rendered = await page.locator(ROWS).count();
  assert(rendered > 5 && rendered < 40, `rendered rows at the top: ${rendered}`);
  await page.evaluate(() => {
    const viewport = document.querySelector('.uel-viewport');
    viewport.scrollTop = viewport.scrollHeight / 2;
  });
  await page.waitForSelector('[data-element-representation-id="EL-05001"]');
  const middle = await page.locator(ROWS).count();
  assert(middle < 40, `rendered rows in the middle: ${middle}`);
  assertEqual(await page.locator('[data-element-representation-id="EL-00001"]').count(), 0, 'first row left the page');
  await page.evaluate(() => {
    const viewport = document.querySelector('.uel-viewport');
    viewport.scrollTop = viewport.scrollHeight;
  });
  await page.waitForSelector('[data-element-representation-id="EL-10000"]');
});

test('a list row is selected by a press, by Enter, and not by a press that moves 5 pixels', async ({ page, baseUrl }) => {
  await openHarness(page, baseUrl, 'list');
  const row = page.locator('.uel-row[data-element-representation-id="EL-00002"]');
  const box = await row.boundingBox();
  await page.mouse.move(box.x + 300, box.y + 20);
  await page.mouse.down();
  await page.mouse.move(box.x + 300, box.y + 24);
  await page.mouse.up();
  assertEqual(await page.evaluate(() => window.__kitList.selectedId), 'EL-00002', 'press moving 4 pixels selects');
  const other = await page.locator('.uel-row[data-element-representation-id="EL-00003"]').boundingBox();
  await page.mouse.move(other.x + 300, other.y + 20);
  await page.mouse.down();
  await page.mouse.move(other.x + 300, other.y + 25);
  await page.mouse.up();
  assertEqual(await page.evaluate(() => window.__kitList.selectedId), 'EL-00002', 'press moving 5 pixels does not');
  await page.focus('.uel-row[data-element-representation-id="EL-00004"]');
  await page.keyboard.press('Enter');
  assertEqual(await page.evaluate(() => window.__kitList.selectedId), 'EL-00004', 'Enter selects');
  assertEqual(await page.getAttribute('.uel-row[data-element-representation-id="EL-00004"]', 'aria-selected'), 'true', 'marked selected');
  assertEqual((await events(page, 'select')).join(), 'EL-00002,EL-00004', 'select events');
});

test('dragging a list row onto another reorders the list in flat mode', async ({ page, baseUrl }) => {
  await openHarness(page, baseUrl, 'list');
  await page.evaluate(() => window.__kitList.use('many', { dragAndDropMode: 'flat' }));
  await page.waitForSelector('.universal-element-list[data-drag-and-drop-mode="flat"]');
  const from = await page.locator('.uel-row[data-element-representation-id="EL-00001"]').boundingBox();
  const to = await page.locator('.uel-row[data-element-representation-id="EL-00004"]').boundingBox();
  await page.mouse.move(from.x + 300, from.y + from.height / 2);
  await page.mouse.down();
  for (let step = 1; step <= 10; step++) await page.mouse.move(from.x + 300, from.y + from.height / 2 + ((to.y + to.height * 0.8 - from.y - from.height / 2) * step) / 10);
  await page.waitForSelector('.uel-row-frame.is-drop-after');
  await page.mouse.up();
  await page.waitForFunction(() => window.__kitList.events.some((e) => e.name === 'elementdrop'));
  const drop = await page.evaluate(() => {
    const d = window.__kitList.events.find((e) => e.name === 'elementdrop').detail;
    return { placement: d.placement, fromIndex: d.fromIndex, targetIndex: d.targetIndex, toIndex: d.toIndex, head: d.orderedRepresentationIds.slice(0, 5) };
  });
  assertEqual(JSON.stringify(drop), JSON.stringify({ placement: 'after', fromIndex: 0, targetIndex: 3, toIndex: 3, head: ['EL-00002', 'EL-00003', 'EL-00004', 'EL-00001', 'EL-00005'] }), 'drop');
  assertEqual((await page.evaluate(() => window.__kitList.order().slice(0, 4))).join(), 'EL-00002,EL-00003,EL-00004,EL-00001', 'new order shown');
  assertEqual((await events(page, 'select')).length, 0, 'a drag selects nothing');
});

test('the list harness is ready when it opens, however late its code arrives', async ({ page, baseUrl }) => {
  // A loaded machine delays the harness section's own script; opening must wait for it.
  await page.route(/ListHarness[^/]*\.js$/, async (route) => {
    await new Promise((done) => setTimeout(done, 400));
    await route.continue();
  });
  await openHarness(page, baseUrl, 'list');
  assertEqual(await page.evaluate(() => typeof window.__kitList?.use), 'function', 'harness hooks');
});

test('two quick right clicks on list rows show only the second row\'s actions', async ({ page, baseUrl }) => {
  await openHarness(page, baseUrl, 'list');
  await page.evaluate(() => window.__kitList.slowActions((rep) => (rep.representationId === 'EL-00001' ? 400 : 50)));
  await page.click('.uel-row[data-element-representation-id="EL-00001"]', { button: 'right' });
  await page.click('.uel-row[data-element-representation-id="EL-00002"]', { button: 'right' });
  await page.waitForSelector('.element-action-menu:not(.is-loading) .element-action-menu__button');
  await page.waitForTimeout(500);
  const names = await page.locator('.element-action-menu__button').allTextContents();
  assert(names.length === 3 && names.every((n) => !n.includes('EL-00001')), `actions: ${names}`);
  assertEqual(await page.evaluate(() => window.__kitList.selectedId), 'EL-00002', 'opening the menu selects');
  await page.click('.element-action-menu__button.tone-danger');
  await page.waitForFunction(() => window.__kitList.events.some((e) => e.name === 'elementactionerror'));
  assertEqual(await page.locator('.element-action-menu').count(), 1, 'a failed action leaves the menu open');
  await page.keyboard.press('Escape');
  await page.waitForSelector('.element-action-menu', { state: 'detached' });
  await page.focus('.uel-row[data-element-representation-id="EL-00003"]');
  await page.keyboard.press('Shift+F10');
  await page.waitForFunction(() => document.activeElement?.getAttribute('role') === 'menuitem');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.__kitList.events.some((e) => e.name === 'elementaction'));
  await page.waitForSelector('.element-action-menu', { state: 'detached' });
});

test('multiple selection ticks rows, honours the selectable set and reports each change', async ({ page, baseUrl }) => {
  await openHarness(page, baseUrl, 'list');
  await page.evaluate(() => window.__kitList.set({ selectionMode: 'Multiple', selectableRepresentationIds: ['EL-00001', 'EL-00003'] }));
  await page.waitForSelector('.uel-row-frame.has-selection');
  const box = (id) => page.locator(`.uel-row-frame:has([data-element-representation-id="${id}"]) input[type="checkbox"]`);
  assertEqual(await box('EL-00002').isDisabled(), true, 'not selectable');
  await box('EL-00001').check({ force: true });
  await box('EL-00003').check({ force: true });
  await box('EL-00001').uncheck({ force: true });
  assertEqual((await page.evaluate(() => window.__kitList.selectedRepresentationIds)).join(), 'EL-00003', 'bound selection');
  assertEqual((await events(page, 'selectionchange')).join(), 'EL-00001,EL-00003,EL-00001', 'changes');
  assertEqual(await page.evaluate(() => window.__kitList.selectedId), null, 'ticking does not select the row');
  await page.evaluate(() => window.__kitList.set({ selectableRepresentationIds: [] }));
  assertEqual(await box('EL-00001').isDisabled(), true, 'an empty selectable list disables every box');
});

test('an IAM source folds its branches and offers the graph and timeline perspectives', async ({ page, baseUrl }) => {
  await openHarness(page, baseUrl, 'list');
  await page.evaluate(() => window.__kitList.use('iam'));
  await page.waitForSelector('[data-element-representation-id="[1.2.3]"]');
  assertEqual(await page.locator('.uel-perspectives [role="tab"]').count(), 3, 'list, graph, timeline');
  await page.click('.uel-row[data-element-representation-id="[1.2]"] .uel-fold-toggle');
  assertEqual(await page.locator('[data-element-representation-id="[1.2.3]"]').count(), 0, 'folded subtree hidden');
  assertEqual(await page.getAttribute('.uel-viewport', 'aria-rowcount'), '12', 'row count before folding');
  await page.click('.uel-row[data-element-representation-id="[1]"] .uel-fold-toggle');
  assertEqual(await page.locator('.uel-row-frame').count(), 1, 'only the root');
  await page.click('.uel-row[data-element-representation-id="[1]"] .uel-fold-toggle');
  assertEqual(await page.locator('[data-element-representation-id="[1.2.3]"]').count(), 0, 'inner fold kept');
  await page.click('.uel-structure-pill');
  await page.click('.uel-structure-popover .structure-grid-row[aria-label="Study plan"]');
  await page.waitForSelector('.uel-structure-popover', { state: 'detached' });
  assertEqual((await events(page, 'structureselect')).join(), 'IAM-PLAIN', 'structure chosen');
  await page.waitForSelector('.uel-row[data-element-representation-id="[1.2]"][aria-label$="Weekly meeting"]');
  assertEqual(await page.locator('.uel-perspectives [role="tab"]').count(), 2, 'a plain structure has no timeline');
  await page.click('.uel-structure-pill');
  await page.click('.uel-structure-popover .structure-grid-row[aria-label="World timeline"]');
  await page.waitForSelector('.uel-row[data-element-representation-id="[1.2.3]"]');
  await page.click('.uel-perspectives [role="tab"]:nth-child(2)');
  await page.waitForSelector('.uel-graph .iam-canvas g.node');
  assertEqual(await page.evaluate(() => window.__kitList.perspective), 'graph', 'perspective written back');
  await page.click('.uel-perspectives [role="tab"]:nth-child(3)');
  await page.waitForSelector('.universal-element-list[data-perspective="timeline"] .uel-stage-timeline');
  await page.evaluate(() => window.__kitList.use('many', { perspective: 'graph' }));
  await page.waitForSelector('.universal-element-list[data-perspective="list"] .uel-row');
  assertEqual(await page.evaluate(() => window.__kitList.perspective), 'list', 'an unoffered perspective falls back to the list');
  assertEqual(await page.locator('.uel-perspectives').count(), 0, 'no selector with one perspective');
});

test('the fold toggle stays clear of the next cell and folds at every width the list is shown at', async ({ page, baseUrl }) => {
  await openHarness(page, baseUrl, 'list');
  await page.evaluate(() => window.__kitList.use('iam'));
  await page.waitForSelector('[data-element-representation-id="[1.2.3]"]');
  const toggle = '.uel-row[data-element-representation-id="[1.2]"] .uel-fold-toggle';
  for (const width of [1280, 1000, 800, 600, 420]) {
    await page.setViewportSize({ width, height: 800 });
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const hit = await page.$eval(toggle, (button) => {
      const box = button.getBoundingClientRect();
      const cell = button.closest('.uel-cell').getBoundingClientRect();
      const top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      return { onTop: button.contains(top), inside: box.left >= cell.left - 1 && box.right <= cell.right + 1, cell: Math.round(cell.width) };
    });
    assert(hit.onTop && hit.inside, `${width}: toggle ${JSON.stringify(hit)}`);
    const before = await page.locator(ROWS).count();
    await page.click(toggle);
    await page.waitForFunction((n) => document.querySelectorAll('.uel-row-frame').length < n, before);
    await page.click(toggle);
    await page.waitForFunction((n) => document.querySelectorAll('.uel-row-frame').length === n, before);
  }
});

test('the list settings hide and move columns but never the last visible one', async ({ page, baseUrl }) => {
  await openHarness(page, baseUrl, 'list');
  await page.click('.uel-settings-button');
  await page.waitForSelector('.uel-settings-popover');
  const choices = page.locator('.uel-column-choice');
  assertEqual(await choices.count(), 4, 'four default columns');
  for (const index of [0, 2, 3]) await choices.nth(index).locator('.checkbox-field').click();
  assertEqual(await choices.nth(1).locator('input').isDisabled(), true, 'last visible column locked');
  assertEqual((await page.locator('.uel-column-header').allTextContents()).join(), 'Label', 'one header');
  await page.click('.uel-reset-columns');
  await choices.nth(1).locator('button[aria-label="Move column up"]').click();
  assertEqual((await page.locator('.uel-column-header').allTextContents()).join(), 'Label,Type,Topic,CE Value', 'moved');
  const last = await page.evaluate(() => window.__kitList.events.filter((e) => e.name === 'settingschange').at(-1).detail.values.columnOrder);
  assertEqual(last.join(), 'elementDisplayLabel,elementType,elementTopic,iamCe', 'reported order');
  await page.mouse.click(500, 600);
  await page.waitForSelector('.uel-settings-popover', { state: 'detached' });
});

test('the journey lists draw their own rows with every extra feature off, and an empty list says so', async ({ page, baseUrl }) => {
  await openHarness(page, baseUrl, 'list');
  await page.evaluate(() => window.__kitList.use('journey'));
  await page.waitForSelector('.uel-custom-row .feed-row-fixture');
  for (const absent of ['.uel-context-pane', '.uel-header', '.uel-row', '.uel-settings-button']) assertEqual(await page.locator(absent).count(), 0, absent);
  assertEqual(await page.getAttribute('.universal-element-list', 'class').then((c) => c.includes('uel-reduced-motion')), true, 'motion off');
  const heights = await page.locator('.uel-row-frame').evaluateAll((frames) => frames.slice(0, 3).map((f) => f.style.height));
  assertEqual(heights.join(), '72px,72px,72px', 'display row height');
  await page.click('.uel-custom-row[data-element-representation-id="feed-2"] .feed-row-fixture');
  assertEqual(await page.evaluate(() => window.__kitList.selectedId), 'feed-2', 'row component select');
  await page.click('.uel-custom-row[data-element-representation-id="feed-3"]', { button: 'right' });
  assertEqual(await page.locator('.element-action-menu').count(), 0, 'no action menu');
  await page.evaluate(() => window.__kitList.set({ source: { kind: 'element-projections', elementProjections: [] } }));
  await page.waitForSelector('.uel-empty');
  assertEqual(await page.getAttribute('.uel-viewport', 'aria-rowcount'), '0', 'empty count');
  await page.evaluate(() => window.__kitList.use('empty'));
  await page.waitForSelector('.uel-header .uel-column-header');
  assertEqual(await page.textContent('.uel-empty'), 'No elements found.', 'empty text');
});

test('a list in dynamic-input mode offers an add button under each row, as its resolver decides', async ({ page, baseUrl }) => {
  await openHarness(page, baseUrl, 'list');
  await page.evaluate(() =>
    window.__kitList.use('few', { mode: 'dynamic-input', dynamicInputActionResolver: ({ index }) => (index === 1 ? false : index === 2 ? { disabled: true } : { detail: { at: index } }) }),
  );
  await page.waitForSelector('.universal-element-list.uel-dynamic-input.uel-reduced-motion');
  const buttons = page.locator('.uel-dynamic-input-button');
  assertEqual(await buttons.count(), 7, 'one row without a button');
  const heights = await page.locator('.uel-row-frame').evaluateAll((frames) => frames.map((f) => f.style.height));
  assert(heights.every((h) => h === '132px'), `rows as tall as the dynamic-input row height: ${heights}`);
  await buttons.nth(1).click({ force: true });
  await buttons.nth(0).click();
  const detail = await page.evaluate(() => window.__kitList.events.filter((e) => e.name === 'dynamicinput').map((e) => [e.detail.index, e.detail.insertIndex, e.detail.action]));
  assertEqual(JSON.stringify(detail), JSON.stringify([[0, 1, { at: 0 }]]), 'only the enabled button reports');
  assertEqual(await page.evaluate(() => window.__kitList.selectedId), null, 'the add button does not select');
});
