import { describe, it, expect, vi } from 'vitest';
import { createUnsentPosts, deliveredPost } from './feedView.js';
import { languageTables } from '../../stores/language.js';
import { countText } from './numbers.js';
import { toEmbedVideoUrl } from '../mediaLinks.js';
import { isOpenableLesson, splitTrailingPunctuation, tokenizeFeedBody } from './feedBody.js';
import {
  feedItemActions,
  feedItemReportTarget,
  feedPageFrom,
  feedReplyActions,
  feedReplyReportTarget,
  feedTag,
  filterFeedItems,
  firstFeedPage,
  nextFeedPage,
  replyParentId,
  replyWithId,
  repliesWithin,
  requestedFeedItem,
  visibleAfterReply,
  weeklySourceTarget,
  withPostSaved,
  withReplyAppended,
  withoutFeedAuthor,
} from './feedView.js';
import {
  buildConversationThreads,
  messageActions,
  messagePartnerId,
  messageReportTarget,
  messageRowHeight,
  messageWithId,
  moderatedMemberOf,
  partnerToMarkRead,
  requestedThreadId,
  selectedThread,
  sendArguments,
  sendErrorKey,
  shownThreads,
  withMessageSent,
  withMessagesRead,
} from './messagesView.js';
import { detailState, filterMembers, isSupportTeam, keptSelection, listedMembers, memberBioText, profileRights } from './membersView.js';
import { filterResources, weekFilterOptions } from './resourcesView.js';
import { editorFromGroup, isOverLimit, toggledIds, verifiedGroup } from './studyGroupsView.js';

const t = (key) => key;
const format = (text, values) => `${text}${JSON.stringify(values)}`;
const kinds = (tokens) => tokens.map((token) => [token.type, token.url ?? token.lessonNumber ?? token.text]);

describe('the feed body tokenizer', () => {
  it.each([
    ['plain text only', [['text', 'plain text only']]],
    ['see www.example.org/a).', [['text', 'see '], ['link', 'https://www.example.org/a'], ['text', ').']]],
    ['go to https://example.org/x?y=1!?', [['text', 'go to '], ['link', 'https://example.org/x?y=1'], ['text', '!?']]],
    ['HTTPS://Example.org/A, then', [['link', 'HTTPS://Example.org/A'], ['text', ', then']]],
    // An address that is not a web address never becomes a link.
    ['javascript:alert(1) and javascript://x', [['text', 'javascript:alert(1) and javascript://x']]],
    ['https://x.org/<script>', [['link', 'https://x.org/'], ['text', '<script>']]],
    ['WWW.example.org stays text', [['text', 'WWW.example.org stays text']]],
    ['https://... nothing', [['text', 'https://... nothing']]],
    ['Read #Lesson12 and #lesson 400, #lesson1234', [['text', 'Read '], ['lesson', 12], ['text', ' and '], ['lesson', 400], ['text', ', '], ['lesson', 123], ['text', '4']]],
    ['#lesson alone', [['text', '#lesson alone']]],
    ['thanks @Zoë_K. and @Мария!', [['text', 'thanks '], ['mention', '@Zoë_K.'], ['text', ' and '], ['mention', '@Мария'], ['text', '!']]],
    ['مرحبا https://example.org/عربي。 ok', [['text', 'مرحبا '], ['link', 'https://example.org/عربي。'], ['text', ' ok']]],
    ['日本語www.例え.jp/パス?', [['text', '日本語'], ['link', 'https://www.例え.jp/パス'], ['text', '?']]],
    ['@ alone and a@b', [['text', '@ alone and a'], ['mention', '@b']]],
  ])('%j', (body, expected) => expect(kinds(tokenizeFeedBody(body))).toEqual(expected));

  it('keeps every character of the body, in order', () => {
    const body = 'x https://a.org/b). #lesson 7 @me www.c.org,';
    expect(tokenizeFeedBody(body).map((token) => token.text).join('')).toBe(body);
  });

  it('cuts only the trailing punctuation run, and opens lessons 1 to 365 only', () => {
    expect(splitTrailingPunctuation('a.b/c);:')).toEqual({ rest: 'a.b/c', trailing: ');:' });
    expect(splitTrailingPunctuation('(a)b')).toEqual({ rest: '(a)b', trailing: '' });
    expect([0, 1, 365, 366].map(isOpenableLesson)).toEqual([false, true, true, false]);
  });
});

