import { describe, it, expect, vi, afterEach } from 'vitest';
import {
  SELECTION_KEY,
  bodyParagraphs,
  chooseCohortId,
  clampLessonIndex,
  cohortProgress,
  findLessonSection,
  firstLine,
  restoreSelection,
  storeSelection,
  todayPosition,
} from './calendar.js';
import { format } from '../stores/language.js';

// A 75-week cohort whose weeks hold `lessons(week)` lesson numbers.
function cohort(startDate, { endDate = '2027-06-01', lessons = () => [1, 2, 3, 4, 5] } = {}) {
  return {
    id: 'c1',
    startDate,
    endDate,
    weeks: Array.from({ length: 75 }, (_, i) => ({ id: `w${i + 1}`, weekNumber: i + 1, lessonNumbers: lessons(i + 1) })),
  };
}

const at = (text) => new Date(text);
const ENGLISH = { orl_journey_complete: 'Journey complete', orl_journey_progress_week: 'Week {week} of 75' };
const translate = (key) => ENGLISH[key] ?? key;

function memoryStorage(initial = {}) {
  const items = new Map(Object.entries(initial));
  return { getItem: (k) => (items.has(k) ? items.get(k) : null), setItem: (k, v) => items.set(k, String(v)), items };
}

describe('cohort choice', () => {
  it.each([
    [{ defaultCohortId: 'b', cohorts: [{ id: 'a' }, { id: 'b' }] }, 'b'],
    [{ defaultCohortId: '', cohorts: [{ id: 'a' }, { id: 'b' }] }, 'a'],
    [{ cohorts: [] }, ''],
    [null, ''],
  ])('%j gives %j', (overview, id) => expect(chooseCohortId(overview)).toBe(id));
});

describe('today rule', () => {
  // 2026-01-07 is a Wednesday; times are local.
  it.each([
    ['the start day', '2026-01-07T09:00', { weekNumber: 1, lessonIndex: 0 }],
    ['the day after', '2026-01-08T23:59', { weekNumber: 1, lessonIndex: 0 }],
    ['the third day', '2026-01-09T00:01', { weekNumber: 1, lessonIndex: 1 }],
    ['the next Tuesday', '2026-01-13T12:00', { weekNumber: 1, lessonIndex: 4 }],
    ['the next Wednesday', '2026-01-14T08:00', { weekNumber: 2, lessonIndex: 0 }],
    ['three days before the start', '2026-01-04T12:00', { weekNumber: 1, lessonIndex: 0 }],
    ['600 days after the start', '2027-08-30T12:00', { weekNumber: 75, lessonIndex: 4 }],
  ])('on %s', (_, now, position) => expect(todayPosition(cohort('2026-01-07'), at(now))).toEqual(position));

  it('never passes the last lesson of a short week, and stays at 0 in a review week', () => {
    const short = cohort('2026-01-07', { lessons: (w) => (w === 1 ? [1, 2, 3] : w === 2 ? [] : [4]) });
    expect(todayPosition(short, at('2026-01-13T12:00'))).toEqual({ weekNumber: 1, lessonIndex: 2 });
    expect(todayPosition(short, at('2026-01-20T12:00'))).toEqual({ weekNumber: 2, lessonIndex: 0 });
  });

  it.each([
    [null, '2026-01-07T12:00'],
    [{ weeks: [] }, '2026-01-07T12:00'],
    [cohort('2026-13-40'), '2026-01-07T12:00'],
    [cohort('2026-01-07'), 'not a time'],
  ])('falls back to week 1, first lesson, for %j at %s', (c, now) => expect(todayPosition(c, at(now))).toEqual({ weekNumber: 1, lessonIndex: 0 }));

  afterEach(() => {
    vi.unstubAllEnvs();
  });

  // The clocks move forward on 2026-03-08 in New York and on 2026-03-29 in Paris; the cohort
  // starts the day before each change, so every later day is 23 hours shorter by the clock.
  it.each([
    ['America/New_York', '2026-03-07', '2026-03-14T00:30', { weekNumber: 2, lessonIndex: 0 }],
    ['America/New_York', '2026-03-07', '2026-03-13T23:30', { weekNumber: 1, lessonIndex: 5 }],
    ['Europe/Paris', '2026-03-28', '2026-03-30T12:00', { weekNumber: 1, lessonIndex: 1 }],
    ['Europe/Paris', '2026-10-24', '2026-10-31T00:10', { weekNumber: 2, lessonIndex: 0 }],
    ['Pacific/Auckland', '2026-04-04', '2026-04-11T00:05', { weekNumber: 2, lessonIndex: 0 }],
    ['Asia/Kolkata', '2026-01-07', '2026-01-09T00:01', { weekNumber: 1, lessonIndex: 1 }],
  ])('in %s a daylight-saving change never moves a day', (zone, start, now, position) => {
    vi.stubEnv('TZ', zone);
    const long = cohort(start, { lessons: () => [1, 2, 3, 4, 5, 6, 7] });
    expect(todayPosition(long, new Date(now))).toEqual(position);
  });
});

