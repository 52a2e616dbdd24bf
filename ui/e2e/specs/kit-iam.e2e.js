import { test, assert, assertEqual, atRest, eventually, limit } from '../harness.js';
import { openHarness } from '../kitHarness.js';
import { openWithMock, scenario } from '../mockBridge.js';
import { bigStructure } from '../../src/harness/iamFixtures.js';

const NODES = '.iam-canvas g.node';
const count = (page, selector) => page.locator(selector).count();
// The orientation `o` is drawn and nothing moves any more: no node, no link, not the camera.
const drawnAndStill = (page, o) =>
  page.waitForFunction((want) => {
    const moving = [document.querySelector('svg.iam-canvas'), ...document.querySelectorAll('.iam-canvas g.node, .iam-canvas path.link')];
    return window.__kitIam.api.debugState().drawn === want && !moving.some((el) => el?.__transition);
  }, o, { timeout: limit(10000) });
const waitCount = (page, selector, n) => page.waitForFunction(([s, k]) => document.querySelectorAll(s).length === k, [selector, n]);

test('the IAM visualizer draws a 500-node structure, folds, searches and saves an edit two seconds later', async ({ page, baseUrl }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.clock.install();
  await openHarness(page, baseUrl, 'iam', {
    get_iam_structures: [{ value: [bigStructure()] }],
    update_iam_structure_nodes: [{ value: 'rev-2' }],
  });
  await waitCount(page, NODES, 1);
  assertEqual(await page.textContent('.iam-header h2'), 'Organisation plan', 'structure label');
  assert((await page.textContent('.iam-canvas g.node .iam-node-count')).trim() === '(499)', 'folded root counts what it hides');

  await page.click('.iam-unfold-all');
  await waitCount(page, NODES, 500);
  await page.click('.iam-fold-all');
  await waitCount(page, NODES, 1);
  await page.click('.iam-unfold-all');
  await waitCount(page, NODES, 500);

  await page.fill('#iam-graph-search', 'task 3.1');
  await page.waitForSelector('.iam-visualizer.search-active');
  assertEqual(await count(page, `${NODES}.is-search-direct-match`), 11, 'matches of "task 3.1"');
  assertEqual(await count(page, `${NODES}.is-search-no-match`), 489, 'other nodes');
  assertEqual((await page.textContent('.iam-search-count')).trim(), '1 / 11', 'first result current');
  await page.click('.iam-search-counter button[aria-label="Previous result"]');
  assertEqual((await page.textContent('.iam-search-count')).trim(), '11 / 11', 'previous wraps to the last');
  await page.fill('#iam-graph-search', '');
  await page.dispatchEvent('#iam-graph-search', 'input');
  await page.waitForSelector('.iam-visualizer:not(.search-active)');

  await page.click('.iam-edit-action');
  await page.waitForSelector('.iam-visualizer.is-editing');
  await page.evaluate(() => window.__kitIam.api.openEditor('[1.2]'));
  await page.waitForSelector('.iam-inline-editor');
  // The page's clock stands still from the edit on, so "at once" and "two seconds later" are the
  // page's time, not how long a busy machine takes between two steps.
  await page.clock.pauseAt(Date.now() + 1000);
  await page.fill('.iam-inline-editor', 'Renamed branch');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.iam-edit-status[data-state="unsaved"]');
  await page.clock.runFor(1900);
  assertEqual(await page.evaluate(() => window.__mockCalls.filter((c) => c.cmd === 'update_iam_structure_nodes').length), 0, 'nothing saved within two seconds');
  await page.clock.runFor(200);
  assertEqual(await page.evaluate(() => window.__mockCalls.filter((c) => c.cmd === 'update_iam_structure_nodes').length), 1, 'saved at two seconds');
  await page.waitForSelector('.iam-edit-status[data-state="saved"]', { timeout: limit(6000) });
  const saved = await page.evaluate(() => window.__mockCalls.filter((c) => c.cmd === 'update_iam_structure_nodes').map((c) => c.args));
  assertEqual(saved.length, 1, 'one save');
  assertEqual(saved[0].structureId, 'IAM-BIG', 'saved structure');
  assertEqual(saved[0].nodes['[1.2]'].label, 'Renamed branch', 'saved label');
  assertEqual(Object.keys(saved[0].nodes).length, 500, 'every node saved');
  assert(typeof saved[0].sessionToken === 'string', 'the save carries the session');
  // Still on the stopped clock: the toast lives a few seconds of the page's time.
  await page.waitForSelector('.toast:has-text("Saved"), [class*="toast"]:has-text("Saved")');
  await page.clock.resume();
  const persisted = await page.evaluate(() => window.__kitIam.events.filter((e) => e.name === 'persist').map((e) => e.detail.structureId));
  assertEqual(persisted.join(), 'IAM-BIG', 'persist event');
  assert((await page.locator(`${NODES}[data-node-id="[1.2]"] .iam-node-title`).textContent()) === 'Renamed branch', 'label drawn');
});

