// A control that is disabled while the call it started runs drops the focus to the document body;
// given `disabled`, this action gives the focus back when the control is enabled again, unless the
// member has put it somewhere else meanwhile.
export function keepsFocus(node, disabled) {
  let held = false;
  const onFocusIn = () => {
    held = true;
  };
  const onFocusOut = (event) => {
    // Focus that leaves an enabled control, or goes to another one, is the member's choice; focus
    // that a disabled control drops to nowhere was lost.
    if (event.relatedTarget || !node.disabled) held = false;
  };
  node.addEventListener('focusin', onFocusIn);
  node.addEventListener('focusout', onFocusOut);
  return {
    update(nowDisabled) {
      if (nowDisabled || !held) return;
      // Once the page's update has enabled the element itself.
      queueMicrotask(() => {
        const active = node.ownerDocument.activeElement;
        if (held && !node.disabled && node.isConnected && (!active || active === node.ownerDocument.body)) node.focus({ preventScroll: true });
      });
    },
    destroy() {
      node.removeEventListener('focusin', onFocusIn);
      node.removeEventListener('focusout', onFocusOut);
    },
  };
}

// Gives the element with `id` the focus that a control dropped to the document body (a button
// disabled while its call ran, or over the box its call emptied); focus the member put somewhere
// else stays there.
export function takeDroppedFocus(id) {
  const held = document.activeElement;
  if (!held || held === document.body) document.getElementById(id)?.focus();
}
