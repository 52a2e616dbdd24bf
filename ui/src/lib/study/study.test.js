import { describe, it, expect, beforeEach } from 'vitest';
import { get } from 'svelte/store';
import { experienceState } from './experienceState.js';
import { clearedFilters, filterLabelKey, filterOptions, formatKey, levelKey, progressBadge, visibleResources } from './resourceView.js';
import { pathNumber, pathProgress, pathResources, selectedPath, selectedPathId } from './studyView.js';
import { artworkVariant, journalDate, journalSections, readerPieces } from './journalView.js';
import {
  annotationInput,
  annotationsAt,
  defaultSection,
  isHighlighted,
  knownSections,
  lastLocationJson,
  neighbours,
  paragraphs,
  readingSequence,
  sectionToOpenAutomatically,
  selectedTextFor,
  stateRequest,
} from './readerView.js';
import { closePreview, closeSpace, exploreFeed, holdReflection, initialSupportState, moduleKey, openSpace, preview, previewModule, selection, space, SUPPORT_FEEDS } from './supportView.js';
import { previewContribution } from './communityView.js';

const TEXTS = {
  'orl_r1_title': 'Forgiveness in practice',
  'orl_r1_summary': 'Letting go gently',
  'orl_r2_title': 'Mind training',
  'orl_r2_summary': 'Noticing thoughts',
  'orl_r3_title': 'Miracles',
  'orl_r3_summary': 'A shift in perception',
};
const translate = (key) => TEXTS[key] ?? key;
const resource = (id, extra = {}) => ({ id, titleKey: `orl_${id}_title`, summaryKey: `orl_${id}_summary`, ...extra });
const RESOURCES = [
  resource('r1', { format: 'practice', topicKey: 'relationships', levelKey: 'beginner', collectionKeys: ['start-here', 'beginners'] }),
  resource('r2', { format: 'lesson', topicKey: 'mind-training', levelKey: 'intermediate', collectionKeys: ['mind-training'] }),
  resource('r3', { topicKey: 'miracles', levelKey: 'deeper', collectionKeys: ['start-here', ''] }),
];

describe('the session marks of the study area', () => {
  beforeEach(() => experienceState.reset());

  it('open once, and toggle completion and favourites', () => {
    experienceState.markOpened('r1');
    experienceState.markOpened('r1');
    experienceState.toggleCompleted('r2');
    experienceState.toggleCompleted('r2');
    experienceState.toggleFavorite('r3');
    experienceState.setPreviewNotice('liveReminder');
    experienceState.setPollChoice('guidance');
    expect(get(experienceState)).toEqual({
      openedResourceIds: ['r1'],
      completedResourceIds: [],
      favoriteResourceIds: ['r3'],
      pollChoice: 'guidance',
      previewNotices: { liveReminder: true },
    });
  });
});

describe('the library', () => {
  it('offers "all" first and each value in order of first appearance, labelled with "-" as "_"', () => {
    const options = filterOptions(RESOURCES, translate);
    expect(options.format.map((o) => o.value)).toEqual(['all', 'practice', 'lesson']);
    expect(options.topic.map((o) => o.label)).toEqual(['orl_filter_all_topics', 'orl_topic_relationships', 'orl_topic_mind_training', 'orl_topic_miracles']);
    expect(options.collection.map((o) => o.value)).toEqual(['all', 'start-here', 'beginners', 'mind-training']);
    expect(options.collection[1].label).toBe('orl_collection_start_here');
    expect(filterLabelKey('orl_collection_', 'support-now')).toBe('orl_collection_support_now');
  });

  it.each([
    ['nothing chosen', {}, [], ['r1', 'r2', 'r3']],
    ['a search in the translated title', { search: '  FORGIVE ' }, [], ['r1']],
    ['a search in the translated summary', { search: 'perception' }, [], ['r3']],
    ['a search for a key matches nothing', { search: 'orl_r2' }, [], []],
    ['a format', { format: 'lesson' }, [], ['r2']],
    ['a collection among several', { collection: 'start-here' }, [], ['r1', 'r3']],
    ['a level and a topic together', { level: 'beginner', topic: 'miracles' }, [], []],
    ['favourites only', { favoritesOnly: true }, ['r3'], ['r3']],
    ['favourites only without favourites', { favoritesOnly: true }, [], []],
  ])('shows resources for %s', (what, filters, favorites, ids) => {
    const shown = visibleResources(RESOURCES, { ...clearedFilters(), ...filters }, favorites, translate);
    expect(shown.map((r) => r.id)).toEqual(ids);
  });

  it('labels the card by format and level with defaults, and its progress', () => {
    expect([formatKey(RESOURCES[2]), levelKey({})]).toEqual(['orl_format_lesson', 'orl_level_beginner']);
    expect(progressBadge(true, true)).toEqual({ key: 'orl_resource_completed', variant: 'success' });
    expect(progressBadge(true, false)).toEqual({ key: 'orl_resource_continue', variant: 'info' });
    expect(progressBadge(false, false)).toBeNull();
  });
});

