// The messages page's rules: whom a message belongs to, the conversations built from the member
// list, the study groups and the messages, which of them show, the requested conversation, the
// row height of a message, and the message menu.
import { BLOCK_ACTION, MUTE_ACTION, REPORT_ACTION, SITE_ACCOUNT_ID, canModerateMember, reportContext } from '../moderation.js';
import { numberOr0 } from './numbers.js';

export const MESSAGE_LIMIT = 10000;
// Windows too short for the page's header above a usable conversation (the style's own query).
export const SHORT_WINDOW = '(max-height: 720px) and (min-width: 601px)';
export const THREAD_ROW_HEIGHT = 82;

const isGroupMessage = (message) => message?.recipientType === 'group';

// The other member of a direct message; 0 for a group message.
export function messagePartnerId(message, currentUserId) {
  if (isGroupMessage(message)) return 0;
  const me = numberOr0(currentUserId);
  return numberOr0(message?.senderId) === me ? numberOr0(message?.recipientId) : numberOr0(message?.senderId);
}

export function isUnreadFrom(message, memberId, currentUserId) {
  return (
    !isGroupMessage(message) &&
    numberOr0(message?.senderId) === numberOr0(memberId) &&
    numberOr0(message?.recipientId) === numberOr0(currentUserId) &&
    !numberOr0(message?.readAt)
  );
}

const lastOf = (list) => (list.length ? list[list.length - 1] : null);
const groupsOf = (state) => (Array.isArray(state?.groups) ? state.groups : []);
const groupName = (group) => String(group?.customName || group?.name || '');

export function buildConversationThreads(members, messages, currentUserId, groupsState, collator = new Intl.Collator()) {
  const me = numberOr0(currentUserId);
  const list = Array.isArray(messages) ? messages : [];
  const direct = (Array.isArray(members) ? members : [])
    .filter((member) => numberOr0(member.id) !== SITE_ACCOUNT_ID && numberOr0(member.id) !== me)
    .map((member) => {
      const id = numberOr0(member.id);
      const own = list.filter((message) => !isGroupMessage(message) && messagePartnerId(message, me) === id);
      const silenced = member.isMuted || member.isBlocked;
      return {
        ...member,
        type: 'direct',
        threadId: `journey-thread-user-${id}`,
        lastMessage: lastOf(own),
        unreadCount: silenced ? 0 : own.filter((message) => isUnreadFrom(message, id, me)).length,
      };
    });
  const myGroupId = String(groupsState?.myGroupId ?? '');
  const groups = groupsOf(groupsState)
    .filter((group) => {
      const id = String(group.id);
      const ids = [...(group.studentIds ?? []), ...(group.leaderIds ?? [])].map(numberOr0);
      return (myGroupId && id === myGroupId) || ids.includes(me);
    })
    .map((group) => ({
      id: String(group.id),
      type: 'group',
      isMyStudyGroup: String(group.id) === myGroupId,
      threadId: `journey-thread-group-${group.id}`,
      displayName: groupName(group),
      avatarUrl: '',
      lastMessage: lastOf(list.filter((message) => isGroupMessage(message) && String(message.studyGroupId) === String(group.id))),
      unreadCount: 0,
    }));
  const rank = (thread) => [thread.isMyStudyGroup ? 0 : 1, thread.unreadCount > 0 ? 0 : 1, thread.lastMessage ? 0 : 1];
  return [...groups, ...direct].sort((a, b) => {
    const [ra, rb] = [rank(a), rank(b)];
    for (let i = 0; i < ra.length; i += 1) if (ra[i] !== rb[i]) return ra[i] - rb[i];
    const later = numberOr0(b.lastMessage?.createdAt) - numberOr0(a.lastMessage?.createdAt);
    if (later) return later;
    return collator.compare(String(a.displayName ?? ''), String(b.displayName ?? ''));
  });
}

export function threadSearchText(thread) {
  return [thread.displayName ?? '', ...(Array.isArray(thread.searchAliases) ? thread.searchAliases : [])].join(' ').toLowerCase();
}

export function shownThreads(threads, { filter, search, myGroupId }) {
  const myGroup = threads.find((thread) => thread.type === 'group' && thread.id === String(myGroupId ?? '') && myGroupId);
  const base = filter === 'my-group' && myGroup ? [myGroup] : threads;
  const wanted = String(search ?? '').trim().toLowerCase();
  if (!wanted) return base;
  return base.filter((thread) => threadSearchText(thread).includes(wanted) || String(thread.lastMessage?.body ?? '').toLowerCase().includes(wanted));
}

