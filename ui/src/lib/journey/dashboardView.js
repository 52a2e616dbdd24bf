// The dashboard's rules: today's lesson card, the recent uploads and their paging, the latest
// messages from other members, and the feed preview's titles.
import { bodyParagraphs, findWeek, firstLine } from './calendar.js';
import { collapseWhitespace } from './mediaLinks.js';
import { format } from '../stores/language.js';

export const FEED_PREVIEW_SIZE = 6;
export const LATEST_MESSAGES = 6;
export const UPLOADS_PAGE = 5;
export const UPLOADS_CEILING = 60;
export const EXCERPT_LIMIT = 260;

const numberOr0 = (value) => {
  const number = Number(value);
  return Number.isFinite(number) ? number : 0;
};

export function extendUpload(upload, cohort) {
  const weekNumber = numberOr0(upload?.weekNumber);
  const lessonNumber = numberOr0(upload?.lessonNumber);
  const firstOfWeek = numberOr0(findWeek(cohort, weekNumber)?.lessonNumbers?.[0]);
  return {
    ...upload,
    weekNumber,
    lessonNumber,
    navigationLessonNumber: lessonNumber || firstOfWeek || 0,
    navigationSupportTab: upload?.kind === 'meeting_video' ? 'meeting' : 'connections',
  };
}

// The first `shown` uploads, and whether more exist beyond them.
export function uploadsPage(received, cohort, shown) {
  const list = (Array.isArray(received) ? received : []).map((upload) => extendUpload(upload, cohort));
  return { uploads: list.slice(0, shown), hasMore: shown < UPLOADS_CEILING && list.length > shown };
}

// The next "More uploads" step: how many to show and how many to ask for (one more, to know
// whether yet more exist).
export function nextUploadsStep(visible) {
  const next = Math.min(visible + UPLOADS_PAGE, UPLOADS_CEILING);
  return { next, fetch: Math.min(next + 1, UPLOADS_CEILING) };
}

export function uploadTarget(upload) {
  const params = { weekNumber: upload.weekNumber, supportTab: upload.navigationSupportTab };
  if (upload.navigationLessonNumber) params.lessonNumber = upload.navigationLessonNumber;
  return params;
}

function excerptOf(text) {
  const characters = Array.from(collapseWhitespace(text));
  if (characters.length <= EXCERPT_LIMIT) return characters.join('');
  return `${characters.slice(0, EXCERPT_LIMIT - 3).join('').trim()}...`;
}

export function todayLesson(section, summary) {
  const focus = String(summary?.focus ?? '');
  const text = section?.plainText ?? '';
  const title = firstLine(text) || focus || '';
  const excerpt = excerptOf(bodyParagraphs(text)[0] || focus || '');
  const review = /\breview\b/i.test([section?.title ?? '', firstLine(text), focus].join(' '));
  return { title, excerpt, review };
}

export function latestMessages(messages, currentUserId) {
  const me = numberOr0(currentUserId);
  return (Array.isArray(messages) ? messages : [])
    .filter((message) => numberOr0(message?.senderId) !== me)
    .sort((a, b) => numberOr0(b?.createdAt) - numberOr0(a?.createdAt))
    .slice(0, LATEST_MESSAGES);
}

export const isGroupMessage = (message) => message?.recipientType === 'group';

export function messageShownName(message, translate) {
  if (isGroupMessage(message)) return message?.studyGroupName || translate('orl_journey_messages_study_group_badge');
  return message?.senderName || translate('orl_journey_messages_member_fallback');
}

export function messageTarget(message, shownName) {
  if (isGroupMessage(message)) return { studyGroupId: String(message?.studyGroupId ?? ''), studyGroupName: shownName };
  return { recipientId: numberOr0(message?.senderId), recipientName: shownName };
}

export function feedPreviewTitle(item, translate) {
  const week = { week: item?.weekNumber ?? '' };
  if (item?.kind === 'discussion') return format(translate('orl_journey_feed_discussion_title'), week);
  if (item?.kind === 'journal') return format(translate('orl_journey_feed_journal_title'), week);
  if (item?.title) return item.title;
  return translate(item?.kind === 'admin' ? 'orl_journey_feed_admin_title' : 'orl_journey_feed_share_title');
}

const KIND_ICONS = { admin: 'shield', journal: 'book-open', share: 'share-2' };

export function feedPreviewKind(item) {
  const kind = String(item?.kind || 'discussion');
  return { className: `feed-preview-kind--${kind}`, icon: KIND_ICONS[kind] ?? 'message-circle' };
}
