// A long error text shown in bounds: its opening in full (a line or two) and the rest behind a
// disclosure, so that the control that answers it and the member's own input stay in view. A
// partner failure can carry a whole chain of attempts or a page of markup.

export const OPENING_CHARS = 160;

// Splits a text into { opening, rest }: the first line when it is short enough, else the first
// line cut after its last sentence end (". ") within OPENING_CHARS, else after its last clause end
// (": ", "; "), else at its last blank, else at OPENING_CHARS itself. `rest` is empty for a short
// text.
export function boundedText(input, limit = OPENING_CHARS) {
  const text = String(input ?? '').trim();
  const breakAt = text.indexOf('\n');
  const firstLine = breakAt < 0 ? text : text.slice(0, breakAt).trimEnd();
  if (firstLine.length <= limit) {
    return { opening: firstLine, rest: breakAt < 0 ? '' : text.slice(breakAt + 1).trim() };
  }
  const window = firstLine.slice(0, limit + 1);
  const after = (mark) => {
    const at = window.lastIndexOf(mark);
    return at < 12 ? -1 : at + 1;
  };
  const sentence = after('. ');
  const clause = Math.max(after(': '), after('; '));
  const blank = window.lastIndexOf(' ');
  const cut = sentence > 0 ? sentence : clause > 0 ? clause : blank >= limit / 4 ? blank : limit;
  return { opening: text.slice(0, cut).trimEnd(), rest: text.slice(cut).trim() };
}

// A failed call as a page shows it: the page's own sentence (`words`, from the language tables)
// and the call's whole error text (`detail`), which waits behind "Details". A plain text (a check
// the page made itself) is a notice of its own and is bounded as above.
export function failureNotice(words, detail = '') {
  return Object.freeze({ words: String(words ?? '').trim(), detail: String(detail ?? '').trim() });
}

export function isFailureNotice(value) {
  return value !== null && typeof value === 'object' && typeof value.words === 'string';
}

// The sentence a notice opens with; empty when there is nothing to show.
export function noticeWords(value) {
  return isFailureNotice(value) ? value.words.trim() : String(value ?? '').trim();
}

// The two parts a notice shows, { opening, rest }: a failure opens with its words and `hint` (that
// trying again may help), the error's whole text behind the disclosure unless it says no more
// than the words; a plain text is bounded.
export function noticeParts(value, hint = '') {
  if (!isFailureNotice(value)) return boundedText(value);
  const words = noticeWords(value);
  if (!words) return { opening: '', rest: '' };
  const extra = String(hint ?? '').trim();
  const detail = value.detail.trim();
  return { opening: extra ? `${words} ${extra}` : words, rest: detail === words ? '' : detail };
}
