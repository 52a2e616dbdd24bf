// The reply side of the feed's reader, kept for every post while the page lives: the error of
// the last try per post, how many replies each post shows, the post whose reply is being sent
// (one at a time), the reply pictures that failed, and the dialogs that edit and delete a reply.
// The text being written per post is a draft, kept for the program's run.
import { createDialog } from '../widgets/dialogState.svelte.js';
import { reportedFailure } from '../failureReport.js';
import { REPLY_STEP, takesReplies, visibleAfterReply } from './feedView.js';
import { draftKey, draftText, keepDraft } from '../drafts.svelte.js';

const replyDraftKey = (postId) => draftKey('feed-reply', postId);

export function createReplyThreads() {
  const state = $state({ errors: {}, visible: {}, sendingTo: '', failedPictures: [] });

  return {
    edit: createDialog({ reply: null, text: '' }),
    remove: createDialog({ reply: null }),
    get sendingTo() {
      return state.sendingTo;
    },
    textOf: (id) => draftText(replyDraftKey(id)),
    // The draft a post's reply is written in, as it reads now.
    draftOf: (id) => ({ key: replyDraftKey(id), text: draftText(replyDraftKey(id)) }),
    setText(id, text) {
      keepDraft(replyDraftKey(id), text);
    },
    errorOf: (id) => state.errors[id] ?? '',
    setError(id, text) {
      state.errors[id] = text;
    },
    clearErrors() {
      state.errors = {};
    },
    visibleOf: (id) => state.visible[id] ?? REPLY_STEP,
    showMore(id) {
      state.visible[id] = (state.visible[id] ?? REPLY_STEP) + REPLY_STEP;
    },
    pictureFailed: (key) => state.failedPictures.includes(key),
    markPictureFailed(key) {
      state.failedPictures = [...state.failedPictures, key];
    },
    // Sends the post's trimmed text once no other reply is on its way; `send` resolves the saved
    // reply, which `saved` puts in the list. The new reply is always among the visible ones.
    async send(item, { send, saved, translate }) {
      if (!takesReplies(item) || state.sendingTo) return;
      const text = draftText(replyDraftKey(item.id)).trim();
      if (!text) {
        state.errors[item.id] = translate('orl_journey_comment_required');
        return;
      }
      state.sendingTo = item.id;
      state.errors[item.id] = '';
      const former = Array.isArray(item.replies) ? item.replies.length : 0;
      try {
        saved(await send(text));
        state.visible[item.id] = visibleAfterReply(state.visible[item.id], former);
        keepDraft(replyDraftKey(item.id), '');
      } catch (err) {
        state.errors[item.id] = reportedFailure(translate('orl_journey_comment_error'), err);
      } finally {
        state.sendingTo = '';
      }
    },
  };
}
