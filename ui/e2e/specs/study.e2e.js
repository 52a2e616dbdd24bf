import fs from 'node:fs';
import { test, assert, assertEqual } from '../harness.js';
import { openHarness } from '../kitHarness.js';
import { openWithMock, scenario } from '../mockBridge.js';
import { studyReplies, opened, annotation } from '../studyFixture.js';

const table = (lang) => JSON.parse(fs.readFileSync(new URL(`../../src/lib/i18n/${lang}.product.json`, import.meta.url))).strings;
const EN = table('english');
const text = (page, selector) => page.locator(selector).first().innerText();
const calls = (page, cmd) => page.evaluate((name) => window.__mockCalls.filter((c) => c.cmd === name).map((c) => c.args), cmd);

test('study page: the reader card shows the last place, a path counts its known teachings and the dialog marks one complete', async ({ page, baseUrl }) => {
  await openHarness(page, baseUrl, 'study', studyReplies());
  await page.waitForSelector('.study-page');
  await page.waitForFunction(() => document.querySelector('.reader-feature-location')?.textContent.includes('Lesson 2'));
  assertEqual(await page.locator('.study-path-number').allInnerTexts().then((a) => a.join()), '01,02,12', 'path numbers');
  assert(!(await page.locator('.reader-feature-actions .btn').first().isDisabled()), 'Read ACIM is enabled with sections');
  await page.locator('.study-path-card').nth(1).locator('.btn').click();
  assertEqual(await page.locator('.study-path-card.is-active h3').innerText(), EN.orl_path_heal_title, 'selected path');
  assertEqual(await page.locator('.study-steps .study-resource-card').count(), 2, 'only the known teachings');
  assertEqual(await text(page, '.study-progress-label'), '0 of 2 teachings completed this session', 'progress before');
  await page.click('.btn.study-continue');
  await page.waitForSelector('.resource-detail-modal');
  assertEqual(await text(page, '.resource-detail-modal h2'), EN.orl_resource_fear_title, 'next teaching opened');
  await page.click(`.resource-detail-modal .modal-footer .btn:has-text("${EN.orl_resource_mark_complete}")`);
  await page.keyboard.press('Escape');
  assert(await page.locator('.resource-detail-modal').isVisible(), 'Escape does not close the resource dialog');
  await page.click('.resource-detail-modal .modal-close');
  await page.waitForSelector('.resource-detail-modal', { state: 'detached' });
  assertEqual(await text(page, '.study-progress-label'), '1 of 2 teachings completed this session', 'progress after');
  assertEqual(await page.locator('.study-progress-fill').getAttribute('style'), 'width: 50%;', 'bar');
  assertEqual(await page.locator('.study-resource-card.is-complete').count(), 1, 'the card shows complete');
  assertEqual(await text(page, '.study-resource-card.is-complete .badge.variant-success'), EN.orl_resource_completed, 'complete badge');
});

test('study page: the journal features the newest post, lists the archive, and reads a post in sub-headings and paragraphs', async ({ page, baseUrl }) => {
  await openHarness(page, baseUrl, 'study', studyReplies());
  await page.waitForSelector('.journal-entry-card--featured');
  assertEqual(await text(page, '.journal-page--embedded .badge.variant-info'), EN.orl_journal_cached_badge, 'cached badge');
  assertEqual(await page.locator('.journal-archive .journal-entry-card').count(), 2, 'archive');
  assertEqual(await text(page, '.journal-count'), '3 reflections', 'count of all entries');
  assertEqual(await page.locator('.journal-archive h3').nth(1).innerText(), '<b>Not markup</b>', 'titles stay text');
  assertEqual(await page.locator('.journal-artwork--42, .journal-artwork--2').count(), 1, 'variant 42 mod 4');
  await page.click('.journal-entry-card--featured .journal-entry-read');
  await page.waitForSelector('.journal-reader-modal');
  assertEqual(await text(page, '.journal-reader-body p.reader-lead'), 'The first paragraph is the lead.', 'lead');
  assertEqual(await page.locator('.journal-reader-body h3').allInnerTexts().then((a) => a.join('|')), 'What helped me:|A quiet ending', 'sub-headings');
  assert((await text(page, '.journal-reader-modal .journal-entry-meta')).includes('March 5, 2024'), 'date');
  await page.click(`.journal-reader-modal .modal-footer .btn`);
  await page.waitForSelector('.journal-reader-modal', { state: 'detached' });
});