test('an IAM visualizer over a back end without its commands shows its refusal as the visualizer error state', async ({ page, baseUrl }) => {
  await openHarness(page, baseUrl, 'iam');
  await page.waitForSelector('.iam-load-error');
  assertEqual((await page.textContent('.iam-load-error-text')).trim(), 'Command get_iam_structures not allowed by ACL', 'error text');
  assertEqual(await count(page, NODES), 0, 'nothing drawn');
});

test('the IAM visualizer lays the tree out in each orientation, drags elastically and folds by a click', async ({ page, baseUrl }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await openHarness(page, baseUrl, 'iam', { get_iam_structures: [{ value: [bigStructure()] }] });
  await waitCount(page, NODES, 1);
  await page.locator(NODES).first().click();
  await waitCount(page, NODES, 21);
  for (const id of ['LR', 'TB', 'RL', 'BT', 'HS', 'CO', 'VS', 'IL']) {
    await page.click(`.iam-orientation[title="${id}"]`);
    await page.waitForFunction((o) => window.__kitIam.api.debugState().orientation === o, id);
  }
  // The layout is drawn a moment after the orientation is chosen, and the camera moves on
  // animation frames: the drag starts once nothing moves, and the node must come back to its own
  // place in the layout.
  const sel = `${NODES}[data-node-id="[1.3]"]`;
  await drawnAndStill(page, 'IL');
  const placed = () => page.evaluate((s) => {
    const el = document.querySelector(s);
    const [x, y] = /translate\(([-\d.e]+),\s*([-\d.e]+)\)/.exec(el.getAttribute('transform')).slice(1).map(Number);
    return { at: `${x},${y}`, home: `${el.__data__.px},${el.__data__.py}` };
  }, sel);
  const before = await placed();
  assertEqual(before.at, before.home, 'the node rests at its place');
  const box = await page.locator(sel).boundingBox();
  await page.mouse.move(box.x + 30, box.y + 20);
  await page.mouse.down();
  await page.mouse.move(box.x + 130, box.y + 80, { steps: 6 });
  assert((await placed()).at !== before.home, 'the node follows the drag');
  await page.mouse.up();
  // The snap-back runs on animation frames, which a loaded machine hands out slowly.
  await drawnAndStill(page, 'IL');
  const after = await placed();
  assertEqual(after.at, after.home, 'the node snaps back to its place');
  assertEqual(await count(page, NODES), 21, 'a drag does not unfold');
});

test('an IAM layout change while nodes are still entering leaves every node at its place in the new layout', async ({ page, baseUrl }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await openHarness(page, baseUrl, 'iam', { get_iam_structures: [{ value: [bigStructure()] }] });
  await waitCount(page, NODES, 1);
  // Unfold and turn the layout in one go, so the new nodes are mid-entry when the layout changes.
  await page.evaluate((sel) => {
    document.querySelector(sel).dispatchEvent(new MouseEvent('click', { bubbles: true }));
    return new Promise((resolve) => requestAnimationFrame(() => {
      document.querySelector('.iam-orientation[title="TB"]').click();
      resolve();
    }));
  }, NODES);
  await waitCount(page, NODES, 21);
  const places = () => page.evaluate((sel) => [...document.querySelectorAll(sel)].map((n) => `${n.dataset.nodeId} ${/translate\(([-\d.e]+),\s*([-\d.e]+)\)/.exec(n.getAttribute('transform')).slice(1).map(Number).join(',')}`).join('|'), NODES);
  // Entering takes 280 ms: once it has ended everywhere, the same layout is drawn afresh.
  await drawnAndStill(page, 'TB');
  const settled = await places();
  await page.click('.iam-orientation[title="LR"]');
  await drawnAndStill(page, 'LR');
  await page.click('.iam-orientation[title="TB"]');
  await drawnAndStill(page, 'TB');
  assertEqual(settled, await places(), 'every node where the layout puts it');
});

