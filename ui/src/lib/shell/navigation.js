// Page ids, the navigation set and the parameters that `navigate` hands to pages.
export const NAVIGATION_SET = [
  'home',
  'journey',
  'journey-today',
  'journey-messages',
  'journey-members',
  'journey-feed',
  'journey-resources',
  'settings',
  'account',
];

export function isNavigable(page) {
  return NAVIGATION_SET.includes(page);
}

export const NAVIGATION_ENTRIES = [
  { id: 'home', labelKey: 'orl_nav_home', icon: 'home' },
  { id: 'journey', labelKey: 'orl_mode_seralune', icon: 'journey' },
  { id: 'study', labelKey: 'orl_mode_study', icon: 'study' },
  { id: 'support', labelKey: 'orl_mode_support', icon: 'support' },
  { id: 'community', labelKey: 'orl_mode_community', icon: 'community' },
  { id: 'library', labelKey: 'orl_mode_library', icon: 'materials' },
  { id: 'settings', labelKey: 'orl_nav_settings', icon: 'settings' },
  { id: 'account', labelKey: 'orl_nav_account', icon: 'account' },
];

export const JOURNEY_MENU_ENTRIES = [
  { page: 'journey', labelKey: 'orl_journey_menu_dashboard', icon: 'grid' },
  { page: 'journey-today', labelKey: 'orl_journey_menu_today', icon: 'calendar' },
  { page: 'journey-messages', labelKey: 'orl_journey_menu_messages', icon: 'message-circle' },
  { page: 'journey-members', labelKey: 'orl_journey_menu_members', icon: 'users' },
  { page: 'journey-feed', labelKey: 'orl_journey_menu_feed', icon: 'activity' },
  { page: 'journey-resources', labelKey: 'orl_journey_menu_resources', icon: 'folder' },
];

export function isJourneyPage(page) {
  return page === 'journey' || String(page).startsWith('journey-');
}

// The navigation entry that shows as current for a page.
export function currentEntry(page) {
  return String(page).startsWith('journey-') ? 'journey' : page;
}

export function initialPageParams() {
  return {
    recipient: { id: 0, name: '' },
    studyGroup: { id: '', name: '' },
    feedItemId: '',
    lessonNumber: 0,
    supportTab: '',
    weekNumber: 0,
    journalEntryId: '',
    commentId: '',
    syllabusOpen: false,
  };
}

const textOf = (value) => (value === undefined || value === null ? '' : String(value));
const numberOf = (value) => {
  const number = Number(value);
  return value === undefined || value === null || value === '' || !Number.isFinite(number) ? 0 : number;
};

// The page parameters after navigating to `page` with `params`; null when the page is not
// navigable.
export function nextPageParams(previous, page, params = {}) {
  if (!isNavigable(page)) return null;
  const p = params ?? {};
  const next = { ...previous };
  if (page === 'journey-messages') {
    next.recipient = { id: numberOf(p.recipientId), name: textOf(p.recipientName) };
    next.studyGroup = { id: textOf(p.studyGroupId), name: textOf(p.studyGroupName) };
  }
  next.feedItemId = page === 'journey-feed' ? textOf(p.feedItemId) : '';
  if (page === 'journey-today') {
    next.lessonNumber = numberOf(p.lessonNumber);
    next.weekNumber = numberOf(p.weekNumber);
    next.supportTab = textOf(p.supportTab);
    next.journalEntryId = textOf(p.journalEntryId);
    next.commentId = textOf(p.commentId);
    next.syllabusOpen = Boolean(p.syllabusOpen);
  } else {
    next.lessonNumber = 0;
    next.weekNumber = 0;
    next.supportTab = '';
    next.journalEntryId = '';
    next.commentId = '';
    next.syllabusOpen = false;
  }
  return next;
}