describe('the five video hosts', () => {
  it.each([
    ['https://youtu.be/abc?t=3', 'https://www.youtube.com/embed/abc'],
    ['https://www.youtube.com/embed/abc', 'https://www.youtube.com/embed/abc'],
    ['https://m.youtube.com/shorts/x%2Fy', 'https://www.youtube.com/embed/x%2Fy'],
    ['https://youtube.com/watch?v=a&b=c#t=1', 'https://www.youtube.com/embed/a'],
    ['https://vimeo.com/user/abc', ''],
    ['https://www.vimeo.com/987?h=1', 'https://player.vimeo.com/video/987'],
    ['https://loom.com/share/ü?x', 'https://www.loom.com/embed/%C3%BC'],
    ['https://www.loom.com/looms/abc', ''],
    ['data:text/html,<b>x</b>', ''],
  ])('%j plays as %j', (link, expected) => expect(toEmbedVideoUrl(link)).toBe(expected));
});

const item = (id, extra = {}) => ({ id, kind: 'admin', authorId: 11, cohortId: '', weekNumber: 0, body: '', createdAt: 100, replies: [], ...extra });

describe('feed rules', () => {
  it('pages by twelve up to sixty, refetching the whole list', () => {
    expect(firstFeedPage()).toEqual({ request: 13, keep: 12 });
    expect(nextFeedPage(12)).toEqual({ request: 25, keep: 24 });
    expect(nextFeedPage(48)).toEqual({ request: 60, keep: 60 });
    const reply = { items: Array.from({ length: 60 }, (_, i) => item(`admin-post-${i}`)) };
    expect(feedPageFrom(reply, 60).more).toBe(false);
    expect(feedPageFrom({ items: reply.items.slice(0, 13) }, 12)).toMatchObject({ shown: 12, more: true });
    expect(feedPageFrom({ items: reply.items.slice(0, 12) }, 12).more).toBe(false);
  });

  it('filters by kind, and lands on a requested item in its filter', () => {
    const items = [item('admin-post-1'), item('journal-2', { kind: 'journal' }), item('discussion-3', { kind: 'discussion' })];
    expect(filterFeedItems(items, 'journal').map((i) => i.id)).toEqual(['journal-2']);
    expect(filterFeedItems(items, 'all')).toHaveLength(3);
    expect(requestedFeedItem(items, 'discussion-3')).toEqual({ filter: 'discussion', selectedId: 'discussion-3', readerOpen: true });
    expect(requestedFeedItem(items, 'journal-2').filter).toBe('all');
    expect(requestedFeedItem(items, 'admin-post-99')).toEqual({ filter: 'all', selectedId: null, readerOpen: false });
  });

  it.each([
    [' Gratitude ', { id: 'gratitude', labelKey: 'orl_journey_feed_tag_gratitude', className: 'gratitude' }],
    ['unknown', { id: '', labelKey: '', className: 'default' }],
    ['', { id: '', labelKey: '', className: 'default' }],
  ])('the tag %j', (tag, expected) => expect(feedTag(tag)).toEqual(expected));

  it.each([
    [item('discussion-44', { kind: 'discussion', weekNumber: 3 }), 'p', { targetKind: 'discussion', cohortId: 'p', weekNumber: 3 }],
    [item('journal-5', { kind: 'journal', cohortId: 'c2' }), 'p', { targetKind: 'journal', cohortId: 'c2', weekNumber: 0 }],
    [item('admin-post-1', { kind: 'share' }), 'p', { targetKind: 'feed_post', targetId: 'admin-post-1' }],
  ])('reports the feed item %#', (feedItem, cohort, expected) => expect(feedItemReportTarget(feedItem, cohort)).toMatchObject(expected));

  it('reports a reply under its open item, with the collapsed first 240 characters', () => {
    const body = `${'line of text\n'.repeat(50)}`;
    const target = feedReplyReportTarget({ id: 'r1', body, cohortId: '', weekNumber: 0 }, { cohortId: 'c3', weekNumber: 6 }, 'p');
    expect(target).toMatchObject({ targetKind: 'discussion_reply', targetId: 'r1', cohortId: 'c3', weekNumber: 6 });
    expect(target.context).toHaveLength(240);
    expect(target.context).not.toMatch(/\n/);
  });

  it('offers the item menu entries by kind, right and flag, in order', () => {
    const ids = (list) => list.map((a) => `${a.actionId}${a.enabled ? '' : '!'}`);
    const flags = { currentUserId: 7, reportInFlight: false, moderationInFlight: false, deletingPost: false };
    expect(ids(feedItemActions(item('admin-post-1', { canEdit: true }), flags))).toEqual(['report', 'mute-member', 'update-feed-post', 'delete-feed-post', 'block-member']);
    expect(ids(feedItemActions(item('admin-post-1x', { canEdit: true, authorId: 1 }), flags))).toEqual(['report']);
    expect(ids(feedItemActions(item('journal-1', { kind: 'journal', canEdit: true, authorId: 7 }), { ...flags, reportInFlight: true }))).toEqual(['report!', 'update-weekly-source']);
    const reply = { id: 'r', authorId: 7 };
    expect(ids(feedReplyActions(reply, { currentUserId: 7, isAdmin: false, deleting: true }))).toEqual(['report', 'update-reply', 'delete-reply!']);
    expect(ids(feedReplyActions({ id: 'r', authorId: 12 }, { currentUserId: 7, isAdmin: false }))).toEqual(['report', 'mute-member', 'block-member']);
    expect(ids(feedReplyActions({ id: 'r', authorId: 12 }, { currentUserId: 7, isAdmin: true }))).toEqual(['report', 'mute-member', 'delete-reply', 'block-member']);
  });

  it('replies to a discussion by its own id, to a post by the item id, and shows the new reply', () => {
    expect(replyParentId(item('discussion-91', { kind: 'discussion' }))).toBe('91');
    expect(replyParentId(item('admin-post-4'))).toBe('admin-post-4');
    expect(visibleAfterReply(2, 5)).toBe(6);
    expect(visibleAfterReply(undefined, 0)).toBe(2);
    expect(weeklySourceTarget(item('journal-77', { kind: 'journal', weekNumber: 2, lessonNumber: 9 }))).toEqual({ lessonNumber: 9, weekNumber: 2, supportTab: 'journal', journalEntryId: '77', commentId: '' });
  });

  it('sorts a new post into place, keeps replies on an edit without any, and drops a blocked author everywhere', () => {
    const items = [item('admin-post-1', { createdAt: 300, replies: [{ id: 'r1', authorId: 12 }] }), item('admin-post-2', { createdAt: 100, authorId: 12 })];
    expect(withPostSaved(items, item('admin-post-3', { createdAt: 200 }), false).map((i) => i.id)).toEqual(['admin-post-1', 'admin-post-3', 'admin-post-2']);
    expect(withPostSaved(items, item('admin-post-1', { title: 'New', replies: [] }), true)[0]).toMatchObject({ title: 'New', replies: [{ id: 'r1' }] });
    expect(withoutFeedAuthor(items, 12)).toEqual([{ ...items[0], replies: [] }]);
  });
});

