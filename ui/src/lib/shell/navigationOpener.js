// The shell frame hands its pages the way to its navigation: the skip link that follows each
// page's heading opens the navigation with the focus on its first entry. Outside the frame (a page
// drawn on its own) there is none, and the skip link is not drawn.
import { getContext, setContext } from 'svelte';

const NAVIGATION_OPENER = Symbol('navigation opener');

export function provideNavigationOpener(open) {
  setContext(NAVIGATION_OPENER, open);
}

export function navigationOpener() {
  return getContext(NAVIGATION_OPENER) ?? null;
}
