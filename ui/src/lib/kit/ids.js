// One page-wide counter for the generated ids of every kit field ("ui-textarea-1", "ui-input-2").
let counter = 0;

export function freshId(prefix) {
  counter += 1;
  return `${prefix}-${counter}`;
}

export function fieldId(id, fallback) {
  const trimmed = String(id ?? '').trim();
  return trimmed || fallback;
}

export function isBlank(text) {
  return String(text ?? '').trim() === '';
}
