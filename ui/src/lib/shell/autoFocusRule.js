// Auto focus: hides the chrome while the member works in the middle of the page. Given the
// pointer and the frame, decides the next {focusing, anchor}.
export function nextAutoFocus(state, input) {
  const { focusing, anchor } = state;
  const { pointerType, enabled, overChrome, x, y, rect, edgeReveal, trigger } = input;
  const off = { focusing: false, anchor: null };
  if (pointerType === 'touch') return off;
  if (!enabled) return off;
  if (overChrome) return off;
  const inside =
    x > rect.left + edgeReveal && x < rect.right - edgeReveal && y > rect.top + edgeReveal && y < rect.bottom - edgeReveal;
  if (!inside) return off;
  if (focusing) return state;
  if (!anchor) return { focusing: trigger <= 0, anchor: { x, y } };
  const distance = Math.hypot(x - anchor.x, y - anchor.y);
  return distance >= trigger ? { focusing: true, anchor } : state;
}