const member = (id, extra = {}) => ({ id, displayName: `Member ${id}`, searchAliases: [], isAdmin: false, isMuted: false, isBlocked: false, bio: '', bioLines: [], ...extra });
const message = (id, senderId, recipientId, extra = {}) => ({ id, senderId, recipientId, recipientType: 'direct', studyGroupId: '', body: `Body ${id}`, createdAt: 0, readAt: 0, ...extra });

describe('conversation threads', () => {
  const groups = {
    myGroupId: 'g1',
    groups: [
      { id: 'g1', name: 'Circle One', customName: '', studentIds: [], leaderIds: [] },
      { id: 'g2', name: 'Circle Two', customName: 'Lanterns', studentIds: [9], leaderIds: [7] },
      { id: 'g3', name: 'Other circle', studentIds: [12], leaderIds: [] },
    ],
  };
  const members = [member(1), member(7), member(11, { displayName: 'Zed' }), member(12, { displayName: 'Amy', isMuted: true }), member(13, { displayName: 'Bea' })];
  const messages = [
    message('a', 11, 7, { createdAt: 10 }),
    message('b', 7, 11, { createdAt: 20 }),
    message('c', 12, 7, { createdAt: 30 }),
    message('d', 12, 0, { recipientType: 'group', studyGroupId: 'g2', createdAt: 40, body: 'lantern night' }),
  ];

  it('builds groups first, my group on top, unread before read, then by last message and name', () => {
    const threads = buildConversationThreads(members, messages, 7, groups);
    expect(threads.map((th) => [th.threadId, th.unreadCount])).toEqual([
      ['journey-thread-group-g1', 0],
      ['journey-thread-user-11', 1],
      ['journey-thread-group-g2', 0],
      ['journey-thread-user-12', 0],
      ['journey-thread-user-13', 0],
    ]);
    expect(threads[2]).toMatchObject({ displayName: 'Lanterns', lastMessage: { id: 'd' } });
    expect(threads[1].lastMessage.id).toBe('b');
  });

  it('finds a conversation by a word of its last message, and shows only my group under its tab', () => {
    const threads = buildConversationThreads(members, messages, 7, groups);
    expect(shownThreads(threads, { filter: 'all', search: '  LANTERN ', myGroupId: 'g1' }).map((th) => th.threadId)).toEqual(['journey-thread-group-g2']);
    expect(shownThreads(threads, { filter: 'my-group', search: '', myGroupId: 'g1' })).toHaveLength(1);
    expect(shownThreads(threads, { filter: 'my-group', search: '', myGroupId: '' })).toHaveLength(5);
  });

  it('opens on the requested partner, ignoring the site account, with a conversation even without a thread', () => {
    const threads = buildConversationThreads(members, messages, 7, groups);
    expect(requestedThreadId(threads, { recipientId: 1, studyGroupId: '' })).toBe('journey-thread-group-g1');
    expect(requestedThreadId(threads, { recipientId: 40, studyGroupId: '' })).toBe('journey-thread-user-40');
    expect(requestedThreadId(threads, { recipientId: 40, studyGroupId: 'g9' })).toBe('journey-thread-group-g9');
    expect(selectedThread(threads, 'journey-thread-user-40', { recipientId: 40, recipientName: '' }, t)).toMatchObject({ id: 40, type: 'direct', displayName: 'orl_journey_messages_member_fallback' });
    expect(selectedThread(threads, null, { recipientId: 1 }, t)).toBeNull();
  });

  it.each([
    ['a direct conversation with an unread message', 11, { type: 'direct', id: 11 }, 'c'],
    ['the same without a cohort', 0, { type: 'direct', id: 11 }, ''],
    ['a direct conversation read already', 0, { type: 'direct', id: 12 }, 'c'],
    ['a requested member without a thread of their own', 0, { type: 'direct', id: '40' }, 'c'],
    ['a study group', 0, { type: 'group', id: 'g2' }, 'c'],
    ['no conversation', 0, null, 'c'],
  ])('opening %s marks the messages of partner %i read (0: none)', (_, partner, thread, cohortId) => {
    const read = [...messages, message('f', 12, 7, { readAt: 5 })].filter((m) => m.id !== 'c');
    expect(partnerToMarkRead(thread, read, 7, cohortId)).toBe(partner);
  });

  it('names a failed send by the conversation\'s kind, and shows a sent message once', () => {
    expect([sendErrorKey({ type: 'direct', id: 11 }), sendErrorKey({ type: 'group', id: 'g1' })]).toEqual([
      'orl_journey_messages_send_error',
      'orl_journey_messages_group_send_error',
    ]);
    const sent = message('e', 7, 11, { createdAt: 50 });
    expect(withMessageSent(messages, sent).map((m) => m.id)).toEqual(['a', 'b', 'c', 'd', 'e']);
    expect(withMessageSent([...messages, sent], { ...sent, body: 'again' }).map((m) => [m.id, m.body]).at(-1)).toEqual(['e', 'again']);
    expect([messageWithId({ messages }, 'c')?.id, messageWithId({ messages }, 'zz'), messageWithId(null, 'c')]).toEqual(['c', null, null]);
  });

  it('reads whom a message belongs to, marks the partner read, and sends to the right place', () => {
    expect([messagePartnerId(messages[0], 7), messagePartnerId(messages[1], 7), messagePartnerId(messages[3], 7)]).toEqual([11, 11, 0]);
    expect(withMessagesRead(messages, 11, 7, 99).map((m) => m.readAt)).toEqual([99, 0, 0, 0]);
    expect(sendArguments({ type: 'group', id: 'g1' }, 'hi')).toEqual({ recipientId: 0, studyGroupId: 'g1', body: 'hi' });
    expect(sendArguments({ type: 'direct', id: '11' }, 'hi')).toEqual({ recipientId: 11, studyGroupId: '', body: 'hi' });
  });

  it.each([
    ['', 92],
    ['x'.repeat(100), 112],
    ['x'.repeat(421), 186],
    ['é'.repeat(70), 94],
  ])('a message of %j.length characters is %i high', (body, height) => expect(messageRowHeight(body)).toBe(height));

  it('offers mute and block of the sender, or of the partner for my own direct message, never of the site account', () => {
    const ids = (list) => list.map((a) => a.actionId);
    expect(moderatedMemberOf(messages[0], { type: 'direct', id: 11 }, 7)).toBe(11);
    expect(moderatedMemberOf(messages[1], { type: 'direct', id: 11 }, 7)).toBe(11);
    expect(moderatedMemberOf(message('e', 7, 0, { recipientType: 'group' }), { type: 'group', id: 'g1' }, 7)).toBe(0);
    expect(ids(messageActions(11, { currentUserId: 7 }))).toEqual(['report', 'mute-member', 'block-member']);
    expect(ids(messageActions(1, { currentUserId: 7 }))).toEqual(['report']);
    expect(messageReportTarget({ id: 'm', cohortId: '', body: ' a\nb ' }, 'p')).toEqual({ targetKind: 'message', targetId: 'm', cohortId: 'p', weekNumber: 0, context: 'a b' });
  });
});

