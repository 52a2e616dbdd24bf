// The list's column model: column records, the four default columns, resolution against the
// visible ids and the chosen order, and the value a column shows for a representation.
import { asText, isObject, valueAtPath } from './values.js';

export const DEFAULT_COLUMN_WIDTH = 'minmax(8rem, 1fr)';

export const DEFAULT_COLUMNS = Object.freeze([
  { id: 'elementType', label: 'Type', labelKey: 'elements_label_type', value: 'elementType', width: 'minmax(7rem, 0.8fr)', className: '' },
  { id: 'elementDisplayLabel', label: 'Label', labelKey: 'elements_label_label', value: 'elementDisplay.label', width: 'minmax(12rem, 1.5fr)', className: '' },
  { id: 'elementTopic', label: 'Topic', labelKey: 'elements_label_topic', value: 'elementTopic', width: 'minmax(10rem, 1fr)', className: '' },
  { id: 'iamCe', label: 'CE Value', labelKey: 'elements_label_ce_value', value: 'iamCe', width: 'minmax(7rem, 0.7fr)', className: '' },
].map(Object.freeze));

export function normalizeColumn(column, index = 0) {
  if (typeof column === 'string') {
    const text = column.trim();
    return { id: text, label: text, labelKey: '', value: text, width: DEFAULT_COLUMN_WIDTH, className: '' };
  }
  const given = isObject(column) ? column : {};
  const id = asText(given.id) || `column-${index}`;
  return {
    id,
    label: asText(given.label) || id,
    labelKey: asText(given.labelKey),
    value: typeof given.value === 'function' ? given.value : asText(given.value) || id,
    width: asText(given.width) || DEFAULT_COLUMN_WIDTH,
    className: asText(given.className),
  };
}

// The columns input as {mode, items}: a list (with the given mode), or {mode, items|columns}.
export function columnsInput(columns, mode = 'append') {
  if (Array.isArray(columns)) return { mode: asText(mode) || 'append', items: columns };
  if (isObject(columns)) {
    const items = Array.isArray(columns.items) ? columns.items : Array.isArray(columns.columns) ? columns.columns : [];
    return { mode: asText(columns.mode) || asText(mode) || 'append', items };
  }
  return { mode: asText(mode) || 'append', items: [] };
}

// Unique, trimmed, non-empty ids.
export function uniqueIds(list) {
  if (!Array.isArray(list)) return [];
  return [...new Set(list.map((id) => asText(id)).filter(Boolean))];
}

export function resolveColumns(columns, mode = 'append', visibleIds = [], order = []) {
  const input = columnsInput(columns, mode);
  const given = input.items.map(normalizeColumn);
  const base = input.mode === 'replace' ? given : [...DEFAULT_COLUMNS, ...given];
  const visible = new Set(uniqueIds(visibleIds));
  const byId = new Map(base.map((c) => [c.id, c]));
  const ordered = [];
  for (const id of uniqueIds(order)) {
    if (byId.has(id) && (!visible.size || visible.has(id))) ordered.push(byId.get(id));
  }
  for (const column of base) if (!ordered.includes(column)) ordered.push(column);
  return visible.size ? ordered.filter((c) => visible.has(c.id)) : ordered;
}

// The raw value of a column for a representation (before the text rule).
export function columnValue(column, representation) {
  if (typeof column.value === 'function') return column.value(representation);
  const values = representation?.elementDisplay?.values ?? {};
  const path = String(column.value ?? column.id);
  let found = valueAtPath(representation, path);
  if (found === undefined) found = valueAtPath(values, path);
  if (found !== undefined) return found;
  if (Object.hasOwn(values, column.id) && values[column.id] !== undefined) return values[column.id];
  if (representation && Object.hasOwn(representation, column.id)) return representation[column.id];
  return '';
}

export function cellText(column, representation) {
  return asText(columnValue(column, representation));
}
