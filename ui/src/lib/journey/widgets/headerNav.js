// The programme header's sub-navigation, in order, and what pressing an entry does.
export const JOURNEY_SUB_NAV = Object.freeze([
  { page: 'journey-today', params: null, icon: 'calendar', labelKey: 'orl_journey_community_nav_today' },
  { page: 'journey-today', params: { syllabusOpen: true }, icon: 'menu', labelKey: 'orl_journey_community_nav_syllabus' },
  { page: 'journey-feed', params: null, icon: 'activity', labelKey: 'orl_journey_community_nav_feed' },
  { page: 'journey-resources', params: null, icon: 'folder', labelKey: 'orl_journey_community_nav_resources' },
  { page: 'journey-messages', params: null, icon: 'message-circle', labelKey: 'orl_journey_community_nav_messages' },
  { page: 'journey-members', params: null, icon: 'users', labelKey: 'orl_journey_community_nav_members' },
]);

// An entry shows as active on its own page when it carries no extra values (never the Syllabus).
export function isActiveEntry(entry, activePage) {
  return entry.page === activePage && !entry.params;
}

export function pressEntry(entry, { activePage, navigate, openSyllabus }) {
  if (entry.params?.syllabusOpen && activePage === 'journey-today' && typeof openSyllabus === 'function') {
    openSyllabus();
    return;
  }
  if (entry.params) navigate(entry.page, { ...entry.params });
  else navigate(entry.page);
}
