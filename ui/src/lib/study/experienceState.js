// The study area's session-only marks: opened, completed and favourite resources, the community
// poll choice and the local preview notices. Kept in memory for the program run; never sent to
// the back end.
import { writable } from 'svelte/store';

export function initialExperience() {
  return { openedResourceIds: [], completedResourceIds: [], favoriteResourceIds: [], pollChoice: '', previewNotices: {} };
}

const withId = (ids, id) => (ids.includes(id) ? ids : [...ids, id]);
const toggled = (ids, id) => (ids.includes(id) ? ids.filter((x) => x !== id) : [...ids, id]);

export function createExperienceState() {
  const store = writable(initialExperience());
  return {
    subscribe: store.subscribe,
    markOpened: (id) => store.update((s) => ({ ...s, openedResourceIds: withId(s.openedResourceIds, id) })),
    toggleCompleted: (id) => store.update((s) => ({ ...s, completedResourceIds: toggled(s.completedResourceIds, id) })),
    toggleFavorite: (id) => store.update((s) => ({ ...s, favoriteResourceIds: toggled(s.favoriteResourceIds, id) })),
    setPollChoice: (choice) => store.update((s) => ({ ...s, pollChoice: String(choice ?? '') })),
    setPreviewNotice: (key, value = true) => store.update((s) => ({ ...s, previewNotices: { ...s.previewNotices, [key]: value } })),
    reset: () => store.set(initialExperience()),
  };
}

export const experienceState = createExperienceState();