test('study page: a journal that fails shows its error card with Try Again while the rest works', async ({ page, baseUrl }) => {
  await openHarness(page, baseUrl, 'study', studyReplies({ load_solvenar_app_journal: [{ error: 'offline' }, { value: { entries: [{ id: '1', title: 'Back', excerpt: '', body: 'x', publishedAt: '', estimatedMinutes: 1 }], usingCachedContent: false } }] }));
  await page.waitForSelector('.journal-page .orl-state-card--error');
  assertEqual(await text(page, '.journal-page .orl-state-card--error p'), EN.orl_journal_error_body, 'error text');
  assertEqual(await page.locator('.study-path-card').count(), 3, 'paths still shown');
  await page.click('.journal-page .orl-state-card--error .btn');
  await page.waitForSelector('.journal-entry-card--featured');
  assertEqual(await page.locator('.journal-archive').count(), 0, 'one entry has no archive');
});

test('book reader: opens the last section in its book, highlights and comments a paragraph, deletes, and walks only that book', async ({ page, baseUrl }) => {
  const body = 'First paragraph of the lesson.\n  \nSecond paragraph here.\n\nThird.';
  await openHarness(page, baseUrl, 'reader', studyReplies({
    open_acim_section: [{ value: opened('W-2', body) }, { value: opened('W-1', 'Only one paragraph.') }],
    list_acim_annotations: [{ value: [annotation('A-old', 'W-2', 'comment', 'p:2', 'Earlier note')] }, { value: [] }],
    save_acim_annotation: [{ value: annotation('A-1', 'W-2', 'highlight', 'p:1') }, { value: annotation('A-3', 'W-2', 'highlight', 'p:0') }, { value: annotation('A-2', 'W-2', 'comment', 'p:0', 'Saved words') }],
    delete_acim_annotation: [{ value: null }],
    set_acim_section_state: [{ value: { completed: false, bookmarked: true } }],
  }));
  await page.waitForSelector('.acim-section-heading h2');
  assertEqual(await text(page, '.acim-section-heading h2'), 'Lesson 2', 'the last opened section');
  assert((await text(page, '.acim-book-tab[aria-pressed="true"]')).includes(EN.orl_acim_book_workbook), 'the workbook tab');
  assertEqual(await text(page, '.acim-reader-position'), '2 of 2', 'position');
  assertEqual(await page.locator('.acim-paragraph').count(), 3, 'paragraphs');
  assert(await page.locator('.acim-reader-footer .btn').nth(1).isDisabled(), 'Next disabled on the last section');
  assertEqual(await text(page, '.acim-paragraph[data-anchor="p:2"] .acim-annotation-note'), 'Earlier note', 'listed annotation');

  await page.click('.acim-paragraph[data-anchor="p:1"] .acim-highlight');
  await page.waitForSelector('.acim-paragraph[data-anchor="p:1"] p.is-highlighted');
  const [highlight] = await calls(page, 'save_acim_annotation');
  assertEqual(JSON.stringify(highlight.input), JSON.stringify({ sectionId: 'W-2', kind: 'highlight', anchor: 'p:1', selectedText: 'Second paragraph here.', note: '', color: 'gold' }), 'highlight request');

  // A selection inside the reader's content is what a highlight keeps.
  await page.evaluate(() => {
    const text = document.querySelector('.acim-paragraph[data-anchor="p:0"] p').firstChild;
    getSelection().setBaseAndExtent(text, 6, text, 15);
  });
  await page.click('.acim-paragraph[data-anchor="p:0"] .acim-highlight');
  await page.waitForSelector('.acim-paragraph[data-anchor="p:0"] p.is-highlighted');
  assertEqual((await calls(page, 'save_acim_annotation'))[1].input.selectedText, 'paragraph', 'the selected words');

  await page.click('.acim-paragraph[data-anchor="p:0"] .acim-comment');
  await page.fill('.acim-composer textarea', '   ');
  await page.click('.acim-save-comment');
  assertEqual((await calls(page, 'save_acim_annotation')).length, 2, 'blank comment not saved');
  assert(await page.locator('.acim-composer').isVisible(), 'composer stays open');
  await page.fill('.acim-composer textarea', 'Saved words');
  await page.click('.acim-save-comment');
  await page.waitForSelector('.acim-paragraph[data-anchor="p:0"] .acim-annotation-note');
  assertEqual(await page.locator('.acim-composer').count(), 0, 'composer closed');
  assertEqual((await calls(page, 'save_acim_annotation'))[2].input.note, 'Saved words', 'comment note');

  await page.click('.acim-paragraph[data-anchor="p:2"] .acim-delete-annotation');
  await page.waitForFunction(() => !document.querySelector('.acim-paragraph[data-anchor="p:2"] .acim-annotation'));
  assertEqual((await calls(page, 'delete_acim_annotation'))[0].annotationId, 'A-old', 'deleted id');

  await page.click('.acim-bookmark');
  await page.waitForSelector('.acim-bookmark[aria-pressed="true"]');
  const [state] = await calls(page, 'set_acim_section_state');
  assertEqual(JSON.stringify([state.sectionId, state.completed, state.bookmarked]), '["W-2",false,true]', 'bookmark keeps completed');

  await page.click('.acim-reader-footer .btn >> nth=0');
  await page.waitForFunction(() => document.querySelector('.acim-section-heading h2')?.textContent === 'Lesson 1');
  assertEqual(await page.locator('.acim-annotation').count(), 0, 'no annotation of the previous section');
  assert(await page.locator('.acim-reader-footer .btn').first().isDisabled(), 'Previous disabled on the first section');
  assertEqual(await page.locator('.acim-paragraph').count(), 1, 'one paragraph');
});

