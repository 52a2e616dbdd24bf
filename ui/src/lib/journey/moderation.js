// What every content menu holds in common: reporting the content to the partner site's
// moderators and muting or blocking its author. Pages add their own entries and decide where
// errors show; one report and one mute or block run at a time per page.
import { collapseWhitespace } from './mediaLinks.js';
import { reportedFailure } from './failureReport.js';

export const REPORT_CONTEXT_LIMIT = 240;
export const REPORT_REASON = 'review';
// The partner site's own account is never listed, muted or blocked.
export const SITE_ACCOUNT_ID = 1;

const numberOr0 = (value) => {
  const number = Number(value);
  return Number.isFinite(number) ? number : 0;
};

export function reportContext(body) {
  return Array.from(collapseWhitespace(body)).slice(0, REPORT_CONTEXT_LIMIT).join('');
}

export function canModerateMember(memberId, currentUserId) {
  const id = numberOr0(memberId);
  return id > SITE_ACCOUNT_ID && id !== numberOr0(currentUserId);
}

// A week discussion post or reply; the reply is the one with a parent.
export function discussionReportTarget(comment, pageCohortId, selectedWeek) {
  return {
    targetKind: String(comment?.parentId ?? '') ? 'discussion_reply' : 'discussion',
    targetId: String(comment?.id ?? ''),
    cohortId: String(comment?.cohortId || pageCohortId || ''),
    weekNumber: numberOr0(comment?.weekNumber) || numberOr0(selectedWeek),
    context: reportContext(comment?.body),
  };
}

export function journalReportTarget(entry, pageCohortId, selectedWeek) {
  return {
    targetKind: 'journal',
    targetId: String(entry?.id ?? ''),
    cohortId: String(entry?.cohortId || pageCohortId || ''),
    weekNumber: numberOr0(entry?.weekNumber) || numberOr0(selectedWeek),
    context: reportContext(entry?.body),
  };
}

export const REPORT_ACTION = { actionId: 'report', name: '', labelKey: 'element_action_report', icon: 'flag', group: 'moderation' };
export const MUTE_ACTION = { actionId: 'mute-member', name: '', labelKey: 'orl_journey_members_mute_action', icon: 'volume-x', group: 'moderation' };
export const BLOCK_ACTION = {
  actionId: 'block-member',
  name: '',
  labelKey: 'orl_journey_members_block_action',
  icon: 'ban',
  group: 'destructive',
  tone: 'destructive',
};

// The per-page flags a page keeps in its reactive state.
export function moderationFlags() {
  return { reportInFlight: false, moderationInFlight: false };
}

// Sends one report; a second while one runs is ignored. Resolves true on success.
export async function sendReport(target, { flags, send, setError, confirmSent, translate }) {
  if (flags.reportInFlight) return false;
  flags.reportInFlight = true;
  setError('');
  try {
    await send({ ...target, reason: REPORT_REASON });
    confirmSent(translate('orl_journey_report_success'));
    return true;
  } catch (err) {
    setError(reportedFailure(translate('orl_journey_report_error'), err));
    return false;
  } finally {
    flags.reportInFlight = false;
  }
}

// Mutes or blocks an author from a menu (menus only set, never clear). Resolves true on success.
export async function moderateMember(actionId, memberId, { flags, currentUserId, cohortId, mute, block, setError, translate }) {
  if (!canModerateMember(memberId, currentUserId) || flags.moderationInFlight) return false;
  const blocking = actionId === 'block-member';
  flags.moderationInFlight = true;
  setError('');
  try {
    if (blocking) await block(cohortId, numberOr0(memberId), true);
    else await mute(cohortId, numberOr0(memberId), true);
    return true;
  } catch (err) {
    setError(reportedFailure(translate(blocking ? 'orl_journey_members_block_error' : 'orl_journey_members_mute_error'), err));
    return false;
  } finally {
    flags.moderationInFlight = false;
  }
}
