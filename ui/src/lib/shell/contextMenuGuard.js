// Lets the webview's context menu open only on editable elements.
const EDITABLE = "input, textarea, [contenteditable]:not([contenteditable='false'])";
const installedOn = new WeakSet();

export function installContextMenuGuard(doc = document) {
  if (installedOn.has(doc)) return;
  installedOn.add(doc);
  doc.addEventListener(
    'contextmenu',
    (event) => {
      const path = typeof event.composedPath === 'function' ? event.composedPath() : [];
      const editable = path.some((node) => node instanceof Element && node.matches(EDITABLE));
      if (!editable) event.preventDefault();
    },
    true,
  );
}
