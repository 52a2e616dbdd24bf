// Where an item's action menu opens: the lower right corner of the button that opened it, or the
// pointer when the button has no box.
export function menuAnchor(event) {
  const box = event?.currentTarget?.getBoundingClientRect?.();
  if (box && (box.width > 0 || box.height > 0)) return { x: box.right, y: box.bottom };
  return { x: Number(event?.clientX) || 0, y: Number(event?.clientY) || 0 };
}
