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
