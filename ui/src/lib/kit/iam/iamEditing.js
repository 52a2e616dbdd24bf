// The IAM visualizer's editing rules: the built-in kind definitions, attribute types, the
// inspector's display values and typed conversion back, node payloads applied, new child and
// sibling addresses, deletion, and the inspector's dock settings.
import { IAM_NODE_KINDS, iamNodeKind, typePickerEntries } from '../elements/nodeKinds.js';
import { elementDefinitionFor } from '../elements/elementDefinitions.js';
import { childAddressKeys, parseAddress, writeAddress } from '../elements/iamAddress.js';
import { isObject } from '../elements/values.js';

const COMMON_ATTRIBUTES = [
  { name: 'quantity', attribute_type: 'integer', description: 'Quantity or count associated with this node.' },
  { name: 'relationships', attribute_type: 'array', description: 'Relationship identifiers (JSON array).' },
  { name: 'dependencies', attribute_type: 'array', description: 'Dependency identifiers (JSON array).' },
];
const EVENT_ATTRIBUTES = [
  { name: 'Start', attribute_type: 'datetime', description: 'Start date/time (UTC).' },
  { name: 'Finish', attribute_type: 'datetime', description: 'End date/time (UTC).' },
];

// The kinds ROOT to NODE as definitions, used when the element definitions lack that name.
export const BUILT_IN_DEFINITIONS = Object.freeze(
  Object.fromEntries(
    IAM_NODE_KINDS.filter((k) => k.token !== 'UNKNOWN').map((k) => [
      k.token,
      Object.freeze({ element_type: k.token, name: k.name, label_key: 'label', attributes: [...(k.token === 'EVENT' ? EVENT_ATTRIBUTES : []), ...COMMON_ATTRIBUTES] }),
    ]),
  ),
);

const DATE_TIME_NAMES = new Set(['Start', 'End', 'Finish', 'TriggerAt', 'Timestamp', 'CreatedAt', 'UpdatedAt', 'DueAt', 'ScheduledAt', 'CompletedAt', 'StartTime', 'EndTime', 'DueDate', 'DueTime']);

export function attributeType(attribute) {
  const type = String(attribute?.attribute_type ?? '').trim().toLowerCase() || 'string';
  return type === 'numeric' ? 'number' : type;
}

export function isDateTimeAttribute(attribute) {
  const type = attributeType(attribute);
  return type === 'datetime' || type === 'timestamp' || DATE_TIME_NAMES.has(String(attribute?.name ?? ''));
}

// The definition that applies to a type: the element definition, else the built-in kind's.
export function effectiveDefinition(elementDefinitions, type) {
  const given = String(type ?? '').trim();
  if (!given) return BUILT_IN_DEFINITIONS.NODE;
  return elementDefinitionFor(elementDefinitions, given) ?? BUILT_IN_DEFINITIONS[given.toUpperCase()] ?? null;
}

export function definitionAttributes(definition) {
  const labelKey = definition?.label_key ?? 'label';
  return (Array.isArray(definition?.attributes) ? definition.attributes : []).map((a) => (isObject(a) ? a : { name: String(a) })).filter((a) => a.name && a.name !== labelKey);
}

const pad = (n) => String(n).padStart(2, '0');

