// The calendar rules the dashboard and the week page share: which cohort a page shows, where
// today falls in a cohort (week and lesson), how far the cohort has come, which lesson section of
// a week answers a lesson number, how a lesson's text splits into title and paragraphs, and the
// week page's remembered place. Calendar dates are "YYYY-MM-DD" texts read as local dates.
import { logger } from '../platform/log.js';
import { format } from '../stores/language.js';

export const DAY_MS = 86_400_000;
export const DAYS_PER_WEEK = 7;
// The meeting day and the day after both show a week's first lesson.
export const LESSON_OFFSET = 1;
export const SELECTION_KEY = 'solvenar_app.seralune.selection';

const DATE_PATTERN = /^(\d{4})-(\d{2})-(\d{2})$/;

// A local calendar day as a day count. Counting whole calendar days, rather than dividing the time
// between two local noons, keeps a daylight-saving change (a 23- or 25-hour day) from moving a day.
function dayCount(year, monthIndex, day) {
  return Math.floor(Date.UTC(year, monthIndex, day) / DAY_MS);
}

// The local day of a "YYYY-MM-DD" text, or null when it is no valid date.
export function calendarDay(text) {
  const match = DATE_PATTERN.exec(String(text ?? '').trim());
  if (!match) return null;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const noon = new Date(year, month - 1, day, 12, 0, 0, 0);
  if (noon.getFullYear() !== year || noon.getMonth() !== month - 1 || noon.getDate() !== day) return null;
  return dayCount(year, month - 1, day);
}

// The local day of a moment, or null when it is no valid time.
export function momentDay(now) {
  const moment = now instanceof Date ? now : new Date(now);
  if (Number.isNaN(moment.getTime())) return null;
  return dayCount(moment.getFullYear(), moment.getMonth(), moment.getDate());
}

// A "YYYY-MM-DD" text as the Date of its local noon, or null.
export function localNoon(text) {
  if (calendarDay(text) === null) return null;
  const [year, month, day] = String(text).trim().split('-').map(Number);
  return new Date(year, month - 1, day, 12, 0, 0, 0);
}

const pad = (n) => String(n).padStart(2, '0');

export function localDateText(now = new Date()) {
  const moment = now instanceof Date ? now : new Date(now);
  return `${moment.getFullYear()}-${pad(moment.getMonth() + 1)}-${pad(moment.getDate())}`;
}

const weeksOf = (cohort) => (Array.isArray(cohort?.weeks) ? cohort.weeks : []);
const lessonsOf = (week) => (Array.isArray(week?.lessonNumbers) ? week.lessonNumbers : []);

export function chooseCohortId(overview) {
  const preferred = String(overview?.defaultCohortId ?? '');
  if (preferred) return preferred;
  const first = Array.isArray(overview?.cohorts) ? overview.cohorts[0] : null;
  return String(first?.id ?? '');
}

export function findCohort(overview, cohortId) {
  const cohorts = Array.isArray(overview?.cohorts) ? overview.cohorts : [];
  return cohorts.find((cohort) => String(cohort?.id ?? '') === String(cohortId)) ?? null;
}

export function findWeek(cohort, weekNumber) {
  return weeksOf(cohort).find((week) => Number(week?.weekNumber) === Number(weekNumber)) ?? null;
}

export function clampLessonIndex(week, index) {
  const count = lessonsOf(week).length;
  if (count === 0) return 0;
  const number = Number(index);
  const wanted = Number.isFinite(number) ? Math.trunc(number) : 0;
  return Math.min(count - 1, Math.max(0, wanted));
}

