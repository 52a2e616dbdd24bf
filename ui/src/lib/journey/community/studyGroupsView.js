// The study-group manager's rules: which group the editor takes, ticking members, the student
// limit and the check that a saved group holds exactly what was sent.
import { numberOr0 } from './numbers.js';

export const STUDENT_LIMIT = 8;

const groupsOf = (state) => (Array.isArray(state?.groups) ? state.groups : []);

export const groupDisplayName = (group) => String(group?.customName || group?.name || '');

export function editorFromGroup(group) {
  return {
    groupId: group ? String(group.id) : '',
    name: group ? String(group.customName || group.name || '') : '',
    studentIds: group ? (group.studentIds ?? []).map(numberOr0) : [],
    leaderIds: group ? (group.leaderIds ?? []).map(numberOr0) : [],
  };
}

export function openingGroup(groupsState, requestedId) {
  const groups = groupsOf(groupsState);
  return groups.find((group) => String(group.id) === String(requestedId ?? '')) ?? groups[0] ?? null;
}

export function toggledIds(ids, memberId, ticked) {
  const id = numberOr0(memberId);
  const without = ids.filter((entry) => entry !== id);
  return ticked ? [...without, id] : without;
}

export const isOverLimit = (studentIds) => studentIds.length > STUDENT_LIMIT;

const sorted = (ids) => (Array.isArray(ids) ? ids.map(numberOr0).sort((a, b) => a - b) : []);
const sameIds = (a, b) => {
  const [x, y] = [sorted(a), sorted(b)];
  return x.length === y.length && x.every((value, index) => value === y[index]);
};

// The reloaded group when it holds exactly the sent students and leaders, else null.
export function verifiedGroup(reloaded, groupId, studentIds, leaderIds) {
  const group = groupsOf(reloaded).find((entry) => String(entry.id) === String(groupId));
  return group && sameIds(group.studentIds, studentIds) && sameIds(group.leaderIds, leaderIds) ? group : null;
}

export function assignedCount(group) {
  if (Number.isFinite(Number(group?.studentCount)) && group?.studentCount !== null && group?.studentCount !== undefined) return Number(group.studentCount);
  return Array.isArray(group?.studentIds) ? group.studentIds.length : 0;
}