describe('students rules', () => {
  const groups = { myGroupId: 'g1', groups: [{ id: 'g1', studentIds: [7], leaderIds: [13] }] };

  it('never lists the site account, counts group leaders as support team, and searches aliases', () => {
    const members = listedMembers([member(1), member(12, { isAdmin: true }), member(13), member(14, { searchAliases: ['Lovelace'] })]);
    expect(members.map((m) => m.id)).toEqual([12, 13, 14]);
    expect(isSupportTeam(members[1], groups)).toBe(true);
    expect(filterMembers(members, { roleFilter: 'admin', search: '', groupsState: groups }).map((m) => m.id)).toEqual([12, 13]);
    expect(filterMembers(members, { roleFilter: 'all', search: '  loveLACE ', groupsState: groups }).map((m) => m.id)).toEqual([14]);
    expect(listedMembers([member(1)])).toEqual([]);
  });

  it('keeps the selection while listed, else takes the first, and offers the card actions by right', () => {
    const members = [member(12), member(13)];
    expect(keptSelection(members, 'journey-member-13')).toBe('journey-member-13');
    expect(keptSelection(members, 'journey-member-99')).toBe('journey-member-12');
    expect(keptSelection([], 'journey-member-12')).toBeNull();
    expect(memberBioText(member(3, { bio: '', bioLines: [' One', 'Two '] }))).toBe('One\nTwo');
    expect(profileRights(member(12, { bio: 'x' }), { currentUserId: 7, isAdmin: true })).toEqual({ own: false, mayClearBio: true, mayModerate: true });
    expect(profileRights(member(7, { bio: 'x' }), { currentUserId: 7, isAdmin: true })).toEqual({ own: true, mayClearBio: false, mayModerate: false });
  });

  it.each([
    ['the signed-in member', member(7), member(12), 'own'],
    ['the selected member', member(12), member(12), 'selected'],
    ['the selected member as a fresh record after a mute', member(12, { isMuted: true }), member(12), 'selected'],
    ['the selected member with an id as text', member('12'), member(12), 'selected'],
    ['another member under the pointer', member(13), member(12), 'preview'],
    ['a member while none is selected', member(13), null, 'preview'],
    ['nobody', null, member(12), ''],
  ])('the detail card shows one state for %s', (_name, shown, selected, state) => {
    expect(detailState(shown, selected, 7)).toBe(state);
  });
});