describe('the study paths', () => {
  const PATHS = [
    { id: 'p1', sortOrder: 3, resourceIds: ['r1', 'missing', 'r2'] },
    { id: 'p2', sortOrder: 12, resourceIds: [] },
  ];

  it('select the first path until one is chosen, and number them with two digits', () => {
    expect(selectedPathId(PATHS, '')).toBe('p1');
    expect(selectedPath(PATHS, 'p2').id).toBe('p2');
    expect(selectedPath(PATHS, 'gone').id).toBe('p1');
    expect([pathNumber(3), pathNumber(12)]).toEqual(['03', '12']);
  });

  it.each([
    ['nothing completed', [], { complete: 0, total: 2, percent: 0, next: 'r1' }],
    ['one of two', ['r1'], { complete: 1, total: 2, percent: 50, next: 'r2' }],
    ['all, so the next is the first again', ['r2', 'r1', 'r9'], { complete: 2, total: 2, percent: 100, next: 'r1' }],
  ])('count only known teachings: %s', (what, completed, expected) => {
    const steps = pathResources(PATHS[0], RESOURCES);
    const progress = pathProgress(steps, completed);
    expect({ ...progress, next: progress.next?.id }).toEqual(expected);
  });

  it('give a path without teachings no progress and no next teaching', () => {
    expect(pathProgress(pathResources(PATHS[1], RESOURCES), [])).toEqual({ complete: 0, total: 0, percent: 0, next: null });
  });
});

describe('the partner journal', () => {
  it('features the first entry and keeps the rest as the archive', () => {
    expect(journalSections([{ id: '1' }])).toEqual({ featured: { id: '1' }, archive: [] });
    expect(journalSections([{ id: '2' }, { id: '1' }]).archive).toEqual([{ id: '1' }]);
    expect(journalSections(null)).toEqual({ featured: null, archive: [] });
  });

  it('picks the artwork variant from the id and formats dates, empty when unreadable', () => {
    expect(['0', '5', '7', '', undefined, 'x'].map(artworkVariant)).toEqual([0, 1, 3, 0, 0, 0]);
    expect(journalDate('2024-03-05T10:00:00', 'en-US')).toBe('March 5, 2024');
    expect(journalDate('not a date')).toBe('');
  });

  it.each([
    ['a short line ending in a question mark', 'Why do we wait?', false],
    ['a few words without closing punctuation', 'A quiet beginning', true],
    ['a line ending with a colon', 'Here is what helped me through the many long months of that hard winter:', true],
    ['a question label in any case', 'question from a reader, about forgiveness, and why it seems so difficult at times.', true],
    ['an answer label', 'My answer is simple.', true],
    ['a line of thirteen words without closing punctuation', 'one two three four five six seven eight nine ten eleven twelve thirteen', false],
    ['a 97-character line ending with a colon', `${'a'.repeat(96)}:`, false],
  ])('reads %s as a sub-heading: %s', (what, line, heading) => {
    expect(readerPieces(line)[0].heading).toBe(heading);
  });

  it('splits the body at runs of line breaks and leads with the first paragraph', () => {
    const pieces = readerPieces('  First thought here.\n\n\n  \nA heading\nAnother paragraph.  ');
    expect(pieces).toEqual([
      { text: 'First thought here.', heading: false, lead: true },
      { text: 'A heading', heading: true, lead: false },
      { text: 'Another paragraph.', heading: false, lead: false },
    ]);
    expect(readerPieces('Opening words\nThen a sentence.')[0].lead).toBe(false);
  });
});