test('the IAM question wizard walks a route to its result and back', async ({ page, baseUrl }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await openWithMock(page, `${baseUrl}?kit-harness=iam&fixture=local&structure=IAM-WIZ`, scenario());
  await page.waitForSelector('.iam-wizard-question');
  assertEqual(await page.textContent('.iam-wizard-question'), 'Did you practise this morning?', 'first question');
  await page.click('.iam-wizard-input button:has-text("Yes")');
  await page.waitForSelector('.iam-wizard-question:has-text("Which practices?")');
  await page.click('.iam-wizard-next-button');
  await page.waitForSelector('.iam-wizard-error');
  await page.check('.iam-wizard-check:has-text("Journal") input');
  await page.click('.iam-wizard-next-button');
  await page.waitForSelector('.iam-wizard-question:has-text("How settled")');
  await page.click('.iam-wizard-next-button');
  await page.waitForSelector('.iam-wizard-error');
  await page.locator('.iam-wizard-scale input').fill('7');
  assertEqual(await page.textContent('.iam-wizard-scale output'), '7', 'the scale shows its value');
  await page.click('.iam-wizard-next-button');
  await page.waitForSelector('.iam-wizard-result h3:has-text("Well done")');
  await page.waitForSelector(`${NODES}.is-wizard-current[data-node-id="[6]"]`);
  const complete = await page.evaluate(() => window.__kitIam.events.filter((e) => e.name === 'wizardcomplete').map((e) => e.detail.currentNodeKey));
  assertEqual(complete.join(), '[6]', 'complete once');
  await page.click('.iam-wizard-result button:has-text("Back")');
  await page.waitForSelector('.iam-wizard-question:has-text("How settled")');
});