describe('resources rules', () => {
  const resources = [
    { id: 'a', weekNumber: 0, resourceType: 'pdf', title: 'Plan', description: '', url: 'https://x.org/plan.pdf' },
    { id: 'b', weekNumber: 3, resourceType: 'Video', title: 'Talk', description: 'Recorded', url: 'https://youtu.be/q' },
    { id: 'c', weekNumber: 1, resourceType: 'video', title: 'Intro', description: '', url: 'https://vimeo.com/1' },
  ];

  it.each([
    [{ weekFilter: 'unattached', typeFilter: 'all', search: '' }, ['a']],
    [{ weekFilter: 'linked', typeFilter: 'all', search: '' }, ['b', 'c']],
    [{ weekFilter: 'week-3', typeFilter: 'all', search: '' }, ['b']],
    [{ weekFilter: 'all', typeFilter: 'video', search: '' }, ['c']],
    [{ weekFilter: 'all', typeFilter: 'all', search: ' RECORDED' }, ['b']],
    [{ weekFilter: 'all', typeFilter: 'all', search: 'youtu.be' }, ['b']],
  ])('filters %j', (filters, ids) => expect(filterResources(resources, filters).map((r) => r.id)).toEqual(ids));

  it('offers only the weeks that have resources', () => {
    expect(weekFilterOptions(resources, t, (text, v) => `${text}:${v.week}`).map((o) => o.value)).toEqual(['all', 'linked', 'unattached', 'week-1', 'week-3']);
  });
});

