// Keeps every error toast a page shows in `window.__errorToasts`, after it went too: a toast lives
// a few seconds, which a busy machine can spend before a test looks. Runs in the page, as an init
// script of its context.
export function keepErrorToasts() {
  window.__errorToasts = [];
  new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (node.nodeType !== 1) continue;
        if (node.matches('.toast.kind-error')) window.__errorToasts.push(node);
        window.__errorToasts.push(...node.querySelectorAll('.toast.kind-error'));
      }
    }
  }).observe(document, { childList: true, subtree: true });
}
