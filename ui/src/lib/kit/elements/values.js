// How the element kit reads values from records.

export const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

// The text rule: absent or null gives "", a text is trimmed, a number or boolean is written out,
// anything else is written as JSON (as plain text when that fails).
export function asText(value) {
  if (value === undefined || value === null) return '';
  if (typeof value === 'string') return value.trim();
  if (typeof value === 'number' || typeof value === 'boolean' || typeof value === 'bigint') return String(value);
  try {
    const json = JSON.stringify(value);
    return json === undefined ? String(value) : json;
  } catch {
    return String(value);
  }
}

// The value at a dotted path ("elementDisplay.label"), undefined when any step is missing.
export function valueAtPath(record, path) {
  let current = record;
  for (const step of String(path).split('.')) {
    if (current === null || current === undefined || typeof current !== 'object') return undefined;
    if (!Object.hasOwn(current, step)) return undefined;
    current = current[step];
  }
  return current;
}

// A JSON object given as an object or as its text; `fallback` for anything else.
export function jsonObject(value, fallback = {}) {
  if (isObject(value)) return value;
  if (typeof value !== 'string' || value.trim() === '') return fallback;
  try {
    const parsed = JSON.parse(value);
    return isObject(parsed) ? parsed : fallback;
  } catch {
    return fallback;
  }
}

export const isPositiveNumber = (value) => typeof value === 'number' && Number.isFinite(value) && value > 0;
