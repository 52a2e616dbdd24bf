// The Discuss tab's rules: who may do what with a post or reply, its action menu, and how the
// page's copy of the week changes after posting, replying, editing, deleting, muting or blocking.
import { BLOCK_ACTION, MUTE_ACTION, REPORT_ACTION, canModerateMember } from '../moderation.js';

const numberOr0 = (value) => {
  const number = Number(value);
  return Number.isFinite(number) ? number : 0;
};

export function commentRights(item, { currentUserId, isAdmin }) {
  const author = numberOr0(item?.authorId);
  const own = author === numberOr0(currentUserId);
  return { own, moderatable: canModerateMember(author, currentUserId), mayDelete: Boolean(isAdmin) || own };
}

export function commentActions(item, { currentUserId, isAdmin, reportInFlight, moderationInFlight, editSaving, deleting }) {
  const rights = commentRights(item, { currentUserId, isAdmin });
  const actions = [{ ...REPORT_ACTION, enabled: !reportInFlight }];
  if (rights.moderatable) actions.push({ ...MUTE_ACTION, enabled: !moderationInFlight });
  if (rights.own) actions.push({ actionId: 'update', name: '', labelKey: 'element_action_update', icon: 'edit', group: 'primary', enabled: !editSaving });
  if (rights.mayDelete) {
    actions.push({
      actionId: 'delete',
      name: '',
      labelKey: 'element_action_delete',
      icon: 'trash-2',
      group: 'destructive',
      tone: 'destructive',
      enabled: !deleting,
    });
  }
  if (rights.moderatable) actions.push({ ...BLOCK_ACTION, enabled: !moderationInFlight });
  return actions;
}

const postsOf = (weekView) => (Array.isArray(weekView?.comments) ? weekView.comments : []);
const repliesOf = (post) => (Array.isArray(post?.replies) ? post.replies : []);

// A post or reply the site already showed (a send found there after its reply was lost) is not
// added twice.
export function withPostAdded(weekView, post) {
  return { ...weekView, comments: [...postsOf(weekView).filter((other) => other.id !== post.id), post] };
}

export function withReplyAdded(weekView, postId, reply) {
  return {
    ...weekView,
    comments: postsOf(weekView).map((post) =>
      post.id === postId ? { ...post, replies: [...repliesOf(post).filter((other) => other.id !== reply.id), reply] } : post,
    ),
  };
}

// The post with the id in a week view (`postId` empty), or that post's reply with the id; null
// when the week holds none.
export function commentWithId(weekView, id, postId = '') {
  const posts = postsOf(weekView);
  const list = postId ? repliesOf(posts.find((post) => post.id === postId)) : posts;
  return list.find((item) => item.id === id) ?? null;
}

// The returned record is merged into the post or reply with its id: its fields win.
export function withCommentMerged(weekView, record) {
  const id = record?.id;
  return {
    ...weekView,
    comments: postsOf(weekView).map((post) => {
      if (post.id === id) return { ...post, ...record };
      if (!repliesOf(post).some((reply) => reply.id === id)) return post;
      return { ...post, replies: repliesOf(post).map((reply) => (reply.id === id ? { ...reply, ...record } : reply)) };
    }),
  };
}

export function withCommentRemoved(weekView, id) {
  return {
    ...weekView,
    comments: postsOf(weekView)
      .filter((post) => post.id !== id)
      .map((post) => (repliesOf(post).some((reply) => reply.id === id) ? { ...post, replies: repliesOf(post).filter((r) => r.id !== id) } : post)),
  };
}

// After a mute or block: the author's posts go with all their replies, and the author's replies
// go from the posts that remain.
export function withoutAuthor(weekView, authorId) {
  const author = numberOr0(authorId);
  return {
    ...weekView,
    comments: postsOf(weekView)
      .filter((post) => numberOr0(post.authorId) !== author)
      .map((post) => ({ ...post, replies: repliesOf(post).filter((reply) => numberOr0(reply.authorId) !== author) })),
  };
}

export function findComment(weekView, ids) {
  const wanted = new Set(ids);
  for (const post of postsOf(weekView)) if (wanted.has(post.id)) return post;
  for (const post of postsOf(weekView)) for (const reply of repliesOf(post)) if (wanted.has(reply.id)) return reply;
  return null;
}

export const isReply = (item) => String(item?.parentId ?? '') !== '';
