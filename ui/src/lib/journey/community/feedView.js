// The feed page's rules: paging, filters, how an item is presented and listed, the requested
// item, the item and reply menus, report targets, and how the page's item list changes after a
// reply, an edit, a deletion, a mute or a block.
import { collapseWhitespace, formatEpoch } from '../mediaLinks.js';
import { BLOCK_ACTION, MUTE_ACTION, REPORT_ACTION, canModerateMember, reportContext } from '../moderation.js';
import { numberOr0 } from './numbers.js';

export const FEED_PAGE_SIZE = 12;
export const FEED_MAX_ITEMS = 60;
export const FEED_ROW_HEIGHT = 72;
export const REPLY_STEP = 2;
export const FEED_FILTERS = Object.freeze(['all', 'journal', 'discussion']);
export const FEED_TAGS = Object.freeze(['breakthrough', 'question', 'gratitude', 'reflection', 'support']);
export const FEED_DATE = Object.freeze({ month: 'short', day: 'numeric', year: 'numeric' });

const repliesOf = (item) => (Array.isArray(item?.replies) ? item.replies : []);

// The first page of a load and each More posts step: how many items to ask for, how many to keep.
export function firstFeedPage() {
  return { request: FEED_PAGE_SIZE + 1, keep: FEED_PAGE_SIZE };
}
export function nextFeedPage(shown) {
  const keep = Math.min(numberOr0(shown) + FEED_PAGE_SIZE, FEED_MAX_ITEMS);
  return { request: Math.min(keep + 1, FEED_MAX_ITEMS), keep };
}
// The page's items from a reply, and whether more can be asked for.
export function feedPageFrom(reply, keep) {
  const items = Array.isArray(reply?.items) ? reply.items : [];
  return { items: items.slice(0, keep), shown: keep, more: keep < FEED_MAX_ITEMS && items.length > keep };
}

export function filterFeedItems(items, filter) {
  return filter === 'all' ? items : items.filter((item) => item.kind === filter);
}

export function feedTag(tag) {
  const id = String(tag ?? '').trim().toLowerCase();
  const known = FEED_TAGS.includes(id);
  return { id: known ? id : '', labelKey: known ? `orl_journey_feed_tag_${id}` : '', className: known ? id : 'default' };
}

const KINDS = {
  discussion: { icon: 'message-circle', badge: 'default' },
  journal: { icon: 'edit', badge: 'info' },
  admin: { icon: 'shield', badge: 'accent' },
  share: { icon: 'share-2', badge: 'success' },
};

export function feedKindMark(kind) {
  return KINDS[kind] ?? KINDS.discussion;
}

// The title an item shows; `t` is the translation lookup and `format` fills its placeholders.
export function feedItemTitle(item, t, format) {
  if (item?.kind === 'discussion') return format(t('orl_journey_feed_discussion_title'), { week: numberOr0(item.weekNumber) });
  if (item?.kind === 'journal') return format(t('orl_journey_feed_journal_title'), { week: numberOr0(item.weekNumber) });
  const title = String(item?.title ?? '').trim();
  if (title) return title;
  return t(item?.kind === 'admin' ? 'orl_journey_feed_admin_title' : 'orl_journey_feed_share_title');
}

export function feedProjections(items, t, format) {
  return items.map((item) => {
    const tag = feedTag(item.tag);
    return {
      representationId: String(item.id),
      projectionType: `orl-journey-feed-${item.kind}`,
      item,
      display: {
        label: feedItemTitle(item, t, format),
        rowHeight: FEED_ROW_HEIGHT,
        values: {
          author: format(t('orl_journey_feed_by'), { name: item.authorName ?? '' }),
          date: formatEpoch(item.createdAt, FEED_DATE),
          kindLabel: t(`orl_journey_feed_kind_${item.kind}`),
          tagLabel: tag.labelKey ? t(tag.labelKey) : '',
          tagClass: tag.className,
          preview: `“${collapseWhitespace(item.body)}”`,
        },
      },
    };
  });
}

// Where opening the page with a requested item lands: that item's filter and selection.
export function requestedFeedItem(items, requestedId) {
  const wanted = String(requestedId ?? '');
  const item = wanted ? items.find((entry) => entry.id === wanted) : null;
  if (!item) return { filter: 'all', selectedId: null, readerOpen: false };
  return { filter: item.kind === 'discussion' ? 'discussion' : 'all', selectedId: item.id, readerOpen: true };
}

