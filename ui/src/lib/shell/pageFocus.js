// After a page change the focus goes to the new page's heading, so that a keyboard or screen
// reader user starts at the top of what they asked for instead of at the document body. Pages that
// load as scripts of their own draw their heading later: the heading is awaited (within
// `limitMs`), and failing one the content area itself takes the focus. Gives a function that
// stops waiting, for a page change that comes first.
export function focusPageHeading(contentArea, { limitMs = 5000 } = {}) {
  if (!contentArea) return () => {};
  let observer = null;
  let timer = 0;
  const stop = () => {
    observer?.disconnect();
    clearTimeout(timer);
  };
  const land = (target) => {
    stop();
    if (!target.hasAttribute('tabindex')) target.setAttribute('tabindex', '-1');
    target.focus({ preventScroll: true });
  };
  const heading = () => contentArea.querySelector('h1');
  const found = heading();
  if (found) {
    land(found);
    return stop;
  }
  observer = new MutationObserver(() => {
    const next = heading();
    if (next) land(next);
  });
  observer.observe(contentArea, { childList: true, subtree: true });
  timer = setTimeout(() => land(contentArea), limitMs);
  return stop;
}