export function todayPosition(cohort, now = new Date()) {
  const fallback = { weekNumber: 1, lessonIndex: 0 };
  if (!cohort || !cohort.startDate) return fallback;
  const start = calendarDay(cohort.startDate);
  const today = momentDay(now);
  if (start === null || today === null) return fallback;
  const days = today - start;
  const weekCount = Math.max(1, weeksOf(cohort).length);
  const weekNumber = Math.min(weekCount, Math.max(1, Math.floor(Math.max(0, days) / DAYS_PER_WEEK) + 1));
  const dayInWeek = days < 0 ? 0 : Math.min(DAYS_PER_WEEK - 1, days % DAYS_PER_WEEK);
  const count = lessonsOf(findWeek(cohort, weekNumber)).length;
  const lessonIndex = count > 0 ? Math.min(Math.max(0, dayInWeek - LESSON_OFFSET), count - 1) : 0;
  return { weekNumber, lessonIndex };
}

// `translate` is the language store's lookup (key -> text).
export function cohortProgress(cohort, now, translate) {
  const none = { percent: 0, label: '' };
  const start = calendarDay(cohort?.startDate);
  const end = calendarDay(cohort?.endDate);
  const today = momentDay(now ?? new Date());
  if (start === null || end === null || today === null) return none;
  if (today < start) return none;
  if (today >= end) return { percent: 100, label: translate('orl_journey_complete') };
  const total = Math.max(1, end - start);
  const elapsed = Math.max(0, today - start);
  const percent = Math.min(100, Math.max(0, Math.round((elapsed / total) * 100)));
  const { weekNumber } = todayPosition(cohort, now);
  return { percent, label: format(translate('orl_journey_progress_week'), { week: weekNumber }) };
}

const LESSON_NUMBER = /\blesson\s+(\d+)/i;
const LAST_LESSONS = /\blesson\s+361\s+to\s+365\b/i;
const LAST_SHARED_LESSON = 361;

export function sectionLessonNumber(title) {
  const match = LESSON_NUMBER.exec(String(title ?? ''));
  return match ? Number(match[1]) : null;
}

export function findLessonSection(lessons, lessonNumber) {
  const list = Array.isArray(lessons) ? lessons : [];
  const wanted = Number(lessonNumber);
  const exact = list.find((section) => sectionLessonNumber(section?.title) === wanted);
  if (exact) return exact;
  if (wanted >= LAST_SHARED_LESSON) return list.find((section) => LAST_LESSONS.test(String(section?.title ?? ''))) ?? null;
  return null;
}

const lines = (text) => String(text ?? '').split(/\r?\n/);

export function firstLine(text) {
  return lines(text).map((line) => line.trim()).find((line) => line !== '') ?? '';
}

export function bodyParagraphs(text) {
  const all = lines(text);
  const first = all.findIndex((line) => line.trim() !== '');
  if (first < 0) return [];
  return all
    .slice(first + 1)
    .join('\n')
    .split(/\n\s*\n/)
    .map((piece) => piece.trim())
    .filter((piece) => piece !== '');
}

function defaultStorage() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function storeSelection(cohortId, weekNumber, lessonIndex, { storage = defaultStorage(), now = new Date() } = {}) {
  if (!cohortId || !storage) return;
  const record = { date: localDateText(now), cohortId, weekNumber: Number(weekNumber), lessonIndex };
  try {
    storage.setItem(SELECTION_KEY, JSON.stringify(record));
  } catch {
    // A full or refused storage only loses the remembered place.
  }
}

export function restoreSelection(cohort, { storage = defaultStorage(), now = new Date(), log = logger } = {}) {
  if (!storage || !cohort) return null;
  let stored;
  try {
    stored = JSON.parse(storage.getItem(SELECTION_KEY) ?? '{}');
  } catch (err) {
    log.warn(`Seralune selection could not be restored: ${err}`);
    return null;
  }
  if (!stored || typeof stored !== 'object') return null;
  if (stored.date !== localDateText(now) || stored.cohortId !== cohort.id) return null;
  const number = Number(stored.weekNumber);
  const weekNumber = Math.min(Math.max(1, weeksOf(cohort).length), Math.max(1, Number.isFinite(number) ? number : 1));
  const week = findWeek(cohort, weekNumber);
  if (!week) return null;
  return { weekNumber, lessonIndex: clampLessonIndex(week, stored.lessonIndex) };
}
