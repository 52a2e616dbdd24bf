// Replies of the study area's commands for the scripted bridge: a catalogue shaped like the
// built-in one, three journal posts, and a reader catalogue of the three books.
const resource = (id, stem, format, topicKey, levelKey, collectionKeys, estimatedMinutes) => ({
  id,
  titleKey: `orl_resource_${stem}_title`,
  summaryKey: `orl_resource_${stem}_summary`,
  teachingKey: `orl_resource_${stem}_teaching`,
  reflectionKey: `orl_resource_${stem}_reflection`,
  practiceKey: `orl_resource_${stem}_practice`,
  format,
  topicKey,
  levelKey,
  collectionKeys,
  emotionTags: [],
  estimatedMinutes,
  featured: true,
  sortOrder: 0,
});

export const STUDY_CATALOG = {
  paths: [
    { id: 'start-here', titleKey: 'orl_path_start_here_title', summaryKey: 'orl_path_start_here_summary', levelKey: 'beginner', resourceIds: ['acim-beginners', 'ego-holy-spirit', 'train-your-mind'], featured: true, sortOrder: 1 },
    { id: 'heal-what-hurts', titleKey: 'orl_path_heal_title', summaryKey: 'orl_path_heal_summary', levelKey: 'beginner', resourceIds: ['fear-anxiety', 'not-in-catalog', 'forgiveness-practice'], featured: true, sortOrder: 2 },
    { id: 'live-the-miracle', titleKey: 'orl_path_live_title', summaryKey: 'orl_path_live_summary', levelKey: 'intermediate', resourceIds: ['undoing-separation'], featured: false, sortOrder: 12 },
  ],
  resources: [
    resource('acim-beginners', 'beginners', 'lesson', 'foundations', 'beginner', ['start-here', 'beginners'], 8),
    resource('ego-holy-spirit', 'ego', 'lesson', 'mind-training', 'beginner', ['start-here', 'mind-training'], 10),
    resource('train-your-mind', 'mind', 'practice', 'mind-training', 'beginner', ['start-here', 'mind-training'], 7),
    resource('fear-anxiety', 'fear', 'practice', 'emotional-healing', 'beginner', ['emotional-healing', 'support-now'], 9),
    resource('forgiveness-practice', 'forgiveness', 'practice', 'relationships', 'intermediate', ['relationships'], 10),
    { ...resource('undoing-separation', 'separation', '', 'foundations', 'deeper', ['foundations'], 12), format: undefined },
  ],
};

export const JOURNAL = {
  entries: [
    { id: '42', title: 'Beginning again', excerpt: 'A short note on starting over.', body: 'The first paragraph is the lead.\n\nWhat helped me:\nWe paused, then we chose again.\n\nA quiet ending', publishedAt: '2024-03-05T10:00:00', estimatedMinutes: 4, featuredImageAlt: '' },
    { id: '41', title: '<b>Not markup</b>', excerpt: 'Older post.', body: 'Body.', publishedAt: '2024-02-01T10:00:00', estimatedMinutes: 2 },
    { id: '40', title: 'Oldest', excerpt: 'Oldest post.', body: 'Body.', publishedAt: 'garbage', estimatedMinutes: 1 },
  ],
  usingCachedContent: true,
};

const section = (id, book, title, sortOrder, extra = {}) => ({ id, book, title, sortOrder, completed: false, bookmarked: false, lastOpenedAt: 0, ...extra });

export const READER_CATALOG = {
  sections: [
    section('T-1', 'text', 'Introduction', 1),
    section('T-2', 'text', 'Chapter One', 2, { bookmarked: true }),
    section('W-1', 'workbook', 'Lesson 1', 3),
    section('W-2', 'workbook', 'Lesson 2', 4),
    section('M-1', 'manual', 'Who Are Teachers', 5),
  ],
  totalSections: 5,
  completedSections: 0,
  bookmarkedSections: 1,
  lastOpenedSectionId: 'W-2',
};

export const opened = (id, plainText, extra = {}) => {
  const base = READER_CATALOG.sections.find((s) => s.id === id);
  return { ...base, plainText, lastOpenedAt: 1700000000, ...extra };
};

export const annotation = (id, sectionId, kind, anchor, note = '', selectedText = 'text') => ({
  id, sectionId, book: 'workbook', kind, anchor, selectedText, note, color: 'gold', createdAt: 1, updatedAt: 1,
});

export function studyReplies(overrides = {}) {
  return {
    load_solvenar_app_catalog: [{ value: STUDY_CATALOG }],
    load_solvenar_app_journal: [{ value: JOURNAL }],
    load_acim_catalog: [{ value: READER_CATALOG }],
    get_user_settings: [{ value: { LastACIMLocation: JSON.stringify({ sectionId: 'W-2', book: 'workbook', title: 'Lesson 2', lastOpenedAt: 1 }) } }],
    ...overrides,
  };
}
