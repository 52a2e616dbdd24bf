// The book reader's rules: the three books, the sections of a tab and of the reading sequence,
// the default section, the paragraphs of a section and the annotations anchored to them.

export const BOOKS = [
  { id: 'text', labelKey: 'orl_acim_book_text', markKey: 'orl_acim_book_text_mark' },
  { id: 'workbook', labelKey: 'orl_acim_book_workbook', markKey: 'orl_acim_book_workbook_mark' },
  { id: 'manual', labelKey: 'orl_acim_book_manual', markKey: 'orl_acim_book_manual_mark' },
];

const BOOK_IDS = BOOKS.map((book) => book.id);
export const isBook = (id) => BOOK_IDS.includes(id);
export const bookLabelKey = (id) => BOOKS.find((book) => book.id === id)?.labelKey ?? '';

export function knownSections(catalog) {
  const sections = catalog?.sections;
  return Array.isArray(sections) ? sections.filter((section) => isBook(section?.book)) : [];
}

export const sectionsOfBook = (known, book) => known.filter((section) => section.book === book);

// The sections Previous and Next walk: the opened section's book, else the active tab's.
export function readingSequence(known, opened, activeTab) {
  return sectionsOfBook(known, opened ? opened.book : activeTab);
}

export function neighbours(sequence, opened) {
  const index = opened ? sequence.findIndex((section) => section.id === opened.id) : -1;
  return {
    index,
    previous: index > 0 ? sequence[index - 1] : null,
    next: index >= 0 && index + 1 < sequence.length ? sequence[index + 1] : null,
  };
}

export function defaultSection(known, lastOpenedSectionId) {
  return (
    known.find((section) => section.id === lastOpenedSectionId) ??
    known.find((section) => section.book === 'text') ??
    known[0] ??
    null
  );
}

// Opens automatically once per default section, and only while the page is idle.
export function sectionToOpenAutomatically({ loading, opening, opened, target, lastAutoId }) {
  if (loading || opening || opened || !target || target.id === lastAutoId) return null;
  return target;
}

export function paragraphs(plainText) {
  return String(plainText ?? '')
    .split(/\r?\n\s*\r?\n/)
    .filter((piece) => piece.trim() !== '');
}

export const anchorOf = (index) => `p:${index}`;

export const annotationsAt = (annotations, index) => annotations.filter((a) => a.anchor === anchorOf(index));

export const isHighlighted = (annotations, index) =>
  annotations.some((a) => a.kind === 'highlight' && a.anchor === anchorOf(index));

// The selection's text when it lies wholly inside the reader's content, else the paragraph.
export function selectedTextFor(selection, content, paragraph) {
  const text = String(selection?.toString?.() ?? '').trim();
  const inside = (node) => Boolean(node && content && content.contains(node));
  if (text && inside(selection.anchorNode) && inside(selection.focusNode)) return text;
  return paragraph;
}

export function annotationInput(sectionId, kind, index, selectedText, note = '') {
  return { sectionId, kind, anchor: anchorOf(index), selectedText, note, color: 'gold' };
}

export function stateRequest(section, change) {
  const completed = Boolean(section.completed);
  const bookmarked = Boolean(section.bookmarked);
  return change === 'bookmark' ? { completed, bookmarked: !bookmarked } : { completed: !completed, bookmarked };
}

export function lastLocationJson(section) {
  return JSON.stringify({ sectionId: section.id, book: section.book, title: section.title, lastOpenedAt: section.lastOpenedAt });
}