export function localDateTimeText(seconds) {
  const d = new Date(seconds * 1000);
  return `${String(d.getFullYear()).padStart(4, '0')}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

// A stored value as the inspector shows it.
export function displayValue(attribute, value) {
  const type = attributeType(attribute);
  const given = value === undefined || value === null ? attribute?.default_value : value;
  if (isDateTimeAttribute(attribute)) {
    if (typeof given === 'number' && given > 0) return localDateTimeText(given);
    if (typeof given === 'string' && given.length >= 16) return given.slice(0, 16);
    return '';
  }
  if (type === 'boolean') return given === true || given === 'true';
  if (given === undefined || given === null) return '';
  if (type === 'object' || type === 'array') {
    if (typeof given === 'string') return given;
    try {
      return JSON.stringify(given, null, 2) ?? '';
    } catch {
      return '';
    }
  }
  return String(given);
}

// {value} (undefined: remove the attribute) or {error} for a form value.
export function convertValue(attribute, input) {
  const name = attribute.name;
  const type = attributeType(attribute);
  const raw = input === undefined || input === null ? '' : input;
  const textValue = typeof raw === 'string' ? raw : String(raw);
  if (isDateTimeAttribute(attribute)) {
    if (textValue.trim() === '') return { value: undefined };
    const match = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2}))?$/.exec(textValue.trim());
    const date = match ? new Date(+match[1], +match[2] - 1, +match[3], +match[4], +match[5], +(match[6] ?? 0)) : null;
    if (!date || Number.isNaN(date.getTime()) || date.getMonth() !== +match[2] - 1 || date.getDate() !== +match[3]) return { error: `Invalid date/time for ${name}` };
    return { value: Math.floor(date.getTime() / 1000) };
  }
  switch (type) {
    case 'boolean':
      return { value: raw === true || textValue === 'true' };
    case 'integer': {
      if (textValue.trim() === '') return { value: undefined };
      const n = Number.parseInt(textValue.trim(), 10);
      return Number.isNaN(n) || !/^[+-]?\d/.test(textValue.trim()) ? { error: `Expected an integer for ${name}` } : { value: n };
    }
    case 'number': {
      if (textValue.trim() === '') return { value: undefined };
      const n = Number(textValue.trim());
      return Number.isFinite(n) ? { value: n } : { error: `Expected a number for ${name}` };
    }
    case 'object':
    case 'array': {
      if (textValue.trim() === '') return { value: undefined };
      let parsed;
      try {
        parsed = JSON.parse(textValue);
      } catch (error) {
        return { error: error?.message || 'Invalid JSON' };
      }
      if (type === 'array' && !Array.isArray(parsed)) return { error: `Expected a JSON array for ${name}` };
      if (type === 'object' && !isObject(parsed)) return { error: `Expected a JSON object for ${name}` };
      return { value: parsed };
    }
    case 'binary':
      return { value: textValue === '' ? undefined : textValue };
    default:
      return { value: textValue.trim() === '' ? undefined : textValue };
  }
}

// The editor form of a node.
export function editorForm(node, elementDefinitions) {
  const given = String(node?.elementType ?? node?.type ?? '').trim();
  const known = given && elementDefinitionFor(elementDefinitions, given);
  const selectedType = known ? String(known.element_type || given) : given || 'NODE';
  const definition = effectiveDefinition(elementDefinitions, selectedType);
  const values = {};
  for (const attribute of definitionAttributes(definition)) values[attribute.name] = displayValue(attribute, node?.[attribute.name]);
  return { label: String(node?.label ?? ''), selectedType, typeSearch: '', values, errors: {}, ce: node?.ce && node.ce !== 'nn' ? String(node.ce) : String(node?.ce ?? '') };
}

// A type change keeps the values the new definition shares and fills the others.
export function changeFormType(form, node, elementDefinitions, type) {
  const definition = effectiveDefinition(elementDefinitions, type);
  const values = {};
  for (const attribute of definitionAttributes(definition)) {
    values[attribute.name] = Object.hasOwn(form.values, attribute.name) ? form.values[attribute.name] : displayValue(attribute, node?.[attribute.name]);
  }
  return { ...form, selectedType: type, values, errors: {} };
}

// {node} the node with the form applied, or {errors} by attribute name.
export function applyForm(node, form, elementDefinitions) {
  const previous = effectiveDefinition(elementDefinitions, node?.elementType ?? node?.type);
  const chosen = elementDefinitionFor(elementDefinitions, form.selectedType);
  const definition = effectiveDefinition(elementDefinitions, form.selectedType);
  const payload = { label: String(form.label ?? '').trim(), ce: String(form.ce ?? '').trim() || undefined, elementType: chosen ? String(chosen.element_type) : form.selectedType };
  const remove = new Set(definitionAttributes(previous).map((a) => a.name));
  const previousLabel = previous?.label_key;
  if (previousLabel && previousLabel !== 'label') remove.add(previousLabel);
  const newLabel = definition?.label_key;
  if (newLabel && newLabel !== 'label') {
    payload[newLabel] = payload.label;
    remove.delete(newLabel);
  }
  const errors = {};
  for (const attribute of definitionAttributes(definition)) {
    const converted = convertValue(attribute, form.values[attribute.name]);
    if (converted.error) errors[attribute.name] = converted.error;
    else if (converted.value !== undefined) {
      payload[attribute.name] = converted.value;
      remove.delete(attribute.name);
    }
  }
  if (Object.keys(errors).length) return { errors };
  const next = { ...node };
  for (const name of remove) delete next[name];
  for (const [key, value] of Object.entries(payload)) {
    if (value === undefined) delete next[key];
    else next[key] = value;
  }
  delete next.type;
  for (const key of ['ce', 'elementType', 'quantity']) if (next[key] === '' || next[key] === undefined) delete next[key];
  return { node: next };
}

function lastSegment(key) {
  const parts = parseAddress(key)?.addr.split('.') ?? [];
  const n = Number(parts[parts.length - 1]);
  return Number.isFinite(n) ? n : 0;
}

// The address of a new child of `parentKey` among `keys`.
export function newChildKey(keys, parentKey) {
  const parent = parseAddress(parentKey);
  const siblings = childAddressKeys(keys, parentKey);
  const n = 1 + Math.max(0, ...siblings.map(lastSegment));
  return writeAddress({ ...parent, addr: `${parent.addr}.${n}` });
}

// The address of a new sibling of `key`: the child rule under its parent (top level for one segment).
export function newSiblingKey(keys, key) {
  const node = parseAddress(key);
  const parts = node.addr.split('.');
  if (parts.length === 1) {
    const top = keys.filter((k) => {
      const p = parseAddress(k);
      return p && p.timeline === node.timeline && p.domain === node.domain && !p.addr.includes('.');
    });
    return writeAddress({ ...node, addr: String(1 + Math.max(0, ...top.map(lastSegment))) });
  }
  return newChildKey(keys, writeAddress({ ...node, addr: parts.slice(0, -1).join('.') }));
}

// The node keys a deletion removes: the node and every key under it.
export function keysToDelete(keys, key) {
  const prefix = `${key.slice(0, -1)}.`;
  return keys.filter((k) => k === key || k.startsWith(prefix));
}

export function deleteConfirmText(node, key, hasChildren) {
  return `Delete "${String(node?.label ?? '').trim() || key}"${hasChildren ? ' and all its children?' : '?'}`;
}

// Selectable type entries for the inspector, with icon and colour.
export function selectableTypes(elementDefinitions, search) {
  return typePickerEntries(elementDefinitions, search).map((entry) => {
    if (entry.kind === 'generic') {
      const kind = iamNodeKind(entry.value);
      return { ...entry, glyph: kind.glyph, color: kind.color };
    }
    const definition = elementDefinitionFor(elementDefinitions, entry.value);
    return { ...entry, icon: definition?.icon ?? '', color: 'var(--node-default)' };
  });
}

export const DOCK_STORAGE_KEY = 'view.panel.iam.inspector';
const DOCK_POSITIONS = ['right', 'left', 'bottom', 'top'];
const DOCK_LIMITS = { side: [280, 900], edge: [220, 720] };

export function clampDockSize(position, size) {
  const [lo, hi] = position === 'top' || position === 'bottom' ? DOCK_LIMITS.edge : DOCK_LIMITS.side;
  const n = Number(size);
  return Math.round(Math.min(hi, Math.max(lo, Number.isFinite(n) ? n : 380)));
}

export function normalizeDockSettings(value) {
  const given = isObject(value) ? value : {};
  const position = DOCK_POSITIONS.includes(given.position) ? given.position : 'right';
  return { docked: typeof given.docked === 'boolean' ? given.docked : true, position, size: clampDockSize(position, given.size ?? 380) };
}

export function readDockSettings(storage = globalThis.localStorage) {
  try {
    return normalizeDockSettings(JSON.parse(storage?.getItem(DOCK_STORAGE_KEY) ?? 'null'));
  } catch {
    return normalizeDockSettings(null);
  }
}

export function storeDockSettings(settings, storage = globalThis.localStorage) {
  try {
    storage?.setItem(DOCK_STORAGE_KEY, JSON.stringify(normalizeDockSettings(settings)));
  } catch {
    // Storage may be full or refused; the settings still hold for this page.
  }
}
