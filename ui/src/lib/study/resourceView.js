// The study resources' rules shared by the study, support and library pages: label keys, the
// library's filter options and results, and how the resource dialog's events change the marks.

export const FILTER_FIELDS = [
  { name: 'format', prefix: 'orl_format_', allKey: 'orl_filter_all_formats', values: (r) => [r.format] },
  { name: 'topic', prefix: 'orl_topic_', allKey: 'orl_filter_all_topics', values: (r) => [r.topicKey] },
  { name: 'level', prefix: 'orl_level_', allKey: 'orl_filter_all_levels', values: (r) => [r.levelKey] },
  { name: 'collection', prefix: 'orl_collection_', allKey: 'orl_filter_all_collections', values: (r) => (Array.isArray(r.collectionKeys) ? r.collectionKeys : []) },
];

export const ALL = 'all';

export function clearedFilters() {
  return { search: '', format: ALL, topic: ALL, level: ALL, collection: ALL, favoritesOnly: false };
}

// A filter option's label key: the prefix and the value with every "-" turned into "_".
export const filterLabelKey = (prefix, value) => prefix + String(value).replaceAll('-', '_');

// The card's and the dialog's badges take the value as it stands, with a default.
export const formatKey = (resource) => 'orl_format_' + (resource?.format || 'lesson');
export const levelKey = (resource) => 'orl_level_' + (resource?.levelKey || 'beginner');

// For each field: "all" first, then each distinct non-empty value in order of first appearance.
export function filterOptions(resources, translate) {
  const options = {};
  for (const field of FILTER_FIELDS) {
    const seen = [];
    for (const resource of resources ?? []) {
      for (const value of field.values(resource)) {
        const text = value === undefined || value === null ? '' : String(value);
        if (text !== '' && !seen.includes(text)) seen.push(text);
      }
    }
    options[field.name] = [
      { value: ALL, label: translate(field.allKey) },
      ...seen.map((value) => ({ value, label: translate(filterLabelKey(field.prefix, value)) })),
    ];
  }
  return options;
}

// The resources the library shows, in catalogue order.
export function visibleResources(resources, filters, favoriteIds, translate) {
  const needle = String(filters.search ?? '').trim().toLowerCase();
  return (resources ?? []).filter((resource) => {
    if (needle) {
      const haystack = `${translate(resource.titleKey)} ${translate(resource.summaryKey)}`.toLowerCase();
      if (!haystack.includes(needle)) return false;
    }
    for (const field of FILTER_FIELDS) {
      const chosen = filters[field.name] ?? ALL;
      if (chosen !== ALL && !field.values(resource).map(String).includes(chosen)) return false;
    }
    return !filters.favoritesOnly || favoriteIds.includes(resource.id);
  });
}

// The card's progress badge: complete, else in progress when opened, else none.
export function progressBadge(opened, completed) {
  if (completed) return { key: 'orl_resource_completed', variant: 'success' };
  if (opened) return { key: 'orl_resource_continue', variant: 'info' };
  return null;
}
