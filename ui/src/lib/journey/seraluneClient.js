// The Seralune programme's client: one function per journey command. Each shapes its arguments
// (every key is sent, defaults filled in) and hands the call to invokeWithSession, which adds the
// session token; the reply comes back as the command gave it, and a failure rejects with the
// command's own error text. Nothing is cached, retried or transformed here.
import { invoke } from '../platform/bridge.js';
import { invokeWithSession } from '../platform/session.js';
import * as C from '../platform/commands.js';

// The optional numbers of the feed request travel as null when the caller leaves them out.
const orNull = (value) => (value === undefined ? null : value);
// Exactly the named keys of a caller's fields record.
const argsOf = (keys, fields) => Object.fromEntries(keys.map((key) => [key, fields?.[key]]));

export const loadSeralune = () => invokeWithSession(C.LOAD_SERALUNE);
export const loadSeraluneWeek = (cohortId, weekNumber) => invokeWithSession(C.LOAD_SERALUNE_WEEK, { cohortId, weekNumber });
export const loadSeraluneResources = (cohortId) => invokeWithSession(C.LOAD_SERALUNE_RESOURCES, { cohortId });
export const setSeraluneLessonCompletion = (cohortId, lessonNumber, completed) =>
  invokeWithSession(C.SET_SERALUNE_LESSON_COMPLETION, { cohortId, lessonNumber, completed });
export const openSeraluneZoomMeeting = (url) => invokeWithSession(C.OPEN_SERALUNE_ZOOM_MEETING, { url });
export const openSeraluneExternalLink = (url) => invokeWithSession(C.OPEN_SERALUNE_EXTERNAL_LINK, { url });
export const saveSeraluneMeetingVideo = (cohortId, weekNumber, title, videoUrl) =>
  invokeWithSession(C.SAVE_SERALUNE_MEETING_VIDEO, { cohortId, weekNumber, title, videoUrl });

export const saveSeraluneResource = (fields) =>
  invokeWithSession(C.SAVE_SERALUNE_RESOURCE, {
    resourceId: fields?.resourceId ?? '',
    ...argsOf(['cohortId', 'weekNumber', 'lessonNumber', 'title', 'description', 'url', 'resourceType', 'sortOrder'], fields),
  });
export const deleteSeraluneResource = (resourceId) => invokeWithSession(C.DELETE_SERALUNE_RESOURCE, { resourceId });

// `clientId` is the id the member's text goes out under (null: the back end makes one): the same
// id for the same unsent text sent again, so the partner keeps one copy (sendIds.js).
export const addSeraluneComment = (cohortId, weekNumber, body, parentId = '', clientId = null) =>
  invokeWithSession(C.ADD_SERALUNE_COMMENT, { cohortId, weekNumber, body, parentId, clientId });
export const updateSeraluneComment = (commentId, body) => invokeWithSession(C.UPDATE_SERALUNE_COMMENT, { commentId, body });
export const deleteSeraluneComment = (commentId) => invokeWithSession(C.DELETE_SERALUNE_COMMENT, { commentId });

export const saveSeraluneJournalEntry = ({ cohortId, weekNumber, lessonNumber = 0, body, emotion, audioDataUrl, isPublic, clientId = null }) =>
  invokeWithSession(C.SAVE_SERALUNE_JOURNAL_ENTRY, { cohortId, weekNumber, lessonNumber, body, emotion, audioDataUrl, isPublic, clientId });
export const updateSeraluneJournalEntry = ({ entryId, body, emotion, audioDataUrl, isPublic }) =>
  invokeWithSession(C.UPDATE_SERALUNE_JOURNAL_ENTRY, { entryId, body, emotion, audioDataUrl, isPublic });
export const deleteSeraluneJournalEntry = (entryId) => invokeWithSession(C.DELETE_SERALUNE_JOURNAL_ENTRY, { entryId });

