// The partner journal's rules: dates, the featured entry and the archive, the artwork variant and
// the reader's split of a post body into sub-headings and paragraphs.

export const EMPTY_JOURNAL = { entries: [], usingCachedContent: false };

export function journalDate(value, locale = undefined) {
  if (value === undefined || value === null || value === '') return '';
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return '';
  return new Intl.DateTimeFormat(locale, { year: 'numeric', month: 'long', day: 'numeric' }).format(date);
}

export function journalSections(entries) {
  const list = Array.isArray(entries) ? entries : [];
  return { featured: list[0] ?? null, archive: list.slice(1) };
}

export function artworkVariant(id) {
  const number = Number.parseInt(String(id ?? ''), 10);
  return Number.isFinite(number) ? ((number % 4) + 4) % 4 : 0;
}

const CLOSING = ['.', '!', '?', '…', '”', '’', ')'];
const MAX_HEADING_LENGTH = 96;
const MAX_HEADING_WORDS = 12;

export function isSubHeading(piece) {
  if (piece.length > MAX_HEADING_LENGTH) return false;
  const upper = piece.toUpperCase();
  if (piece.endsWith(':') || upper.startsWith('QUESTION') || upper.startsWith('MY ANSWER')) return true;
  return !CLOSING.some((mark) => piece.endsWith(mark)) && piece.split(/\s+/).filter(Boolean).length <= MAX_HEADING_WORDS;
}

// The body split at runs of line breaks, pieces trimmed, empty ones dropped; the first piece is
// the lead when it is a paragraph.
export function readerPieces(body) {
  const pieces = String(body ?? '')
    .split(/(?:\r?\n)+/)
    .map((piece) => piece.trim())
    .filter(Boolean);
  return pieces.map((text, index) => {
    const heading = isSubHeading(text);
    return { text, heading, lead: index === 0 && !heading };
  });
}
