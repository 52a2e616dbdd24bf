// Moves an element to the end of the document body while it exists, so that a dialog or a menu
// stands above the page whatever its ancestors clip or transform.
export function portal(node) {
  node.ownerDocument.body.appendChild(node);
  return {
    destroy() {
      node.remove();
    },
  };
}
