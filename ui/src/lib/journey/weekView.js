// The week page's rules: the first place it opens at, the week chosen in the syllabus, lesson
// steps, the optimistic lesson completion, the week-load sequence and the date texts.
import { clampLessonIndex, findWeek, localNoon, restoreSelection, todayPosition } from './calendar.js';
import { formatterFor } from './mediaLinks.js';

export const SUPPORT_TABS = Object.freeze([
  { id: 'journal', labelKey: 'orl_journey_tab_journal', icon: 'edit' },
  { id: 'comments', labelKey: 'orl_journey_tab_comments', icon: 'message-circle' },
  { id: 'meeting', labelKey: 'orl_journey_tab_meeting', icon: 'video' },
  { id: 'connections', labelKey: 'orl_journey_tab_connections', icon: 'link' },
]);

const TAB_IDS = new Set(SUPPORT_TABS.map((tab) => tab.id));
const MAX_LESSON = 365;

export function normaliseSupportTab(requested) {
  const text = String(requested ?? '').trim();
  if (text === 'discussion') return 'comments';
  return TAB_IDS.has(text) ? text : '';
}

// A requested id in both forms: feed items carry a prefix, the week's records the bare id.
export function pendingIds(requested, prefix) {
  const id = String(requested ?? '').trim();
  if (!id) return [];
  const ids = [id];
  if (id.startsWith(prefix) && id.length > prefix.length) ids.push(id.slice(prefix.length));
  return ids;
}

const weeksOf = (cohort) => (Array.isArray(cohort?.weeks) ? cohort.weeks : []);

// Where the page opens: a requested lesson, else a requested week, else today (when asked), else
// the remembered place, else today.
export function initialPosition(cohort, { lessonNumber = 0, weekNumber = 0, startAtToday = false }, options = {}) {
  const lesson = Number(lessonNumber);
  if (Number.isInteger(lesson) && lesson >= 1 && lesson <= MAX_LESSON) {
    const week = weeksOf(cohort).find((w) => Array.isArray(w?.lessonNumbers) && w.lessonNumbers.includes(lesson));
    if (week) return { weekNumber: Number(week.weekNumber), lessonIndex: week.lessonNumbers.indexOf(lesson) };
  }
  const wantedWeek = Number(weekNumber);
  if (wantedWeek > 0 && findWeek(cohort, wantedWeek)) return { weekNumber: wantedWeek, lessonIndex: 0 };
  if (startAtToday) return todayPosition(cohort, options.now);
  return restoreSelection(cohort, options) ?? todayPosition(cohort, options.now);
}

// A week chosen in the syllabus opens at today's lesson when it is today's week, else its first.
export function chosenWeekPosition(cohort, weekNumber, now) {
  const today = todayPosition(cohort, now);
  const index = today.weekNumber === Number(weekNumber) ? today.lessonIndex : 0;
  return { weekNumber: Number(weekNumber), lessonIndex: clampLessonIndex(findWeek(cohort, weekNumber), index) };
}

export function stepLesson(summary, index, step) {
  return clampLessonIndex(summary, Number(index) + step);
}

const sortedUnique = (numbers) => [...new Set(numbers.map(Number))].sort((a, b) => a - b);

export function withLessonCompletion(list, lessonNumber, completed) {
  const numbers = Array.isArray(list) ? list : [];
  const lesson = Number(lessonNumber);
  return completed ? sortedUnique([...numbers, lesson]) : sortedUnique(numbers.filter((n) => Number(n) !== lesson));
}

// Runs one optimistic completion: `show` receives the list to show at once, then the list as it
// then stands (`read`) with the back end's answer applied; on failure the earlier list is shown
// again. Resolves true when the back end agreed.
export async function runLessonCompletion({ read, lessonNumber, target, send, show }) {
  const saved = [...(read() ?? [])];
  show(withLessonCompletion(saved, lessonNumber, target));
  try {
    const reply = await send(lessonNumber, target);
    const settled = withLessonCompletion(read() ?? [], reply?.lessonNumber ?? lessonNumber, reply?.completed === true);
    show(settled);
    return true;
  } catch {
    show(saved);
    return false;
  }
}

export { createLoadSequence } from '../loadSequence.js';

export const LONG_DATE = { month: 'long', day: 'numeric', year: 'numeric' };
export const SHORT_MONTH_DAY = { month: 'short', day: 'numeric' };

// A meeting date in the system's locale; a text that is no date stays as it is.
export function meetingDateText(text, options = LONG_DATE) {
  const value = String(text ?? '');
  if (!value) return '';
  const noon = localNoon(value);
  return noon ? formatterFor(options).format(noon) : value;
}

export function lessonRange(lessonNumbers) {
  const numbers = Array.isArray(lessonNumbers) ? lessonNumbers : [];
  return numbers.length ? { first: numbers[0], last: numbers[numbers.length - 1] } : null;
}

// Everything of a week view that a member writes: its posts, their replies and the journal
// entries.
export function writtenRecords(weekView) {
  const posts = Array.isArray(weekView?.comments) ? weekView.comments : [];
  const entries = Array.isArray(weekView?.journalEntries) ? weekView.journalEntries : [];
  return [...posts, ...posts.flatMap((post) => (Array.isArray(post?.replies) ? post.replies : [])), ...entries];
}
