// Element type definitions by type name: `element_type`, `name`, `icon` (SVG markup), `label_key`,
// `attributes` ([{name}]), `time_attachable`; looked up by key, else by type ignoring case.
import { isObject } from './values.js';

export function elementDefinitionFor(elementDefinitions, elementType) {
  if (!isObject(elementDefinitions) || !elementType) return null;
  if (Object.hasOwn(elementDefinitions, elementType) && isObject(elementDefinitions[elementType])) return elementDefinitions[elementType];
  const wanted = String(elementType).toLowerCase();
  return Object.values(elementDefinitions).find((d) => isObject(d) && String(d.element_type ?? '').toLowerCase() === wanted) ?? null;
}

export function definitionAttributeNames(definition) {
  const attributes = Array.isArray(definition?.attributes) ? definition.attributes : [];
  return attributes.map((a) => String((isObject(a) ? a.name : a) ?? '')).filter(Boolean);
}

const collator = new Intl.Collator(undefined, { sensitivity: 'base' });
const sortName = (d) => String(d.name || d.element_type || '');

// Definitions as a list, by name (else type) ignoring case.
export function sortedDefinitions(elementDefinitions) {
  if (!isObject(elementDefinitions)) return [];
  return Object.values(elementDefinitions)
    .filter(isObject)
    .sort((a, b) => collator.compare(sortName(a), sortName(b)));
}
