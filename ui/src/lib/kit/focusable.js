// The controls that take the focus inside a container, and where Tab (or Shift+Tab, `backwards`)
// takes the focus among them: the next one, round from the last to the first and back; the
// container itself when it holds none.
export const FOCUSABLE = 'a[href], button, input, select, textarea, iframe, audio[controls], video[controls], [contenteditable="true"], [tabindex]';

// Whether `el` can hold the focus now: enabled, drawn, and neither hidden nor inert.
export function canHoldFocus(el) {
  return !el.disabled && !el.closest('[hidden], [inert]') && el.getClientRects().length > 0;
}

// Moves the focus where a key sent it. It shows its ring as any keyboard focus does, also where the
// engine would judge a script's move by the last pointer press instead (WebKitGTK does, after a
// click, until the next Tab).
export function focusByKey(el, options = {}) {
  el?.focus({ ...options, focusVisible: true });
}

export function focusableInside(container) {
  return [...container.querySelectorAll(FOCUSABLE)].filter((el) => el.tabIndex >= 0 && canHoldFocus(el));
}

export function nextFocusInside(container, backwards = false) {
  if (!container) return null;
  const controls = focusableInside(container);
  if (!controls.length) return container;
  const at = controls.indexOf(document.activeElement);
  if (at < 0) return backwards ? controls.at(-1) : controls[0];
  return controls[(at + (backwards ? -1 : 1) + controls.length) % controls.length];
}
