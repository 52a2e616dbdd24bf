// Programme data for the browser tests, shaped as the journey and community commands answer:
// one cohort of 75 weeks (five Workbook lessons a week, the last two weeks for review), its week
// replies, the feed and the messages. The cohort starts 16 days before `now`, so today is week 3,
// its second lesson.
const DAY_MS = 86_400_000;
const pad = (n) => String(n).padStart(2, '0');
const dateText = (date) => `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;

export const COHORT_ID = 'cohort-2026';
export const MEMBER_ID = 7;

export function lessonsOfWeek(weekNumber) {
  if (weekNumber > 73) return [];
  return [1, 2, 3, 4, 5].map((i) => (weekNumber - 1) * 5 + i);
}

export function overview(now = new Date()) {
  const start = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 16, 12);
  const end = new Date(start.getTime() + 74 * 7 * DAY_MS);
  const weeks = Array.from({ length: 75 }, (_, i) => {
    const meeting = new Date(start.getFullYear(), start.getMonth(), start.getDate() + 7 * i, 12);
    return {
      id: `ORL-JOURNEY-WEEK-${COHORT_ID}-${i + 1}`,
      cohortId: COHORT_ID,
      weekNumber: i + 1,
      meetingDate: dateText(meeting),
      focus: i + 1 > 73 ? 'Review and integration' : `Focus of week ${i + 1}`,
      lessonNumbers: lessonsOfWeek(i + 1),
      hasMeetingVideo: false,
    };
  });
  return {
    defaultCohortId: COHORT_ID,
    cohorts: [
      { id: COHORT_ID, title: 'Seralune 2026', startDate: dateText(start), endDate: dateText(end), status: 'active', sortOrder: 1, weeks },
    ],
  };
}

// Lessons 361 to 365 share one section.
export function lesson(number) {
  const title = number >= 361 ? 'Lesson 361 to 365' : `Lesson ${number}`;
  return {
    sectionId: `ACIM-SECTION-W-${Math.min(number, 361)}`,
    title,
    plainText: `${title}\nA quiet line for lesson ${number}.\n\nThe first paragraph of lesson ${number}, read slowly.\n\nThe second paragraph of lesson ${number}.`,
  };
}

export function comment(id, { authorId = 11, authorName = 'Grace Hopper', body = `Post ${id}`, parentId = '', replies = [], weekNumber = 3 } = {}) {
  return { id, parentId, cohortId: COHORT_ID, weekNumber, authorId, authorName, authorAvatarUrl: '', body, createdAt: 1767261600, replies };
}

export function journalEntry(id, { body = `Entry ${id}`, emotion = 'happy', audioDataUrl = '', isPublic = false, lessonNumber = 12, weekNumber = 3 } = {}) {
  return {
    id,
    cohortId: COHORT_ID,
    weekNumber,
    lessonNumber,
    authorName: 'Ada',
    body,
    emotion,
    audioDataUrl,
    audioFileId: '',
    isPublic,
    canEdit: true,
    createdAt: 1767261600,
    updatedAt: 1767261600,
  };
}

export function weekReply(weekNumber, extra = {}) {
  const base = overview().cohorts[0].weeks[weekNumber - 1];
  return {
    summary: { ...base, hasMeetingVideo: Boolean(extra.meetingEmbedUrl) },
    lessons: [...new Set(lessonsOfWeek(weekNumber).map((n) => Math.min(n, 361)))].map(lesson),
    comments: [],
    journalEntries: [],
    meetingVideoId: '',
    meetingVideoTitle: '',
    meetingVideoUpdatedAt: 0,
    meetingEmbedUrl: '',
    connections: [],
    completedLessonNumbers: [],
    ...extra,
  };
}

export function feed({ items = 3, uploads = 3 } = {}) {
  return {
    items: Array.from({ length: items }, (_, i) => ({
      id: i % 2 ? `discussion-d${i}` : `admin-post-${i}`,
      kind: i % 2 ? 'discussion' : 'admin',
      title: i % 2 ? '' : `Team note ${i}`,
      parentId: '',
      authorId: 11 + i,
      authorName: i % 2 ? 'Grace Hopper' : 'Support Team',
      authorAvatarUrl: '',
      body: `Body of feed item ${i}`,
      tag: '',
      cohortId: COHORT_ID,
      weekNumber: 3,
      lessonNumber: 0,
      createdAt: 1767261600 - i * 3600,
      permalink: '',
      canEdit: false,
      replies: [],
      audioDataUrl: '',
      audioFileId: '',
    })),
    recentUploads: Array.from({ length: uploads }, (_, i) => ({
      id: `upload-${i}`,
      kind: i === 0 ? 'meeting_video' : 'resource',
      label: `Upload ${i}`,
      description: `About upload ${i}`,
      url: i === 0 ? 'https://www.youtube.com/watch?v=abc' : `https://example.org/reading-${i}.pdf`,
      resourceType: i === 0 ? 'video' : 'pdf',
      weekNumber: 4,
      lessonNumber: 0,
      sortOrder: i,
      updatedAt: 1767261600,
    })),
  };
}

export function messages() {
  return {
    currentUserId: MEMBER_ID,
    messages: [
      { id: 'm1', cohortId: COHORT_ID, senderId: 11, senderName: 'Grace Hopper', recipientId: MEMBER_ID, recipientName: 'Ada', recipientType: 'direct', studyGroupId: '', studyGroupName: '', body: 'How was lesson 12?', createdAt: 1767261600, readAt: 0 },
      { id: 'm2', cohortId: COHORT_ID, senderId: MEMBER_ID, senderName: 'Ada', recipientId: 11, recipientName: 'Grace Hopper', recipientType: 'direct', studyGroupId: '', studyGroupName: '', body: 'My own message', createdAt: 1767265200, readAt: 0 },
      { id: 'm3', cohortId: COHORT_ID, senderId: 12, senderName: 'Linus', recipientId: 0, recipientName: '', recipientType: 'group', studyGroupId: 'g1', studyGroupName: 'Circle One', body: 'See you Thursday', createdAt: 1767258000, readAt: 0 },
    ],
  };
}

// The replies of a signed-in member's programme, for the mock bridge.
export function journeyReplies(overrides = {}) {
  return {
    load_seralune: [{ value: overview() }],
    load_seralune_week: [{ value: weekReply(3) }],
    load_seralune_feed: [{ value: feed() }],
    load_seralune_messages: [{ value: messages() }],
    ...overrides,
  };
}