describe('the book reader', () => {
  const S = (id, book, extra = {}) => ({ id, book, title: id.toUpperCase(), ...extra });
  const CATALOG = { sections: [S('w1', 'workbook'), S('t1', 'text'), S('x1', 'other'), S('t2', 'text'), S('m1', 'manual'), S('w2', 'workbook')], lastOpenedSectionId: null };
  const known = knownSections(CATALOG);

  it('keeps only the three books, and finds the default section', () => {
    expect(known.map((s) => s.id)).toEqual(['w1', 't1', 't2', 'm1', 'w2']);
    expect(knownSections({ sections: 'no' })).toEqual([]);
    expect(defaultSection(known, null).id).toBe('t1');
    expect(defaultSection(known, 'w2').id).toBe('w2');
    expect(defaultSection(known.filter((s) => s.book !== 'text'), 'gone').id).toBe('w1');
    expect(defaultSection([], null)).toBeNull();
  });

  it.each([
    ['the first section of its book', 'w1', { index: 0, previous: null, next: 'w2' }],
    ['the last section of its book', 'w2', { index: 1, previous: 'w1', next: null }],
    ['a section alone in its book', 'm1', { index: 0, previous: null, next: null }],
  ])('walks only the opened book from %s', (what, id, expected) => {
    const opened = known.find((s) => s.id === id);
    const place = neighbours(readingSequence(known, opened, 'text'), opened);
    expect({ index: place.index, previous: place.previous?.id ?? null, next: place.next?.id ?? null }).toEqual(expected);
  });

  it('walks the active tab when nothing is open', () => {
    expect(readingSequence(known, null, 'text').map((s) => s.id)).toEqual(['t1', 't2']);
    expect(neighbours(readingSequence(known, null, 'text'), null).index).toBe(-1);
  });

  it.each([
    ['no blank line', 'One line\nand its next', ['One line\nand its next']],
    ['blank lines with spaces between', 'First.\n   \nSecond.\n\n\n\nThird.', ['First.', 'Second.', 'Third.']],
    ['nothing', '', []],
  ])('splits paragraphs at blank lines: %s', (what, text, expected) => {
    expect(paragraphs(text)).toEqual(expected);
  });

  it('anchors annotations to paragraphs and marks highlights', () => {
    const list = [
      { id: 'a', kind: 'comment', anchor: 'p:0' },
      { id: 'b', kind: 'highlight', anchor: 'p:1' },
      { id: 'c', kind: 'highlight', anchor: 'p:0' },
    ];
    expect(annotationsAt(list, 0).map((a) => a.id)).toEqual(['a', 'c']);
    expect([isHighlighted(list, 0), isHighlighted(list, 1), isHighlighted(list.slice(0, 1), 0)]).toEqual([true, true, false]);
    expect(annotationInput('T-1', 'comment', 2, 'Passage', 'My note')).toEqual({ sectionId: 'T-1', kind: 'comment', anchor: 'p:2', selectedText: 'Passage', note: 'My note', color: 'gold' });
  });

  it('takes the selection only when it lies inside the reader content', () => {
    const inside = { id: 'in' };
    const content = { contains: (node) => node === inside };
    const selection = (text, anchorNode, focusNode) => ({ toString: () => text, anchorNode, focusNode });
    expect(selectedTextFor(selection(' chosen words ', inside, inside), content, 'Whole')).toBe('chosen words');
    expect(selectedTextFor(selection('chosen', inside, { id: 'out' }), content, 'Whole')).toBe('Whole');
    expect(selectedTextFor(selection('   ', inside, inside), content, 'Whole')).toBe('Whole');
    expect(selectedTextFor(null, content, 'Whole')).toBe('Whole');
  });

  it('changes only one of bookmark and completion in a request', () => {
    const section = { completed: true, bookmarked: false };
    expect(stateRequest(section, 'bookmark')).toEqual({ completed: true, bookmarked: true });
    expect(stateRequest(section, 'complete')).toEqual({ completed: false, bookmarked: false });
  });

  it('opens the default section automatically once, only while idle', () => {
    const target = { id: 't1' };
    const idle = { loading: false, opening: false, opened: null, target, lastAutoId: '' };
    expect(sectionToOpenAutomatically(idle)).toBe(target);
    expect(sectionToOpenAutomatically({ ...idle, lastAutoId: 't1' })).toBeNull();
    expect(sectionToOpenAutomatically({ ...idle, loading: true })).toBeNull();
    expect(sectionToOpenAutomatically({ ...idle, opened: { id: 'x' } })).toBeNull();
    expect(sectionToOpenAutomatically({ ...idle, target: null })).toBeNull();
  });

  it('reports the last location as the opened section\'s JSON', () => {
    expect(JSON.parse(lastLocationJson({ id: 'T-1', book: 'text', title: 'One', lastOpenedAt: 9, plainText: 'x' }))).toEqual({ sectionId: 'T-1', book: 'text', title: 'One', lastOpenedAt: 9 });
  });
});