export const takesReplies = (item) => ['admin', 'share', 'discussion'].includes(item?.kind);

export function replyParentId(item) {
  const id = String(item?.id ?? '');
  return item?.kind === 'discussion' ? id.replace(/^discussion-/, '') : id;
}

export const isEditableFeedPost = (item) => Boolean(item?.canEdit) && ['admin', 'share'].includes(item?.kind) && /^admin-post-\d+$/.test(String(item?.id ?? ''));
const isEditableWeeklySource = (item) => Boolean(item?.canEdit) && ['journal', 'discussion'].includes(item?.kind);

const UPDATE = { name: '', labelKey: 'element_action_update', icon: 'edit', group: 'primary' };
const DELETE = { name: '', labelKey: 'element_action_delete', icon: 'trash-2', group: 'destructive', tone: 'destructive' };

export function feedItemActions(item, { currentUserId, reportInFlight, moderationInFlight, deletingPost }) {
  const moderatable = canModerateMember(item?.authorId, currentUserId);
  const actions = [{ ...REPORT_ACTION, enabled: !reportInFlight }];
  if (moderatable) actions.push({ ...MUTE_ACTION, enabled: !moderationInFlight });
  if (isEditableFeedPost(item)) {
    actions.push({ ...UPDATE, actionId: 'update-feed-post', enabled: !deletingPost });
    actions.push({ ...DELETE, actionId: 'delete-feed-post', enabled: !deletingPost });
  } else if (isEditableWeeklySource(item)) {
    actions.push({ ...UPDATE, actionId: 'update-weekly-source', enabled: true });
  }
  if (moderatable) actions.push({ ...BLOCK_ACTION, enabled: !moderationInFlight });
  return actions;
}

export function replyRights(reply, { currentUserId, isAdmin }) {
  const own = numberOr0(reply?.authorId) === numberOr0(currentUserId) && numberOr0(currentUserId) !== 0;
  return { own, mayDelete: own || Boolean(isAdmin), moderatable: canModerateMember(reply?.authorId, currentUserId) };
}

export function feedReplyActions(reply, { currentUserId, isAdmin, reportInFlight, moderationInFlight, editSaving, deleting }) {
  const rights = replyRights(reply, { currentUserId, isAdmin });
  const actions = [{ ...REPORT_ACTION, enabled: !reportInFlight }];
  if (rights.moderatable) actions.push({ ...MUTE_ACTION, enabled: !moderationInFlight });
  if (rights.own) actions.push({ ...UPDATE, actionId: 'update-reply', enabled: !editSaving });
  if (rights.mayDelete) actions.push({ ...DELETE, actionId: 'delete-reply', enabled: !deleting });
  if (rights.moderatable) actions.push({ ...BLOCK_ACTION, enabled: !moderationInFlight });
  return actions;
}

// Where the update-weekly-source entry leads: the week page on the item's own entry.
export function weeklySourceTarget(item) {
  const id = String(item?.id ?? '');
  return {
    lessonNumber: numberOr0(item?.lessonNumber),
    weekNumber: numberOr0(item?.weekNumber),
    supportTab: item?.kind === 'discussion' ? 'discussion' : 'journal',
    journalEntryId: item?.kind === 'journal' ? id.replace(/^journal-/, '') : '',
    commentId: item?.kind === 'discussion' ? id.replace(/^discussion-/, '') : '',
  };
}

export function feedItemReportTarget(item, pageCohortId) {
  const kind = item?.kind === 'discussion' || item?.kind === 'journal' ? item.kind : 'feed_post';
  return {
    targetKind: kind,
    targetId: String(item?.id ?? ''),
    cohortId: String(item?.cohortId || pageCohortId || ''),
    weekNumber: numberOr0(item?.weekNumber),
    context: reportContext(item?.body),
  };
}

export function feedReplyReportTarget(reply, openItem, pageCohortId) {
  return {
    targetKind: 'discussion_reply',
    targetId: String(reply?.id ?? ''),
    cohortId: String(reply?.cohortId || openItem?.cohortId || pageCohortId || ''),
    weekNumber: numberOr0(reply?.weekNumber) || numberOr0(openItem?.weekNumber),
    context: reportContext(reply?.body),
  };
}

// --- the item list after a change ------------------------------------------------------------