// The thread to select when the page opens, from its navigation values.
export function requestedThreadId(threads, { recipientId, studyGroupId }) {
  const group = String(studyGroupId ?? '');
  const recipient = numberOr0(recipientId) === SITE_ACCOUNT_ID ? 0 : numberOr0(recipientId);
  if (group) return `journey-thread-group-${group}`;
  if (recipient) return `journey-thread-user-${recipient}`;
  return threads[0]?.threadId ?? null;
}

// The conversation shown: the selected thread, else one for the requested partner that has no
// thread of its own yet.
export function selectedThread(threads, selectedId, request, t) {
  const found = threads.find((thread) => thread.threadId === selectedId);
  if (found) return found;
  const group = String(request?.studyGroupId ?? '');
  if (group) {
    return { id: group, type: 'group', threadId: `journey-thread-group-${group}`, displayName: request.studyGroupName || t('orl_journey_messages_study_group_badge'), avatarUrl: '', lastMessage: null, unreadCount: 0 };
  }
  const recipient = numberOr0(request?.recipientId);
  if (recipient && recipient !== SITE_ACCOUNT_ID) {
    return { id: recipient, type: 'direct', threadId: `journey-thread-user-${recipient}`, displayName: request.recipientName || t('orl_journey_messages_member_fallback'), avatarUrl: '', lastMessage: null, unreadCount: 0 };
  }
  return null;
}

export function threadMessages(messages, thread, currentUserId) {
  if (!thread) return [];
  if (thread.type === 'group') return messages.filter((message) => isGroupMessage(message) && String(message.studyGroupId) === String(thread.id));
  return messages.filter((message) => !isGroupMessage(message) && messagePartnerId(message, currentUserId) === numberOr0(thread.id));
}

export function messageRowHeight(body) {
  const length = Array.from(String(body ?? '')).length;
  return Math.min(186, Math.max(92, 76 + Math.ceil(length / 70) * 18));
}

// Marks every message unread from the partner as read at `readAt`.
export function withMessagesRead(messages, partnerId, currentUserId, readAt) {
  return messages.map((message) => (isUnreadFrom(message, partnerId, currentUserId) ? { ...message, readAt } : message));
}

// The member a message's menu may mute or block: the sender of someone else's message, else the
// partner of a direct conversation, else nobody.
export function moderatedMemberOf(message, thread, currentUserId) {
  if (numberOr0(message?.senderId) !== numberOr0(currentUserId)) return numberOr0(message?.senderId);
  return thread?.type === 'direct' ? numberOr0(thread.id) : 0;
}

export function messageActions(memberId, { currentUserId, reportInFlight, moderationInFlight }) {
  const actions = [{ ...REPORT_ACTION, enabled: !reportInFlight }];
  if (canModerateMember(memberId, currentUserId)) {
    actions.push({ ...MUTE_ACTION, enabled: !moderationInFlight }, { ...BLOCK_ACTION, enabled: !moderationInFlight });
  }
  return actions;
}

export function messageReportTarget(message, pageCohortId) {
  return {
    targetKind: 'message',
    targetId: String(message?.id ?? ''),
    cohortId: String(message?.cohortId || pageCohortId || ''),
    weekNumber: 0,
    context: reportContext(message?.body),
  };
}

// The send request of a conversation.
export function sendArguments(thread, body) {
  return thread.type === 'group' ? { recipientId: 0, studyGroupId: String(thread.id), body } : { recipientId: numberOr0(thread.id), studyGroupId: '', body };
}

// The words of a failed send name the conversation's kind.
export function sendErrorKey(thread) {
  return thread?.type === 'group' ? 'orl_journey_messages_group_send_error' : 'orl_journey_messages_send_error';
}

// A sent message in the list: in place of a copy with its id, else at the end.
export function withMessageSent(messages, message) {
  return messages.some((other) => other.id === message.id) ? messages.map((other) => (other.id === message.id ? message : other)) : [...messages, message];
}

// The message of a messages reply with the given id, or null.
export function messageWithId(inbox, id) {
  return (Array.isArray(inbox?.messages) ? inbox.messages : []).find((message) => message?.id === id) ?? null;
}

// The partner whose messages opening `thread` marks read: a direct conversation's member, when
// the page knows its cohort and a message from them is unread; else 0.
export function partnerToMarkRead(thread, messages, currentUserId, cohortId) {
  const partnerId = thread?.type === 'direct' ? numberOr0(thread.id) : 0;
  if (!partnerId || !cohortId) return 0;
  return messages.some((message) => isUnreadFrom(message, partnerId, currentUserId)) ? partnerId : 0;
}