describe('study groups', () => {
  it('takes a group into the editor, ticks each id once, and holds at most eight students', () => {
    expect(editorFromGroup({ id: 'g', name: 'Group 1', customName: '', studentIds: ['3'], leaderIds: [] })).toEqual({ groupId: 'g', name: 'Group 1', studentIds: [3], leaderIds: [] });
    expect(editorFromGroup(null)).toEqual({ groupId: '', name: '', studentIds: [], leaderIds: [] });
    expect(toggledIds([3, 4, 3], '3', true)).toEqual([4, 3]);
    expect(toggledIds([3, 4, 3], 3, false)).toEqual([4]);
    expect([8, 9].map((n) => isOverLimit(Array.from({ length: n }, (_, i) => i)))).toEqual([false, true]);
  });

  it.each([
    [{ groups: [{ id: 'g', studentIds: [5, 3], leaderIds: [3] }] }, true],
    [{ groups: [{ id: 'g', studentIds: [3, 5, 5], leaderIds: [3] }] }, false],
    [{ groups: [{ id: 'g', studentIds: [3, 5], leaderIds: [] }] }, false],
    [{ groups: [] }, false],
  ])('a reload %j verifies the save: %j', (reloaded, ok) => expect(verifiedGroup(reloaded, 'g', [3, 5], [3]) !== null).toBe(ok));
});

describe('counts and texts the community pages show', () => {
  const lookup = (language) => (key, fallback = '') => {
    const { product, shared } = languageTables[language];
    return product.strings[key] ?? shared.strings[key] ?? (fallback || key);
  };
  it.each([
    ['english', 'orl_journey_feed_reply_count', 1, '1 reply'],
    ['english', 'orl_journey_feed_reply_count', 2, '2 replies'],
    ['english', 'orl_journey_feed_reply_count', 0, '0 replies'],
    ['english', 'orl_journey_resources_count', 1, '1 resource'],
    ['english', 'orl_journey_feed_result_count', 1, '1 post'],
    ['english', 'orl_journey_messages_unread_count', 1, '1 unread'],
    ['spanish', 'orl_journey_feed_reply_count', 1, '1 respuesta'],
    ['spanish', 'orl_journey_resources_count', 0, '0 recursos'],
    ['french', 'orl_journey_messages_unread_count', 1, '1 non lu'],
    ['french', 'orl_journey_messages_unread_count', 3, '3 non lus'],
    ['french', 'orl_journey_feed_reply_count', 0, '0 réponse'],
    ['french', 'orl_journey_resources_count', 1, '1 ressource'],
  ])('%s %s with %d reads "%s"', (language, key, count, expected) => {
    expect(countText(lookup(language), language, key, count)).toBe(expected);
  });

  it.each(['english', 'spanish', 'french'])('%s: the reader button, the group composer, the own bio and the resource hint say what they are', (language) => {
    const text = lookup(language);
    expect(text('orl_journey_feed_placeholder_action')).not.toBe(text('orl_journey_feed_kind_share'));
    expect(text('orl_journey_messages_compose_group_placeholder')).not.toBe(text('orl_journey_messages_compose_placeholder'));
    expect(text('orl_journey_members_bio_placeholder')).not.toMatch(/student|estudiante|étudiant/i);
    expect(text('orl_journey_resources_attach_hint')).toContain(text('orl_journey_resources_unattached'));
    expect(text('orl_journey_resources_attach_hint')).not.toMatch(/^(Leave empty|Déjalo vacío|Laissez vide)/);
  });
});

