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

// --- the community: members, study groups, a feed with replies, resources ---------------------

export function member(id, displayName, extra = {}) {
  return { id, displayName, searchAliases: [], avatarUrl: '', isAdmin: false, bio: '', bioLines: [], isBlocked: false, isMuted: false, ...extra };
}

// The site account (1), the signed-in member (7), a teacher, a group leader and students.
export function members() {
  return [
    member(1, 'Orlendel'),
    member(7, 'Ada', { bio: 'Reading slowly, one lesson a day.' }),
    member(11, 'Grace Hopper', { isAdmin: true, bio: 'Support Team.\nAsk me anything about the weeks.', searchAliases: ['grace@orlendel.example'] }),
    member(12, 'Linus', { bioLines: ['Leads Circle One.', 'Thursdays at eight.'] }),
    member(13, 'Marie Curie', { searchAliases: ['Skłodowska'] }),
    member(14, 'Zoë Quinn', { isMuted: true }),
    member(15, 'Alan Turing'),
  ];
}

export function studyGroups(extra = {}) {
  return {
    currentUserId: MEMBER_ID,
    isAdmin: false,
    myGroupId: 'g1',
    groups: [
      { id: 'g1', cohortId: COHORT_ID, number: 1, name: 'Group 1', customName: 'Circle One', studentIds: [7, 13], leaderIds: [12], students: [], leaders: [], studentCount: 2 },
      { id: 'g2', cohortId: COHORT_ID, number: 2, name: 'Group 2', customName: '', studentIds: [15], leaderIds: [], students: [], leaders: [], studentCount: 1 },
    ],
    ...extra,
  };
}

export function reply(id, { authorId = 13, authorName = 'Marie Curie', body = `Reply ${id}`, createdAt = 1767262600 } = {}) {
  return { id, parentId: '', cohortId: COHORT_ID, weekNumber: 3, authorId, authorName, authorAvatarUrl: '', body, createdAt, replies: [] };
}

export function feedItem(id, kind, extra = {}) {
  return {
    id,
    kind,
    title: '',
    parentId: '',
    authorId: 11,
    authorName: 'Grace Hopper',
    authorAvatarUrl: '',
    body: `Body of ${id}`,
    tag: '',
    cohortId: COHORT_ID,
    weekNumber: 3,
    lessonNumber: 0,
    createdAt: 1767261600,
    permalink: '',
    canEdit: false,
    replies: [],
    audioDataUrl: '',
    audioFileId: '',
    ...extra,
  };
}

// A feed of every kind: a team post with five replies, links, a lesson reference and a mention;
// the member's own share; a public journal with a voice note; a discussion.
export function communityFeed(count = 4) {
  const base = [
    feedItem('admin-post-101', 'admin', {
      title: 'Welcome to week three',
      tag: 'gratitude',
      body: 'Read www.example.org/notes). Then #Lesson12 together, and #lesson 400 later.\nThanks @Marie! Never javascript:alert(1) <b>bold</b>',
      replies: [1, 2, 3, 4, 5].map((n) => reply(`r${n}`, { authorId: n === 2 ? 14 : 13, authorName: n === 2 ? 'Zoë Quinn' : 'Marie Curie', body: `Reply number ${n}` })),
    }),
    feedItem('admin-post-102', 'share', { authorId: 7, authorName: 'Ada', canEdit: true, title: '', tag: 'question', body: 'Is anyone else finding lesson 13 hard?', createdAt: 1767258000 }),
    feedItem('journal-55', 'journal', { authorId: 13, authorName: 'Marie Curie', body: 'A quiet morning.', audioDataUrl: 'data:audio/mp4;base64,AAAA', createdAt: 1767254400 }),
    feedItem('discussion-77', 'discussion', { authorId: 12, authorName: 'Linus', body: 'What stood out this week?', createdAt: 1767250800 }),
  ];
  const extra = Array.from({ length: Math.max(0, count - base.length) }, (_, i) =>
    feedItem(`admin-post-${200 + i}`, 'share', { authorId: 15, authorName: 'Alan Turing', title: `Share ${i + 1}`, createdAt: 1767240000 - i * 60 }),
  );
  return { items: [...base, ...extra].slice(0, count), recentUploads: [] };
}

export function resources() {
  return {
    resources: [
      { id: 'res-1', cohortId: COHORT_ID, weekNumber: 0, lessonNumber: 0, title: 'Programme plan', description: 'All 75 weeks at a glance', url: 'https://example.org/plan.pdf', resourceType: 'pdf', sortOrder: 0, updatedAt: 1767261600 },
      { id: 'res-2', cohortId: COHORT_ID, weekNumber: 3, lessonNumber: 12, title: 'Week three talk', description: 'Recorded meeting', url: 'https://www.youtube.com/watch?v=abc', resourceType: 'video', sortOrder: 1, updatedAt: 1767261600 },
      { id: 'res-3', cohortId: COHORT_ID, weekNumber: 3, lessonNumber: 0, title: 'Reading notes', description: '', url: 'https://orlendel.example/notes/3', resourceType: 'article', sortOrder: 2, updatedAt: 1767261600 },
      { id: 'res-4', cohortId: COHORT_ID, weekNumber: 5, lessonNumber: 0, title: 'Guided audio', description: 'Ten quiet minutes', url: 'https://example.org/quiet.mp3', resourceType: 'audio', sortOrder: 3, updatedAt: 1767261600 },
    ],
  };
}

export function communityReplies(overrides = {}) {
  return journeyReplies({
    load_seralune_feed: [{ value: communityFeed() }],
    load_seralune_members: [{ value: members() }],
    load_seralune_study_groups: [{ value: studyGroups() }],
    load_seralune_resources: [{ value: resources() }],
    report_seralune_content: [{ value: null }],
    ...overrides,
  });
}