test('book reader: of two sections picked in turn the last one shows and is kept as the last place, whatever order the replies come in', async ({ page, baseUrl }) => {
  await openHarness(page, baseUrl, 'reader', studyReplies({
    open_acim_section: [{ value: opened('W-2', 'Where it was.') }, { value: opened('W-1', 'The slow one.'), heldUntil: 'slow' }, { value: opened('T-1', 'The fast one.') }],
    list_acim_annotations: [{ value: [] }],
  }));
  await page.waitForFunction(() => document.querySelector('.acim-section-heading h2')?.textContent === 'Lesson 2');
  await page.click('.acim-section-button:has-text("Lesson 1")');
  await page.click(`.acim-book-tab:has-text("${EN.orl_acim_book_text}")`);
  await page.click('.acim-section-button:has-text("Introduction")');
  await page.waitForFunction(() => document.querySelector('.acim-section-heading h2')?.textContent === 'Introduction');
  await page.evaluate(() => window.__mockRelease('slow'));
  await page.waitForFunction(() => window.__mockCalls.filter((c) => c.cmd === 'open_acim_section').every((c) => c.answered));
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  assertEqual(await text(page, '.acim-section-heading h2'), 'Introduction', 'the last pick stays');
  assertEqual(await text(page, '.acim-paragraph p'), 'The fast one.', 'its text');
  assert((await text(page, '.acim-book-tab[aria-pressed="true"]')).includes(EN.orl_acim_book_text), 'its book');
  assertEqual((await calls(page, 'list_acim_annotations')).map((a) => a.sectionId).join(), 'W-2,T-1', 'annotations only of the shown sections');
  await page.click('.acim-reader-actions .btn >> nth=0');
  await page.waitForSelector('.reader-feature-location');
  assert((await text(page, '.reader-feature-location')).includes('Introduction'), 'the last place');
});

test('book reader: a failing loader shows the error card and Try Again loads it', async ({ page, baseUrl }) => {
  await openHarness(page, baseUrl, 'reader', studyReplies({
    load_acim_catalog: [{ error: 'store closed' }, { value: { sections: [], lastOpenedSectionId: null } }],
  }));
  await page.waitForSelector('.acim-reader-page .orl-state-card--error');
  assertEqual(await text(page, '.acim-reader-page .orl-state-card--error p'), EN.orl_acim_error_body, 'error text');
  await page.click('.acim-reader-page .orl-state-card--error .btn');
  await page.waitForSelector('.acim-no-section');
  assertEqual((await calls(page, 'open_acim_section')).length, 0, 'an empty catalogue opens nothing');
});