describe('a feed reply read back from the feed', () => {
  const items = [
    { id: 'admin-post-1', replies: [{ id: 'r1', replies: [{ id: 'r1a' }] }] },
    { id: 'discussion-4', replies: [{ id: 'r2' }] },
    { id: 'journal-2' },
  ];

  it('is found under its own item only, and every reply counts at any depth', () => {
    expect([replyWithId({ items }, 'discussion-4', 'r2')?.id, replyWithId({ items }, 'admin-post-1', 'r2'), replyWithId(null, 'x', 'r2')]).toEqual(['r2', null, null]);
    expect(repliesWithin(items).map((r) => r.id)).toEqual(['r1', 'r1a', 'r2']);
    expect(withReplyAppended(items, 'discussion-4', { id: 'r2' })[1].replies).toHaveLength(1);
  });
});

describe('a new post read back from the feed', () => {
  const mine = { id: 'p9', authorId: 7, tag: 'gratitude', title: 'Thanks', body: 'Hello all ' };
  const fields = { tag: 'gratitude', title: 'Thanks', body: 'Hello all' };
  it.each([
    ['the member\'s new post with the same words', [mine], new Set(), 'p9'],
    ['one that was there before the first send', [mine], new Set(['p9']), null],
    ['another member\'s', [{ ...mine, authorId: 11 }], new Set(), null],
    ['another text', [{ ...mine, body: 'Hello' }], new Set(), null],
    ['another tag', [{ ...mine, tag: '' }], new Set(), null],
  ])('%s', (_, items, known, id) => {
    expect(deliveredPost(items, fields, 7, known)?.id ?? null).toBe(id);
  });
});

describe('a new post sent again', () => {
  const fields = { tag: '', title: '', body: 'Hello all' };
  const delivered = { id: 'p9', authorId: 7, tag: '', title: '', body: 'Hello all' };
  const failing = () => Promise.reject(new Error('timed out'));

  it('is found in the feed when the first send reached the site, even when the page was left and the feed read again since', async () => {
    const posts = createUnsentPosts();
    await expect(posts.postOnce(3, fields, { knownIds: ['p1'], authorId: 7, readItems: async () => [], save: failing })).rejects.toThrow();
    // Coming back to the page, the feed read then already holds the delivered post.
    const save = vi.fn(async () => ({ id: 'p10' }));
    const post = await posts.postOnce(3, fields, { knownIds: ['p1', 'p9'], authorId: 7, readItems: async () => [delivered], save });
    expect(post.id).toBe('p9');
    expect(save).not.toHaveBeenCalled();
  });

  it('is found right after its save failed, when the feed read then holds it, and is not sent again', async () => {
    const posts = createUnsentPosts();
    const save = vi.fn(failing);
    const post = await posts.postOnce(3, fields, { knownIds: ['p1'], authorId: 7, readItems: async () => [delivered], save });
    expect([post.id, save.mock.calls.length]).toEqual(['p9', 1]);
    expect(posts.arrived(3, [delivered], 7)).toBeNull();
  });

  it('is found when the feed loads after its save failed, once, with the fields that went out', async () => {
    const posts = createUnsentPosts();
    await expect(posts.postOnce(3, fields, { knownIds: ['p1'], authorId: 7, readItems: async () => { throw new Error('away'); }, save: failing })).rejects.toThrow('timed out');
    expect(posts.arrived(3, [{ id: 'p1', authorId: 7 }], 7)).toBeNull();
    expect(posts.arrived(4, [delivered], 7)).toBeNull();
    expect(posts.arrived(3, [delivered], 7)).toEqual({ post: delivered, fields });
    expect(posts.arrived(3, [delivered], 7)).toBeNull();
  });

  it('is sent when the feed holds no copy, and a changed text or another feed is sent without reading the feed', async () => {
    const posts = createUnsentPosts();
    await expect(posts.postOnce(3, fields, { knownIds: [], authorId: 7, readItems: async () => [], save: failing })).rejects.toThrow();
    const readItems = vi.fn(async () => []);
    const save = vi.fn(async () => ({ id: 'p10' }));
    expect((await posts.postOnce(3, fields, { knownIds: [], authorId: 7, readItems, save })).id).toBe('p10');
    expect(readItems).toHaveBeenCalledTimes(1);
    await expect(posts.postOnce(3, fields, { knownIds: [], authorId: 7, readItems: async () => [], save: failing })).rejects.toThrow();
    await posts.postOnce(3, { ...fields, body: 'Hello everyone' }, { knownIds: [], authorId: 7, readItems, save });
    await posts.postOnce(4, fields, { knownIds: [], authorId: 7, readItems, save });
    expect(readItems).toHaveBeenCalledTimes(1);
  });
});
