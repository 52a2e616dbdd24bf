// Text limits count characters as the back end does: Unicode code points, so that an emoji
// counts once (a native maxlength counts UTF-16 units and would stop at half).

export const characterCount = (text) => {
  let count = 0;
  for (const _ of String(text ?? '')) count += 1;
  return count;
};

const isHighSurrogate = (unit) => unit >= 0xd800 && unit <= 0xdbff;
const isLowSurrogate = (unit) => unit >= 0xdc00 && unit <= 0xdfff;

// The field's text after an edit that turned `before` into `after`, held to `limit` characters
// as a maxlength would: the text that was there stays, only the inserted characters past the
// limit are dropped. `caret` is where the insertion now ends.
export function limitedEdit(before, after, limit) {
  if (characterCount(after) <= limit) return { value: after, caret: null };
  let start = 0;
  const shorter = Math.min(before.length, after.length);
  while (start < shorter && before[start] === after[start]) start += 1;
  if (start > 0 && isHighSurrogate(after.charCodeAt(start - 1))) start -= 1;
  let end = 0;
  while (end < shorter - start && before[before.length - 1 - end] === after[after.length - 1 - end]) end += 1;
  if (end > 0 && isLowSurrogate(after.charCodeAt(after.length - end))) end -= 1;
  const inserted = Array.from(after.slice(start, after.length - end));
  const room = Math.max(0, limit - (characterCount(after) - inserted.length));
  const kept = inserted.slice(0, room).join('');
  return { value: after.slice(0, start) + kept + after.slice(after.length - end), caret: start + kept.length };
}