export const loadSeraluneMembers = (cohortId) => invokeWithSession(C.LOAD_SERALUNE_MEMBERS, { cohortId });
export const saveSeraluneMemberBio = (cohortId, memberId, bio) =>
  invokeWithSession(C.SAVE_SERALUNE_MEMBER_BIO, { cohortId, memberId, bio });
export const clearSeraluneMemberBio = (cohortId, memberId) => invokeWithSession(C.CLEAR_SERALUNE_MEMBER_BIO, { cohortId, memberId });
export const setSeraluneMemberBlocked = (cohortId, memberId, blocked) =>
  invokeWithSession(C.SET_SERALUNE_MEMBER_BLOCKED, { cohortId, memberId, blocked });
export const setSeraluneMemberMuted = (cohortId, memberId, muted) =>
  invokeWithSession(C.SET_SERALUNE_MEMBER_MUTED, { cohortId, memberId, muted });

export const loadSeraluneStudyGroups = (cohortId) => invokeWithSession(C.LOAD_SERALUNE_STUDY_GROUPS, { cohortId });
export const saveSeraluneStudyGroup = ({ cohortId, groupId = '', name }) =>
  invokeWithSession(C.SAVE_SERALUNE_STUDY_GROUP, { cohortId, groupId, name });
export const deleteSeraluneStudyGroup = (cohortId, groupId) => invokeWithSession(C.DELETE_SERALUNE_STUDY_GROUP, { cohortId, groupId });
export const saveSeraluneStudyGroupAssignments = (cohortId, groupId, studentIds, leaderIds) =>
  invokeWithSession(C.SAVE_SERALUNE_STUDY_GROUP_ASSIGNMENTS, { cohortId, groupId, studentIds, leaderIds });

export const loadSeraluneMessages = (cohortId) => invokeWithSession(C.LOAD_SERALUNE_MESSAGES, { cohortId });
export const sendSeraluneMessage = ({ cohortId, recipientId = 0, studyGroupId = '', body, clientId = null }) =>
  invokeWithSession(C.SEND_SERALUNE_MESSAGE, { cohortId, recipientId, studyGroupId, body, clientId });
export const markSeraluneMessagesRead = (cohortId, partnerId) =>
  invokeWithSession(C.MARK_SERALUNE_MESSAGES_READ, { cohortId, partnerId });

export const loadSeraluneFeed = (cohortId, options = {}) =>
  invokeWithSession(C.LOAD_SERALUNE_FEED, {
    cohortId,
    currentWeekNumber: orNull(options?.currentWeekNumber),
    limit: orNull(options?.limit),
    recentUploadLimit: orNull(options?.recentUploadLimit),
  });
export const saveSeraluneFeedPost = ({ cohortId, tag = '', title, body }) =>
  invokeWithSession(C.SAVE_SERALUNE_FEED_POST, { cohortId, tag, title, body });
export const updateSeraluneFeedPost = ({ feedPostId, tag = '', title, body }) =>
  invokeWithSession(C.UPDATE_SERALUNE_FEED_POST, { feedPostId, tag, title, body });
export const deleteSeraluneFeedPost = (feedPostId) => invokeWithSession(C.DELETE_SERALUNE_FEED_POST, { feedPostId });

export const reportSeraluneContent = ({ targetKind, targetId, cohortId, weekNumber = 0, reason = 'review', context = '' }) =>
  invokeWithSession(C.REPORT_SERALUNE_CONTENT, { targetKind, targetId, cohortId, weekNumber, reason, context });

// The voice recorder of an iOS host, reached without a session token.
export const startIosJournalVoiceRecording = () => invoke(C.START_IOS_JOURNAL_VOICE_RECORDING);
export const stopIosJournalVoiceRecording = () => invoke(C.STOP_IOS_JOURNAL_VOICE_RECORDING);

// The text a page shows for a failed call: an error object's message, else the rejection itself
// as text; empty when both are empty, so the page falls back to its own text.
export function rejectionText(rejection) {
  if (rejection instanceof Error) return String(rejection.message ?? '').trim();
  if (rejection === null || rejection === undefined) return '';
  return String(rejection).trim();
}