test('library: filters, search, favourites only and clearing; completing twice leaves a teaching not complete', async ({ page, baseUrl }) => {
  await openHarness(page, baseUrl, 'library', studyReplies());
  await page.waitForSelector('.library-page .study-resource-card');
  assertEqual(await text(page, '.library-result-count'), '6 resources', 'all');
  const selects = page.locator('.library-selects select');
  assertEqual(await selects.nth(3).locator('option').nth(1).innerText(), EN.orl_collection_start_here, 'collection label');
  await selects.nth(0).selectOption('practice');
  assertEqual(await text(page, '.library-result-count'), '3 resources', 'practices');
  await page.fill('.library-search input', EN.orl_resource_fear_title.slice(0, 6).toUpperCase());
  assertEqual(await page.locator('.study-resource-card').count(), 1, 'search on translated text');
  await page.click('.library-results-header .btn');
  assertEqual(await text(page, '.library-result-count'), '6 resources', 'cleared');
  assertEqual(await page.locator('.study-resource-card').last().locator('.badge').first().innerText(), EN.orl_format_lesson, 'no format reads Lesson');
  await page.click('.library-favorites');
  await page.waitForSelector('.library-empty');
  assertEqual(await text(page, '.library-result-count'), '0 resources', 'no favourites');
  await page.click('.library-empty .btn');
  await page.locator('.study-resource-card').first().locator('.study-resource-favorite').click();
  await page.click('.library-favorites');
  assertEqual(await page.locator('.study-resource-card').count(), 1, 'one favourite');
  await page.locator('.study-resource-card .study-resource-footer .btn').click();
  await page.waitForSelector('.resource-detail-modal');
  const complete = page.locator('.resource-detail-modal .modal-footer .btn').nth(1);
  await complete.click();
  assertEqual(await complete.innerText(), EN.orl_resource_mark_incomplete, 'complete once');
  await complete.click();
  assertEqual(await complete.innerText(), EN.orl_resource_mark_complete, 'complete twice is not complete');
  await page.click('.resource-detail-modal .modal-close');
  assertEqual(await text(page, '.study-resource-card .badge.variant-info'), EN.orl_resource_continue, 'opened shows in progress');
  assertEqual(await text(page, '.study-resource-card .study-resource-footer .btn'), EN.orl_resource_continue_action, 'Continue');
});

test('support page: a module of another feed selects it and previews; Escape closes the preview only; the space holds a reflection locally', async ({ page, baseUrl }) => {
  await openHarness(page, baseUrl, 'support', studyReplies());
  await page.waitForSelector('.support-feed-card');
  assertEqual(await page.locator('.support-page').getAttribute('data-resource-count'), '6', 'resource count');
  await page.locator('.support-feed-card').nth(2).locator('.support-module-button').nth(1).click();
  await page.waitForSelector('.support-preview[role="dialog"]');
  assertEqual(await text(page, '.support-feed-card.is-active h2'), EN.orl_support_feed_healer_title, 'feed selected');
  assertEqual(await text(page, '#support-preview-title'), EN.orl_support_module_guidance_title, 'preview title');
  await page.keyboard.press('Escape');
  await page.waitForSelector('.support-preview', { state: 'detached' });
  await page.locator('.support-feed-card').nth(2).locator('.support-module-button').nth(1).click();
  await page.click('.support-preview-open');
  await page.waitForSelector('.support-space');
  assertEqual(await text(page, '.support-space-hero h1'), EN.orl_support_module_guidance_title, 'space');
  assertEqual(await page.locator('.support-guide-card').count(), 4, 'guide cards');
  assertEqual(await text(page, '.support-guide-card blockquote'), EN.orl_support_module_guidance_prayer, 'prayer quote');
  await page.fill('.support-reflection-card textarea', '   ');
  await page.click('.support-hold');
  assertEqual(await text(page, '.support-reflection-card .field-message'), EN.orl_support_reflection_required, 'required');
  await page.fill('.support-reflection-card textarea', 'I am willing to see this differently.');
  await page.click('.support-hold');
  await page.waitForSelector('.support-notice');
  assertEqual(await page.inputValue('.support-reflection-card textarea'), 'I am willing to see this differently.', 'text stays');
  await page.keyboard.press('Escape');
  assert(await page.locator('.support-space').isVisible(), 'Escape keeps the space');
  await page.click('.support-space-toolbar .btn');
  await page.waitForSelector('.support-feed-grid');
  assertEqual(await page.evaluate(() => window.__mockCalls.filter((c) => !['load_solvenar_app_catalog', 'frontend_log'].includes(c.cmd)).length), 0, 'nothing sent');
});

test('community page: the poll, the contribution and the reminder only show local notices', async ({ page, baseUrl }) => {
  await openHarness(page, baseUrl, 'community', studyReplies());
  await page.waitForSelector('.community-page');
  await page.locator('.community-poll-choices .btn').nth(2).click();
  await page.waitForSelector('.community-poll-notice');
  assertEqual(await page.locator('.community-poll-choices .btn[aria-pressed="true"]').count(), 1, 'one choice');
  await page.fill('.community-contribute textarea', 'A small miracle.');
  await page.click('.community-contribute-action');
  await page.waitForSelector('.community-contribution-notice');
  assertEqual(await page.inputValue('.community-contribute textarea'), '', 'emptied');
  await page.click('.community-contribute-action');
  assertEqual(await text(page, '.community-contribute .field-message'), EN.orl_community_contribution_required, 'required');
  assert(await page.locator('.community-contribution-notice').isVisible(), 'notice stays');
  await page.click('.community-live-action');
  await page.waitForSelector('.community-live-notice');
});

