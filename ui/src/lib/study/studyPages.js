// The study area's pages, loaded as a script of their own the first time one of them is shown.
export { default as StudyPage } from './StudyPage.svelte';
export { default as AcimReaderPage } from './AcimReaderPage.svelte';
export { default as LibraryPage } from './LibraryPage.svelte';
export { default as SupportPage } from './SupportPage.svelte';
export { default as CommunityPage } from './CommunityPage.svelte';
