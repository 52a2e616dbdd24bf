// The students page's rules: who is listed, who counts as support team, the role and search
// filters, the member a detail card shows, and the rows of the list.
import { SITE_ACCOUNT_ID } from '../moderation.js';
import { numberOr0 } from './numbers.js';

export const MEMBER_ROW_HEIGHT = 82;
export const BIO_LIMIT = 1000;

const groupsOf = (state) => (Array.isArray(state?.groups) ? state.groups : []);

export const memberRepresentationId = (member) => `journey-member-${member.id}`;

export function listedMembers(members) {
  return (Array.isArray(members) ? members : []).filter((member) => numberOr0(member.id) !== SITE_ACCOUNT_ID);
}

export function isSupportTeam(member, groupsState) {
  if (member?.isAdmin) return true;
  const id = numberOr0(member?.id);
  return groupsOf(groupsState).some((group) => (group.leaderIds ?? []).map(numberOr0).includes(id));
}

export function memberSearchText(member) {
  return [member.displayName ?? '', ...(Array.isArray(member.searchAliases) ? member.searchAliases : [])].join(' ').toLowerCase();
}

export function filterMembers(members, { roleFilter, search, groupsState }) {
  const wanted = String(search ?? '').trim().toLowerCase();
  return members.filter((member) => (roleFilter !== 'admin' || isSupportTeam(member, groupsState)) && memberSearchText(member).includes(wanted));
}

export function myGroup(groupsState) {
  const id = String(groupsState?.myGroupId ?? '');
  return id ? groupsOf(groupsState).find((group) => String(group.id) === id) ?? null : null;
}

export function isInGroup(member, group) {
  const id = numberOr0(member?.id);
  return Boolean(group) && [...(group.studentIds ?? []), ...(group.leaderIds ?? [])].map(numberOr0).includes(id);
}

export function memberBioText(member) {
  const bio = String(member?.bio ?? '');
  const text = bio || (Array.isArray(member?.bioLines) ? member.bioLines.join('\n') : '');
  return text.trim();
}

// Which of the detail card's actions the displayed member offers.
export function profileRights(member, { currentUserId, isAdmin }) {
  const own = Boolean(member) && numberOr0(member.id) === numberOr0(currentUserId);
  return { own, mayClearBio: Boolean(isAdmin) && !own && memberBioText(member) !== '', mayModerate: Boolean(member) && !own };
}

// Which one state the detail card shows under the displayed member's bio: "own" (the signed-in
// member), "selected" (message, mute and block) or "preview" (the hint to choose the member). A
// member is the selected one by id, whichever record of them the card was given.
export function detailState(shown, selected, currentUserId) {
  if (!shown) return '';
  if (numberOr0(shown.id) === numberOr0(currentUserId)) return 'own';
  return selected && numberOr0(shown.id) === numberOr0(selected.id) ? 'selected' : 'preview';
}

// The member the list selects once the filtered list no longer holds the selection.
export function keptSelection(filtered, selectedId) {
  if (filtered.some((member) => memberRepresentationId(member) === selectedId)) return selectedId;
  return filtered.length ? memberRepresentationId(filtered[0]) : null;
}

export function memberProjections(members, { currentUserId, roleFilter, groupsState, t }) {
  return members.map((member) => ({
    representationId: memberRepresentationId(member),
    projectionType: 'orl-journey-member',
    member: { ...member, isCurrentUser: numberOr0(member.id) === numberOr0(currentUserId), showRoleBadge: roleFilter !== 'admin' },
    display: {
      label: String(member.displayName || '').trim() || `#${member.id}`,
      rowHeight: MEMBER_ROW_HEIGHT,
      values: {
        role: t(isSupportTeam(member, groupsState) ? 'orl_journey_members_admin' : 'orl_journey_members_participant'),
        blocked: member.isBlocked ? t('orl_journey_members_blocked_badge') : '',
        muted: member.isMuted ? t('orl_journey_members_muted_badge') : '',
      },
    },
  }));
}

export function withMemberReplaced(members, record) {
  const id = numberOr0(record?.id);
  return members.map((member) => (numberOr0(member.id) === id ? record : member));
}

export function withMemberFlag(members, memberId, flag) {
  const id = numberOr0(memberId);
  return members.map((member) => (numberOr0(member.id) === id ? { ...member, [flag]: true } : member));
}

// The representation id under an event target inside a list, or '' when none.
export function representationIdAt(target, container) {
  const node = target?.closest?.('[data-element-representation-id]');
  return node && container?.contains?.(node) ? node.getAttribute('data-element-representation-id') ?? '' : '';
}