test('the study pages speak the chosen language: the community and support pages in Spanish and French', async ({ page, baseUrl }) => {
  for (const lang of ['spanish', 'french']) {
    const strings = table(lang);
    await openWithMock(page, `${baseUrl}?kit-harness=community&lang=${lang}`, scenario(studyReplies()));
    await page.waitForSelector('.community-page');
    assertEqual(await text(page, '.community-page h1'), strings.orl_community_title, `${lang} community title`);
    assert(strings.orl_community_title !== EN.orl_community_title, `${lang} differs from English`);
    await openWithMock(page, `${baseUrl}?kit-harness=support&lang=${lang}`, scenario(studyReplies()));
    await page.waitForSelector('.support-feed-card');
    assertEqual(await text(page, '.support-feed-card h2'), strings.orl_support_feed_mindtraining_title, `${lang} feed title`);
  }
});

test('the study page leads into the book reader and the reader\'s back button returns, with the new last place', async ({ page, baseUrl }) => {
  await openHarness(page, baseUrl, 'study', studyReplies({
    open_acim_section: [{ value: opened('W-2', 'One paragraph.') }],
    list_acim_annotations: [{ value: [] }],
  }));
  await page.waitForFunction(() => !document.querySelector('.reader-feature-actions .btn')?.disabled);
  await page.click('.reader-feature-actions .btn');
  await page.waitForSelector('.acim-reader-page .acim-section-heading');
  assertEqual(await page.locator('[data-shell-back-button]').count(), 1, 'one back button');
  await page.click('[data-shell-back-button]');
  await page.waitForSelector('.study-page');
  assertEqual(await text(page, '.reader-feature-location'), `Last place: Lesson 2`, 'last place');
  assertEqual((await calls(page, 'load_acim_catalog')).length, 1, 'the reader loads once');
});

test('book reader: the contents card holds long book and section titles in all three languages, from 1280 to 420 pixels', async ({ page, baseUrl }) => {
  const long = (id, book, title, order) => ({ id, book, title, sortOrder: order, completed: false, bookmarked: order === 2, lastOpenedAt: 0 });
  const catalog = {
    sections: [
      long('T-1', 'text', 'Chapter 1: The Meaning of Miracles — Principles of Miracles', 1),
      long('W-1', 'workbook', 'Lesson 135: If I defend myself I am attacked.', 2),
      long('M-1', 'manual', 'What Are the Characteristics of God’s Teachers? Trust, Honesty, Tolerance', 3),
    ],
    totalSections: 3, completedSections: 0, bookmarkedSections: 1, lastOpenedSectionId: null,
  };
  for (const lang of ['english', 'spanish', 'french']) {
    await openWithMock(page, `${baseUrl}?kit-harness=reader&lang=${lang}`, scenario(studyReplies({ load_acim_catalog: [{ value: catalog }], get_user_settings: [{ value: {} }] })));
    await page.waitForSelector('.acim-reader-sidebar .acim-section-button');
    for (const width of [1280, 800, 420]) {
      await page.setViewportSize({ width, height: 800 });
      for (const tab of [0, 1, 2]) {
        await page.click(`.acim-book-tab >> nth=${tab}`);
        const found = await page.evaluate(() => {
          const card = document.querySelector('.acim-reader-sidebar').getBoundingClientRect();
          const within = (el) => { const r = el.getBoundingClientRect(); return r.left >= card.left - 1 && r.right <= card.right + 1; };
          const faults = [];
          for (const tab of document.querySelectorAll('.acim-book-tab')) {
            const mark = tab.querySelector('.acim-book-mark').getBoundingClientRect();
            if (!within(tab)) faults.push(`tab "${tab.textContent.trim()}" leaves the card`);
            if (tab.scrollWidth > tab.clientWidth + 1) faults.push(`tab "${tab.textContent.trim()}" cut`);
            if (Math.abs(mark.width - mark.height) > 1) faults.push(`mark of "${tab.textContent.trim()}" squashed ${mark.width}x${mark.height}`);
            if (tab.getBoundingClientRect().height > mark.height * 3) faults.push(`tab "${tab.textContent.trim()}" wraps`);
          }
          for (const button of document.querySelectorAll('.acim-section-button')) {
            const title = button.querySelector('.acim-section-title');
            if (!within(button)) faults.push(`section "${title.textContent}" leaves the card`);
            if (title.scrollWidth > title.clientWidth + 1) faults.push(`section "${title.textContent}" cut`);
          }
          return faults;
        });
        assertEqual(found.join('; '), '', `${lang} ${width} tab ${tab}`);
      }
    }
  }
});
