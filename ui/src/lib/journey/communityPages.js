// The programme's community pages (feed, students, messages, resources), loaded as a script of
// their own the first time one of them is shown.
export { default as JourneyFeedPage } from './JourneyFeedPage.svelte';
export { default as JourneyMembersPage } from './JourneyMembersPage.svelte';
export { default as JourneyMessagesPage } from './JourneyMessagesPage.svelte';
export { default as JourneyResourcesPage } from './JourneyResourcesPage.svelte';