test('IAM edit mode: the inspector converts typed attributes, adds a child and a sibling, deletes with a question, and a new structure starts with its root named', async ({ page, baseUrl }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await openWithMock(page, `${baseUrl}?kit-harness=iam&fixture=local&structure=IAM-BIG`, scenario());
  await waitCount(page, NODES, 1);
  await page.click('.iam-edit-action');
  await page.evaluate(() => window.__kitIam.api.openEditor('[1]', { withInline: false }));
  await page.waitForSelector('#iam-property-attribute-quantity');
  await page.fill('#iam-property-attribute-quantity', '12.7');
  await page.fill('#iam-property-attribute-relationships', '{"a":1}');
  await page.click('.iam-inspector-apply');
  await page.waitForSelector('.iam-attribute-error:has-text("Expected a JSON array for relationships")');
  await page.fill('#iam-property-attribute-relationships', '["r-1"]');
  await page.click('.iam-inspector-apply');
  await page.waitForSelector('.iam-edit-status[data-state="unsaved"]');
  const root = await page.evaluate(() => JSON.parse(document.querySelector('.iam-raw-json').value)['[1]']);
  assertEqual(root.quantity, 12, 'integer stored');
  assertEqual(JSON.stringify(root.relationships), '["r-1"]', 'array stored');

  await page.evaluate(() => window.__kitIam.api.addNode('[1]', 'child'));
  await page.waitForSelector('.iam-inline-editor');
  await page.fill('.iam-inline-editor', 'Plan');
  await page.keyboard.press('Enter');
  await page.waitForSelector(`${NODES}[data-node-id="[1.21]"]`);
  await page.waitForSelector(`${NODES}[data-node-id="[1.22]"]`);
  await page.waitForSelector('.iam-inline-editor');
  await page.press('.iam-inline-editor', 'Enter');
  await page.waitForFunction(() => !document.querySelector('.iam-canvas g.node[data-node-id="[1.22]"]'));
  assertEqual(await page.locator(`${NODES}[data-node-id="[1.21]"] .iam-node-title`).textContent(), 'Plan', 'named child kept');

  page.once('dialog', (dialog) => {
    assertEqual(dialog.message(), 'Delete "Plan"?', 'delete question');
    dialog.accept();
  });
  await page.evaluate(() => window.__kitIam.api.openEditor('[1.21]', { withInline: false }));
  await page.click('.iam-inspector .iam-dock-button[aria-label="Close"]');
  await page.evaluate(() => document.activeElement?.blur());
  await page.keyboard.press('Delete');
  await page.waitForFunction(() => !document.querySelector('.iam-canvas g.node[data-node-id="[1.21]"]'));
  await page.waitForSelector('.iam-edit-status[data-state="saved"]', { timeout: limit(6000) });
  await page.click('.iam-edit-save');
  await page.waitForSelector('.iam-visualizer:not(.is-editing)');

  await page.click('.structure-grid-tool[aria-label="' + (await page.getAttribute('.structure-grid-tool:first-child', 'aria-label')) + '"]');
  await page.waitForSelector('#iam-structure-name');
  await page.fill('#iam-structure-name', '   ');
  await page.click('.iam-structure-submit');
  await page.waitForSelector('.iam-structure-dialog-error');
  await page.fill('#iam-structure-name', 'Fresh plan');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.iam-header h2:has-text("Fresh plan")');
  await page.waitForSelector('.iam-visualizer.is-editing');
  await page.waitForSelector('.iam-inline-editor');
  assertEqual(await page.textContent('.iam-inspector-head h3'), 'New Structure', 'first node prompt');
});

test('the IAM sidebar refuses a file that is not JSON, loads one that is, and a rename to the same name just closes', async ({ page, baseUrl }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await openWithMock(page, `${baseUrl}?kit-harness=iam&fixture=local&structure=IAM-BIG`, scenario());
  await waitCount(page, NODES, 1);
  let alerted = '';
  page.on('dialog', (dialog) => {
    alerted = dialog.message();
    dialog.dismiss();
  });
  await page.setInputFiles('#iam-json-upload', { name: 'broken.json', mimeType: 'application/json', buffer: Buffer.from('{ nope') });
  await eventually(() => alerted.includes('JSON'), 'an alert about the JSON');
  assertEqual(await count(page, NODES), 1, 'structure unchanged');
  assertEqual(await page.inputValue('#iam-json-upload'), '', 'picker cleared');
  await page.setInputFiles('#iam-json-upload', { name: 'two.json', mimeType: 'application/json', buffer: Buffer.from('{"[1]":{"label":"A"},"[2]":{"label":"B"}}') });
  await waitCount(page, NODES, 3);
  assertEqual(await page.locator(`${NODES}[data-node-id="__ROOT__"] .iam-node-title`).textContent(), 'A', 'synthetic root labelled by the first root');

  await page.click('.structure-grid-tool:nth-child(2)');
  await page.waitForSelector('#iam-structure-name');
  assertEqual(await page.inputValue('#iam-structure-name'), 'Organisation plan', 'current name filled in');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#iam-structure-name', { state: 'detached' });
  assertEqual(await page.textContent('.iam-header h2'), 'Organisation plan', 'name unchanged');
});