// A reply the feed already showed (a send found there after its reply was lost) is not added
// twice.
export function withReplyAppended(items, itemId, reply) {
  return items.map((item) => (item.id === itemId ? { ...item, replies: [...repliesOf(item).filter((other) => other.id !== reply.id), reply] } : item));
}

// The reply with the id under the feed item `itemId` of a feed reply, or null.
export function replyWithId(feed, itemId, id) {
  const items = Array.isArray(feed?.items) ? feed.items : [];
  return repliesOf(items.find((item) => item.id === itemId)).find((reply) => reply.id === id) ?? null;
}

// Every reply under the items, at any depth.
export function repliesWithin(items) {
  return (Array.isArray(items) ? items : []).flatMap((item) => [...repliesOf(item), ...repliesWithin(repliesOf(item))]);
}

// The visible count after a new reply: at least the former reply count + 1, so it shows.
export function visibleAfterReply(visible, formerCount) {
  return Math.max(visible ?? REPLY_STEP, formerCount + 1);
}

export function withReplyMerged(items, record) {
  const id = record?.id;
  return items.map((item) =>
    repliesOf(item).some((reply) => reply.id === id) ? { ...item, replies: repliesOf(item).map((reply) => (reply.id === id ? { ...reply, ...record } : reply)) } : item,
  );
}

export function withReplyRemoved(items, replyId) {
  return items.map((item) => (repliesOf(item).some((reply) => reply.id === replyId) ? { ...item, replies: repliesOf(item).filter((reply) => reply.id !== replyId) } : item));
}

// After an edit the returned post replaces its item and keeps the former replies when it brings
// none; a new post goes in front and the list is sorted newest first.
export function withPostSaved(items, post, editing) {
  if (editing) {
    return items.map((item) => (item.id === post.id ? { ...post, replies: repliesOf(post).length ? post.replies : repliesOf(item) } : item));
  }
  return [post, ...items.filter((item) => item.id !== post.id)].sort((a, b) => numberOr0(b.createdAt) - numberOr0(a.createdAt));
}

// The member's own new post in a feed read again, by its tag, title and text, among the items
// that were not there before it was first sent; null when the site holds no such post.
export function deliveredPost(items, { tag, title, body }, authorId, knownIds) {
  const same = (a, b) => String(a ?? '').trim() === String(b ?? '').trim();
  return (
    items.find((item) => !knownIds.has(item.id) && numberOr0(item.authorId) === numberOr0(authorId) &&
      same(item.tag, tag) && same(item.title, title) && same(item.body, body)) ?? null
  );
}

// A new post whose save failed may have reached the site all the same, and no id can go with
// it: right after the failure, before the same post is sent again to the same feed, and whenever
// the feed is loaded, the feed read anew is searched, and a copy found there, among the items
// that were not there before the first send, is the post. What went out is kept for the run of
// the program, so leaving the page and coming back keeps it.
export function createUnsentPosts() {
  const pending = new Map(); // feed -> { key, fields, knownIds }
  const found = (feed, items, authorId) => {
    const earlier = pending.get(feed);
    const post = earlier ? deliveredPost(items, earlier.fields, authorId, earlier.knownIds) : null;
    if (post) pending.delete(feed);
    return post;
  };
  return {
    async postOnce(feed, fields, { knownIds, readItems, authorId, save }) {
      const key = JSON.stringify(fields);
      if (pending.get(feed)?.key === key) {
        const post = found(feed, await readItems(), authorId);
        if (post) return post;
      } else {
        pending.set(feed, { key, fields, knownIds: new Set(knownIds) });
      }
      try {
        const post = await save();
        pending.delete(feed);
        return post;
      } catch (err) {
        const post = found(feed, await readItems().catch(() => []), authorId);
        if (post) return post;
        throw err;
      }
    },
    // The unsent post among a feed's items as the page loaded them: forgotten and answered with
    // the fields that went out ({ post, fields }), or null.
    arrived(feed, items, authorId) {
      const fields = pending.get(feed)?.fields;
      const post = found(feed, items, authorId);
      return post ? { post, fields } : null;
    },
  };
}

export const unsentPosts = createUnsentPosts();

export function withoutFeedAuthor(items, authorId) {
  const author = numberOr0(authorId);
  return items
    .filter((item) => numberOr0(item.authorId) !== author)
    .map((item) => (repliesOf(item).some((reply) => numberOr0(reply.authorId) === author) ? { ...item, replies: repliesOf(item).filter((reply) => numberOr0(reply.authorId) !== author) } : item));
}
