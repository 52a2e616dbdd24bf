// A key event read the same way in every engine the page runs in. WebKitGTK hands some keys to the
// page without a name: Shift+Tab arrives as X's ISO_Left_Tab, with `key` "Unidentified" and `code`
// "Tab". Where `key` names nothing, the key is read from the physical key's `code`, for the keys
// whose meaning does not depend on the keyboard layout. Every key handler of the page asks `keyOf`.
const KEY_BY_CODE = Object.freeze({
  Tab: 'Tab',
  Escape: 'Escape',
  Enter: 'Enter',
  NumpadEnter: 'Enter',
  Space: ' ',
  ArrowUp: 'ArrowUp',
  ArrowDown: 'ArrowDown',
  ArrowLeft: 'ArrowLeft',
  ArrowRight: 'ArrowRight',
  Home: 'Home',
  End: 'End',
  PageUp: 'PageUp',
  PageDown: 'PageDown',
  F10: 'F10',
  ContextMenu: 'ContextMenu',
});

// The key's name as the page compares it ("Tab", "Escape", " ", "ArrowDown" ...); empty when the
// event names no key at all.
export function keyOf(event) {
  const key = typeof event?.key === 'string' ? event.key : '';
  if (key && key !== 'Unidentified') return key;
  return KEY_BY_CODE[event?.code] ?? key;
}

// Whether a Ctrl, Alt or Meta key is held: such a press is a command of the engine or of the
// desktop, never a move within a list.
export function withCommandModifier(event) {
  return Boolean(event?.ctrlKey || event?.altKey || event?.metaKey);
}