test('IAM assistant additions reveal the new nodes, mark them fresh and hold the camera while it stages its fits', async ({ page, baseUrl }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.clock.install();
  await openWithMock(page, `${baseUrl}?kit-harness=iam&fixture=local&structure=IAM-BIG`, scenario());
  await waitCount(page, NODES, 1);
  // The staged fits, the camera lock and the fresh marks follow the page's clock, which the test
  // moves on itself: a busy machine cannot make a stage pass before the test looks.
  await page.clock.pauseAt(Date.now() + 1000);
  await page.evaluate(() => window.__kitIam.api.runAssistantCommand('IAM_ADD_NODES', { label: 'grow' }));
  await page.waitForSelector('.iam-visualizer.ai-growth-camera-lock');
  await page.clock.runFor(100);
  await page.waitForSelector(`${NODES}.is-ai-fresh[data-node-id="[1.90.2]"]`);
  assertEqual((await page.textContent('.iam-growth')).trim(), 'Growing +3', 'growth status');
  assertEqual(await page.getAttribute('.iam-growth', 'data-command'), 'IAM_ADD_NODES', 'command type');
  assertEqual(await count(page, `${NODES}.is-ai-fresh`), 3, 'three fresh nodes');
  await page.clock.runFor(1500);
  assertEqual(await count(page, '.iam-visualizer.ai-growth-camera-lock'), 1, 'the camera held while it stages its fits');
  await page.clock.runFor(100);
  await page.waitForSelector('.iam-visualizer:not(.ai-growth-camera-lock)');
  await page.clock.runFor(2600);
  await page.waitForSelector(`${NODES}.is-ai-fresh`, { state: 'detached' });
  await page.clock.runFor(1000);
  await page.waitForSelector('.iam-growth', { state: 'detached' });
  await page.clock.resume();
});

test('the IAM inspector docks on each side, resizes by its handle and floats beside the node', async ({ page, baseUrl }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await openWithMock(page, `${baseUrl}?kit-harness=iam&fixture=local&structure=IAM-BIG`, scenario());
  await waitCount(page, NODES, 1);
  await page.click('.iam-edit-action');
  await page.evaluate(() => window.__kitIam.api.openEditor('[1]', { withInline: false }));
  await page.waitForSelector('.iam-split.split-right .iam-inspector');
  await page.click('.iam-dock-button[aria-label="Dock left"]');
  await page.waitForSelector('.iam-split.split-left');
  await page.focus('.iam-dock-handle');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('view.panel.iam.inspector')));
  assertEqual(JSON.stringify(stored), JSON.stringify({ docked: true, position: 'left', size: 412 }), 'stored dock settings');
  await page.keyboard.press('ArrowUp');
  assertEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('view.panel.iam.inspector')).size), 412, 'up does nothing on a side dock');
  await page.click('.iam-dock-button[aria-label="Float inspector"]');
  await page.waitForSelector('.iam-inspector-floating .iam-inspector');
  assertEqual(await page.locator('.iam-split.split-left').count(), 0, 'no split while floating');
  await page.press('#iam-property-ce', 'Escape');
  await page.waitForSelector('.iam-inspector', { state: 'detached' });
  await page.evaluate(() => document.activeElement?.blur());
  await page.keyboard.press('Escape');
  await page.waitForSelector('.iam-visualizer:not(.is-editing)');
});

