// The back guard: inside the app, the system back gesture runs the page's back action instead of
// leaving the page. A guard entry {solvenarAppBackGuard: true} sits on top of the history.
export const BACK_GUARD_STATE = { solvenarAppBackGuard: true };

export function installBackGuard(history, href) {
  if (!history || typeof history.pushState !== 'function') return false;
  try {
    const state = history.state && typeof history.state === 'object' ? history.state : {};
    history.replaceState({ ...state, solvenarAppBackGuard: true }, '', href);
    history.pushState({ ...BACK_GUARD_STATE }, '', href);
    return true;
  } catch {
    return false;
  }
}

export function rearmBackGuard(history, href) {
  try {
    history.pushState({ ...BACK_GUARD_STATE }, '', href);
    return true;
  } catch {
    return false;
  }
}

function hiddenBetween(element, container, getStyle) {
  for (let node = element; node && node !== container.parentElement; node = node.parentElement) {
    const style = getStyle(node);
    if (style.display === 'none' || style.visibility === 'hidden') return true;
    if (node === container) break;
  }
  return false;
}

// The last visible back button of the content area, or null.
export function lastVisibleBackButton(container, getStyle = (el) => getComputedStyle(el)) {
  if (!container) return null;
  const candidates = [...container.querySelectorAll('[data-shell-back-button]')].filter(
    (el) =>
      el.tagName === 'BUTTON' &&
      !el.disabled &&
      el.getAttribute('aria-disabled') !== 'true' &&
      !hiddenBetween(el, container, getStyle),
  );
  return candidates.length ? candidates[candidates.length - 1] : null;
}
