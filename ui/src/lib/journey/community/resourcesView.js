// The resources page's rules: week labels, the week and type filter options, the filtered list,
// the editor's week options and the rows of the list.
import { RESOURCE_TYPES, knownResourceType } from '../week/meetingView.js';
import { numberOr0 } from './numbers.js';

export const RESOURCE_ROW_HEIGHT = 68;

export function weekLabel(weekNumber, t, format) {
  const week = numberOr0(weekNumber);
  return week > 0 ? format(t('orl_journey_resources_week'), { week }) : t('orl_journey_resources_unattached');
}

export function typeLabelKey(type) {
  return `orl_journey_resource_type_${knownResourceType(type)}`;
}

export function weekFilterOptions(resources, t, format) {
  const weeks = [...new Set(resources.map((resource) => numberOr0(resource.weekNumber)).filter((week) => week > 0))].sort((a, b) => a - b);
  return [
    { value: 'all', label: t('orl_journey_resources_filter_all_weeks') },
    { value: 'linked', label: t('orl_journey_resources_filter_linked') },
    { value: 'unattached', label: t('orl_journey_resources_unattached') },
    ...weeks.map((week) => ({ value: `week-${week}`, label: format(t('orl_journey_resources_week'), { week }) })),
  ];
}

export function typeFilterOptions(t) {
  return [{ value: 'all', label: t('orl_journey_resources_filter_all_types') }, ...RESOURCE_TYPES.map((type) => ({ value: type.value, label: t(type.labelKey) }))];
}

// "0" for the whole journey, then every week of the chosen cohort.
export function editorWeekOptions(overview, cohortId, t, format) {
  const cohorts = Array.isArray(overview?.cohorts) ? overview.cohorts : [];
  const cohort = cohorts.find((entry) => entry.id === cohortId);
  const weeks = Array.isArray(cohort?.weeks) ? cohort.weeks : [];
  return [
    { value: '0', label: t('orl_journey_resources_unattached') },
    ...weeks.map((week) => ({ value: String(week.weekNumber), label: format(t('orl_journey_resources_week'), { week: week.weekNumber }) })),
  ];
}

function passesWeek(resource, filter) {
  const week = numberOr0(resource.weekNumber);
  if (filter === 'linked') return week >= 1;
  if (filter === 'unattached') return week <= 0;
  if (String(filter).startsWith('week-')) return week === numberOr0(String(filter).slice(5));
  return true;
}

export function filterResources(resources, { weekFilter, typeFilter, search }) {
  const wanted = String(search ?? '').trim().toLowerCase();
  return resources.filter(
    (resource) =>
      passesWeek(resource, weekFilter) &&
      (typeFilter === 'all' || resource.resourceType === typeFilter) &&
      (!wanted || [resource.title ?? '', resource.description ?? '', resource.url ?? ''].join(' ').toLowerCase().includes(wanted)),
  );
}

export function withResourceSaved(resources, saved) {
  return resources.some((resource) => resource.id === saved.id) ? resources.map((resource) => (resource.id === saved.id ? saved : resource)) : [...resources, saved];
}

export function resourceProjections(resources, { isAdmin, onOpen, onActions, t, format }) {
  return resources.map((resource) => {
    const title = String(resource.title ?? '');
    return {
      representationId: String(resource.id),
      projectionType: 'orl-journey-resource',
      resource: { ...resource, canManage: Boolean(isAdmin), onOpen, onActions },
      display: {
        label: title.trim() || String(resource.url ?? '') || String(resource.id),
        rowHeight: RESOURCE_ROW_HEIGHT,
        values: {
          weekLabel: weekLabel(resource.weekNumber, t, format),
          typeLabel: t(typeLabelKey(resource.resourceType)),
          openLabel: format(t('orl_journey_resources_open'), { title }),
          actionsLabel: format(t('orl_journey_resources_actions'), { title }),
        },
      },
    };
  });
}