test('the IAM wizard statement list indents, reorders by drag, removes from its menu, and the selection and response tool answer', async ({ page, baseUrl }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await openWithMock(page, `${baseUrl}?kit-harness=iam&fixture=local&structure=IAM-CMP`, scenario());
  await page.waitForSelector('.iam-statement textarea');
  await page.click('.iam-wizard-next-button');
  await page.waitForSelector('.iam-wizard-error');
  const fields = page.locator('.iam-statement textarea');
  await fields.nth(0).fill('First');
  await page.click('.iam-statements button:has-text("Add statement")');
  await fields.nth(1).fill('Second');
  await fields.nth(1).press('Tab');
  await fields.nth(1).press('Tab');
  const addresses = () => page.$$eval('.iam-statement > .iam-muted', (els) => els.map((e) => e.textContent.trim().split(/\s+/).pop()));
  assertEqual((await addresses()).join(), '[1.1],[1.1.1]', 'indented once, held at level 1');
  await page.click('.iam-statements button:has-text("Add statement")');
  await fields.nth(2).fill('Third');
  await page.dragAndDrop('.iam-statement[data-statement-index="2"] .iam-statement-grip', '.iam-statement[data-statement-index="0"]', { targetPosition: { x: 40, y: 4 } });
  assertEqual(await fields.nth(0).inputValue(), 'Third', 'dropped before the first');
  await page.click('.iam-statement[data-statement-index="0"] .iam-muted', { button: 'right' });
  await page.click('.iam-wizard-menu button:has-text("Remove statement")');
  assertEqual(await fields.count(), 2, 'removed from the menu');
  await page.click('.iam-wizard-next-button');
  await page.waitForSelector('.iam-question-selection');
  assertEqual(await page.locator('.iam-question-selection input:checked').count(), 2, 'template defaults selected');
  await page.click('.iam-wizard-check:has-text("What matters now?")', { button: 'right' });
  await page.click('.iam-wizard-menu button:has-text("Remove it")');
  assertEqual(await page.locator('.iam-wizard-check.is-removed').count(), 2, 'two rows removed');
  await page.click('.iam-wizard-next-button');
  await page.waitForSelector('.iam-wizard-option');
  const option = page.locator('.iam-wizard-option:has-text("Listening")');
  await option.click();
  assertEqual(await option.getAttribute('aria-label'), 'Listening: green', 'first state');
  await option.click();
  assertEqual(await option.getAttribute('aria-label'), 'Listening: yellow', 'second state');
  await page.click('.iam-wizard-next-button');
  await page.waitForSelector('.iam-wizard-result h3:has-text("Round complete")');
  const answers = await page.evaluate(() => window.__kitIam.events.filter((e) => e.name === 'wizardcomplete').pop().detail.answers);
  assertEqual(answers['[3]'], 'vessimar-response:yellow:Listening', 'response tool value');
  assertEqual(answers['[2]'].join(), 'q1', 'kept questions');
  assertEqual(answers['[1]'].statements.map((s) => s.text).join(), 'First,Second', 'statements');
  assert(answers['[1]'].element_topic.startsWith('statement-list:'), 'statement list topic');
});

test('the IAM wizard in browse mode moves by arrow keys and ends with its final action', async ({ page, baseUrl }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await openWithMock(page, `${baseUrl}?kit-harness=iam&fixture=local&structure=IAM-WIZ&browse=1`, scenario());
  await page.waitForSelector('.iam-wizard-question:has-text("Did you practise")');
  await page.evaluate(() => document.activeElement?.blur());
  await page.locator('.iam-wizard-card').click({ position: { x: 5, y: 5 } });
  await page.keyboard.press('ArrowRight');
  await page.waitForSelector('.iam-wizard-question:has-text("Which practices?")');
  assertEqual((await page.textContent('.iam-wizard-counter')).trim(), '2 / 4', 'position counted');
  await page.keyboard.press('ArrowLeft');
  await page.waitForSelector('.iam-wizard-question:has-text("Did you practise")');
  for (let i = 0; i < 3; i++) await page.click('.iam-wizard-arrow[aria-label="Next"]');
  await page.waitForSelector('.iam-wizard-question:has-text("How settled")');
  assertEqual((await page.textContent('.iam-wizard-next-button')).trim(), 'Finish', 'final action on the last question');
  await page.click('.iam-wizard-next-button');
  await page.waitForSelector('.iam-wizard-error');
  await page.locator('.iam-wizard-scale input').fill('4');
  await page.click('.iam-wizard-next-button');
  const finals = await page.evaluate(() => window.__kitIam.events.filter((e) => e.name === 'wizardfinalaction').map((e) => e.detail.answers['[4]']));
  assertEqual(finals.join(), '4', 'final action with the answers');
});