describe('the support page', () => {
  it('has three feeds of three modules with their keys', () => {
    expect(SUPPORT_FEEDS.map((f) => f.modules.length)).toEqual([3, 3, 3]);
    const mod = SUPPORT_FEEDS[0].modules[1];
    expect(['title', 'prompt', 'intro', 'prayer'].map((part) => moduleKey(mod, part))).toEqual([
      'orl_support_module_fixed_meaning_title',
      'orl_support_module_fixed_meaning_prompt',
      'orl_support_module_fixed_meaning_intro',
      'orl_support_module_fixed_meaning_prayer',
    ]);
  });

  it('selects the feed of a module chosen elsewhere and previews it, then opens its space', () => {
    let state = previewModule(initialSupportState(), 'healer', 'healer-guidance');
    expect([selection(state).feed.id, selection(state).module.id, preview(state).module.id]).toEqual(['healer', 'healer-guidance', 'healer-guidance']);
    state = openSpace({ ...state, reflection: 'old', reflectionError: 'x' });
    expect([preview(state), space(state).module.id, state.reflection, state.reflectionError]).toEqual([null, 'healer-guidance', '', '']);
    expect(space(closeSpace(state))).toBeNull();
  });

  it('gives way to the feed\'s first module when the selected one is not in it', () => {
    expect(selection({ ...initialSupportState(), selectedFeedId: 'sharing' }).module.id).toBe('sharing-unsafe');
  });

  it('closes an open space when a feed is explored', () => {
    const opened = openSpace(previewModule(initialSupportState(), 'sharing', 'sharing-residue'));
    const state = exploreFeed({ ...opened, reflection: 'kept?' }, 'mindtraining');
    expect([space(state), state.selectedModuleId, state.reflection]).toEqual([null, 'mindtraining-wrong-way', '']);
    expect(preview(closePreview(previewModule(state, 'sharing', 'sharing-unsafe')))).toBeNull();
  });

  it.each([
    ['only spaces', '   ', 'orl_support_reflection_required', null],
    ['a sentence', 'I am willing.', '', 'support-sharing-receiving'],
  ])('holds a reflection of %s', (what, reflection, error, notice) => {
    const opened = openSpace(previewModule(initialSupportState(), 'sharing', 'sharing-receiving'));
    const result = holdReflection({ ...opened, reflection });
    expect([result.state.reflectionError, result.notice, result.state.reflection]).toEqual([error, notice, reflection]);
  });
});

describe('the community page', () => {
  it('empties a previewed contribution and refuses a blank one', () => {
    expect(previewContribution('A miracle today')).toEqual({ text: '', error: '', notice: true });
    expect(previewContribution('  ')).toEqual({ text: '  ', error: 'orl_community_contribution_required', notice: false });
  });
});
