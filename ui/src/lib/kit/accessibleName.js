// An accessible name that starts with what the control shows, so that a member who says or reads
// the visible words finds the control: the visible texts (in order, empty ones left out), then the
// control's own words where they say more than the visible texts.
export function nameWithVisibleText(visible, words = '') {
  const shown = [visible].flat().map((text) => String(text ?? '').replace(/\s+/g, ' ').trim()).filter(Boolean).join(' ');
  const own = String(words ?? '').trim();
  if (!own || shown.toLowerCase().startsWith(own.toLowerCase())) return shown;
  if (!shown || own.toLowerCase().startsWith(shown.toLowerCase())) return own;
  return `${shown}, ${own}`;
}