describe('progress', () => {
  const c = cohort('2026-01-07', { endDate: '2027-06-02' });
  it.each([
    ['before the start', '2026-01-04T12:00', { percent: 0, label: '' }],
    ['on the start day', '2026-01-07T12:00', { percent: 0, label: 'Week 1 of 75' }],
    ['half way', '2026-09-18T12:00', { percent: 50, label: 'Week 37 of 75' }],
    ['on the end day', '2027-06-02T08:00', { percent: 100, label: 'Journey complete' }],
    ['long after the end', '2028-01-01T08:00', { percent: 100, label: 'Journey complete' }],
  ])('%s', (_, now, expected) => expect(cohortProgress(c, at(now), translate)).toEqual(expected));

  it('is zero without a valid end date', () => {
    expect(cohortProgress({ ...c, endDate: 'soon' }, at('2026-03-01T12:00'), translate)).toEqual({ percent: 0, label: '' });
    expect(format('{week}', { week: 3 })).toBe('3');
  });
});

describe('lesson sections and the lesson text', () => {
  const sections = [
    { sectionId: 'a', title: 'Introduction', plainText: '' },
    { sectionId: 'b', title: 'LESSON 12', plainText: '' },
    { sectionId: 'c', title: 'Lesson 360', plainText: '' },
    { sectionId: 'd', title: 'Lessons  Lesson 361   to\t365', plainText: '' },
    { sectionId: 'e', title: 'Relesson 120', plainText: '' },
  ];
  it.each([
    [12, 'b'],
    [360, 'c'],
    [363, 'd'],
    [361, 'd'],
    [120, null],
    [1, null],
  ])('lesson %i is section %j', (lesson, id) => expect(findLessonSection(sections, lesson)?.sectionId ?? null).toBe(id));

  it.each([
    ['\r\n  Lesson 5  \r\nA title line\n\nFirst\nparagraph.\n   \nSecond.\n\n\n', 'Lesson 5', ['A title line', 'First\nparagraph.', 'Second.']],
    ['Only a title', 'Only a title', []],
    ['   \n\n', '', []],
    ['', '', []],
  ])('splits %j', (text, title, paragraphs) => {
    expect(firstLine(text)).toBe(title);
    expect(bodyParagraphs(text)).toEqual(paragraphs);
  });

  it.each([
    [[1, 2, 3, 4, 5], 9, 4],
    [[1, 2, 3, 4, 5], -2, 0],
    [[1, 2, 3], 'x', 0],
    [[], 3, 0],
  ])('clamps an index into %j', (lessonNumbers, index, expected) => expect(clampLessonIndex({ lessonNumbers }, index)).toBe(expected));
});

describe('the stored selection', () => {
  const c = cohort('2026-01-07');
  const today = at('2026-02-03T10:00');
  const stored = (record) => memoryStorage({ [SELECTION_KEY]: JSON.stringify(record) });

  it('is written with the local date and read back on the same day for the same cohort', () => {
    const storage = memoryStorage();
    storeSelection('c1', '7', 2, { storage, now: today });
    expect(JSON.parse(storage.items.get(SELECTION_KEY))).toEqual({ date: '2026-02-03', cohortId: 'c1', weekNumber: 7, lessonIndex: 2 });
    expect(restoreSelection(c, { storage, now: at('2026-02-03T23:59') })).toEqual({ weekNumber: 7, lessonIndex: 2 });
  });

  it.each([
    ['from yesterday', { date: '2026-02-02', cohortId: 'c1', weekNumber: 4, lessonIndex: 1 }, null],
    ['from another cohort', { date: '2026-02-03', cohortId: 'c2', weekNumber: 4, lessonIndex: 1 }, null],
    ['of week 99', { date: '2026-02-03', cohortId: 'c1', weekNumber: 99, lessonIndex: 1 }, { weekNumber: 75, lessonIndex: 1 }],
    ['of index 9 in a week of five', { date: '2026-02-03', cohortId: 'c1', weekNumber: 4, lessonIndex: 9 }, { weekNumber: 4, lessonIndex: 4 }],
    ['without a week number', { date: '2026-02-03', cohortId: 'c1', weekNumber: 'x' }, { weekNumber: 1, lessonIndex: 0 }],
  ])('%s', (_, record, expected) => expect(restoreSelection(c, { storage: stored(record), now: today })).toEqual(expected));

  it('gives none for an absent key, for no storage, and for text that is no JSON (with a warning)', () => {
    const log = { warn: vi.fn() };
    expect(restoreSelection(c, { storage: memoryStorage(), now: today, log })).toBeNull();
    expect(restoreSelection(c, { storage: null, now: today, log })).toBeNull();
    expect(restoreSelection(c, { storage: memoryStorage({ [SELECTION_KEY]: '{oops' }), now: today, log })).toBeNull();
    expect(restoreSelection(c, { storage: memoryStorage({ [SELECTION_KEY]: 'null' }), now: today, log })).toBeNull();
    expect(log.warn).toHaveBeenCalledTimes(1);
    expect(log.warn.mock.calls[0][0]).toMatch(/^Seralune selection could not be restored: /);
  });

  it('writes nothing without a cohort id', () => {
    const storage = memoryStorage();
    storeSelection('', 3, 0, { storage, now: today });
    expect(storage.items.size).toBe(0);
  });
});
