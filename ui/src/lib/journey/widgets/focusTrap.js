// Where Tab (or Shift+Tab, `backwards`) takes the focus inside `container`: the next control that
// takes focus, round from the last to the first and back; the container itself when it holds none.
const FOCUSABLE = 'a[href], button, input, select, textarea, iframe, audio[controls], video[controls], [contenteditable="true"], [tabindex]';

export function focusableInside(container) {
  return [...container.querySelectorAll(FOCUSABLE)].filter(
    (el) => !el.disabled && el.tabIndex >= 0 && !el.closest('[hidden], [inert]') && el.getClientRects().length > 0,
  );
}

export function nextFocusInside(container, backwards = false) {
  if (!container) return null;
  const controls = focusableInside(container);
  if (!controls.length) return container;
  const at = controls.indexOf(document.activeElement);
  if (at < 0) return backwards ? controls.at(-1) : controls[0];
  return controls[(at + (backwards ? -1 : 1) + controls.length) % controls.length];
}