test('IAM edit mode moves the selection by arrow keys, adds a sibling by Tab, and hover marks the ancestor chain', async ({ page, baseUrl }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await openWithMock(page, `${baseUrl}?kit-harness=iam&fixture=local&structure=IAM-BIG`, scenario());
  await waitCount(page, NODES, 1);
  await page.locator(NODES).first().click();
  await waitCount(page, NODES, 21);
  await page.locator(`${NODES}[data-node-id="[1.2]"]`).hover();
  await page.waitForSelector(`${NODES}.is-hover-connected[data-node-id="[1]"]`);
  assertEqual(await page.locator('.iam-canvas path.link.link-active').count(), 1, 'the link up the chain is active');
  await page.mouse.move(5, 5);
  await page.waitForSelector(`${NODES}.is-hover-connected`, { state: 'detached' });

  await page.click('.iam-edit-action');
  await page.locator(`${NODES}[data-node-id="[1.2]"]`).click();
  await page.evaluate(() => document.activeElement?.blur());
  await page.keyboard.press('ArrowDown');
  assertEqual(await page.evaluate(() => window.__kitIam.selectedNodeKey), '[1.3]', 'next sibling');
  await page.keyboard.press('ArrowLeft');
  assertEqual(await page.evaluate(() => window.__kitIam.selectedNodeKey), '[1]', 'parent');
  await page.keyboard.press('ArrowRight');
  assertEqual(await page.evaluate(() => window.__kitIam.selectedNodeKey), '[1.1]', 'first child');
  await page.keyboard.press('ArrowRight');
  await page.waitForFunction(() => window.__kitIam.selectedNodeKey === '[1.1.1]');
  await page.keyboard.press('ArrowUp');
  assertEqual(await page.evaluate(() => window.__kitIam.selectedNodeKey), '[1.1]', 'up from a first child is the parent');
  await page.keyboard.press('Tab');
  await page.waitForSelector('.iam-inline-editor');
  assertEqual(await page.evaluate(() => window.__kitIam.selectedNodeKey), '[1.21]', 'Tab adds a sibling');
});

test('an IAM wheel turn zooms towards the pointer, and not in edit mode', async ({ page, baseUrl }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await openWithMock(page, `${baseUrl}?kit-harness=iam&fixture=local&structure=IAM-BIG`, scenario());
  await waitCount(page, NODES, 1);
  // The opening fits settle over timers that leave still frames between them: the turn starts
  // after they have had their time, with the camera at rest.
  await page.waitForTimeout(limit(1600));
  const before = await atRest(page, () => window.__kitIam.api.debugState().transform.k);
  const canvas = await page.locator('.iam-canvas').boundingBox();
  await page.mouse.move(canvas.x + canvas.width / 2, canvas.y + canvas.height / 2);
  await page.mouse.wheel(0, 100);
  await page.waitForFunction((k) => window.__kitIam.api.debugState().transform.k < k * 0.8, before);
  await page.click('.iam-edit-action');
  await page.mouse.wheel(0, 100);
  await page.waitForTimeout(1500);
  const after = await page.evaluate(() => window.__kitIam.api.debugState().transform.k);
  assert(after >= before * 0.6 * 0.99, `the second turn in edit mode goes no further than the first one's 0.6: ${before} -> ${after}`);
});

test('the search steps and the raw JSON field are named in the chosen language', async ({ page, baseUrl }) => {
  const names = {
    english: ['Previous result', 'Next result', 'Raw JSON'],
    spanish: ['Resultado anterior', 'Resultado siguiente', 'JSON en bruto'],
    french: ['Résultat précédent', 'Résultat suivant', 'JSON brut'],
  };
  for (const [lang, expected] of Object.entries(names)) {
    // One page per language: the harness reads its language once, when it mounts.
    const tab = lang === 'english' ? page : await page.context().newPage();
    try {
      await tab.setViewportSize({ width: 1280, height: 800 });
      await tab.addInitScript({ content: 'window.__kitHarnessTest = true;' });
      await openWithMock(tab, `${baseUrl}?kit-harness=iam&lang=${lang}`, scenario({ get_iam_structures: [{ value: [bigStructure()] }] }));
      await waitCount(tab, NODES, 1);
      await tab.click('.iam-unfold-all');
      await waitCount(tab, NODES, 500);
      await tab.fill('#iam-graph-search', 'task 3.1');
      await tab.waitForSelector('.iam-search-counter');
      const steps = await tab.$$eval('.iam-search-counter button', (buttons) => buttons.map((b) => b.getAttribute('aria-label')));
      const raw = await tab.getAttribute('.iam-raw-json', 'aria-label');
      assertEqual(JSON.stringify([...steps, raw]), JSON.stringify(expected), `${lang} names`);
    } finally {
      if (tab !== page) await tab.close();
    }
  }
});
