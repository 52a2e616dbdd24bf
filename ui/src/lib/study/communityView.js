// The local-only community page: its fixed lists and the contribution preview rule.

export const CONTRIBUTION_TYPES = ['insight', 'question', 'miracle', 'struggle'];
export const POLL_CHOICES = ['practice', 'relationships', 'guidance', 'connection'];

export const CONTRIBUTION_NOTICE = 'communityContribution';
export const LIVE_NOTICE = 'liveReminder';

export const typeLabelKey = (type) => `orl_community_type_${type}`;
export const pollLabelKey = (choice) => `orl_community_poll_${choice}`;

// "Preview Contribution": blank text gives the required error; text is emptied and the notice set.
export function previewContribution(text) {
  if (String(text ?? '').trim() === '') return { text, error: 'orl_community_contribution_required', notice: false };
  return { text: '', error: '', notice: true };
}
