// The three kinds of list source ("elements", "element-projections", "iam"), their strict checks
// and the element representation every source record becomes. A record that breaks a rule is
// refused with a TypeError whose text names the failing field by its path ("source.elements[2]
// .element_id must be a non-empty string"); nothing is repaired silently.
import { asText, isObject, jsonObject, valueAtPath } from './values.js';
import { elementDefinitionFor } from './elementDefinitions.js';
import { addressDepth, compareAddresses, isAtOrUnder, normalizeAddress, parseAddress } from './iamAddress.js';

export const SOURCE_KINDS = Object.freeze(['elements', 'element-projections', 'iam']);

const SOURCE_SNAKE_KEYS = ['structure_id', 'structure_label', 'start_address', 'element_lookup', 'owner_lookup'];
const STRUCTURE_SNAKE_KEYS = ['structure_id', 'start_address'];
const NODE_REFUSED_KEYS = ['elementID', 'elementId', 'ElementID', 'element_id', 'elementType', 'ElementType', 'element_type', 'ownerId', 'elementOwnerId', 'element_owner_id'];

// Paths: "source", ".field" per object field, "[i]" per list item, '["key"]' per lookup key.
const field = (path, name) => `${path}.${name}`;
const item = (path, index) => `${path}[${index}]`;
const keyed = (path, key) => `${path}[${JSON.stringify(key)}]`;

function fail(path, problem) {
  throw new TypeError(`${path} ${problem}`);
}

function requireObject(value, path) {
  if (!isObject(value)) fail(path, 'must be an object');
  return value;
}

function optionalObject(value, path) {
  if (value === undefined || value === null) return {};
  return requireObject(value, path);
}

function requireText(value, path) {
  if (typeof value !== 'string' || value.trim() === '') fail(path, 'must be a non-empty string');
  return value.trim();
}

function optionalNumber(value, path, fallback) {
  if (value === undefined || value === null) return fallback;
  if (typeof value !== 'number' || !Number.isFinite(value)) fail(path, 'must be a number');
  return value;
}

function refuseKeys(record, keys, path) {
  for (const key of keys) if (Object.hasOwn(record, key)) fail(field(path, key), 'is not supported');
}

function checkSourceHead(source) {
  requireObject(source, 'source');
  requireText(source.kind, 'source.kind');
}

// perspective, label, structureId and startAddress of any source.
export function sourceSummary(source) {
  checkSourceHead(source);
  refuseKeys(source, SOURCE_SNAKE_KEYS, 'source');
  return {
    perspective: asText(source.perspective) || 'list',
    label: asText(source.label) || asText(source.structureLabel),
    structureId: asText(source.structureId),
    startAddress: asText(source.startAddress),
  };
}

// The attribute object of a stored element: its decoded blob (else the blob), the inner `it`
// object when there is one.
export function elementAttributes(element) {
  if (!isObject(element)) return {};
  const raw = element.element_data_blob_decoded ?? element.element_data_blob;
  const data = jsonObject(raw, null);
  if (!data) return {};
  const inner = isObject(data.it) ? data.it : isObject(data.It) ? data.It : null;
  return inner ?? data;
}

export function elementMetaData(element) {
  return isObject(element) ? jsonObject(element.element_meta_data, {}) : {};
}

const LABEL_KEYS = ['label', 'name', 'title', 'Name', 'Label', 'Title'];

function firstLabel(record) {
  for (const key of LABEL_KEYS) {
    const text = asText(record[key]);
    if (text) return text;
  }
  return '';
}

export function shortElementId(id) {
  const text = String(id ?? '');
  return text.length > 24 ? `${text.slice(0, 12)}...${text.slice(-6)}` : text;
}

// An element's label: its definition's label key, else a label-like attribute, else one in the
// metadata, else the topic, else the (shortened) id.
export function elementLabel(element, elementDefinitions, attributes = elementAttributes(element), metaData = null, labelKeyOf = null) {
  const labelKey = labelKeyOf ? labelKeyOf(element.element_type) : asText(elementDefinitionFor(elementDefinitions, element.element_type)?.label_key);
  const byKey = labelKey ? asText(valueAtPath(attributes, labelKey)) : '';
  return byKey || firstLabel(attributes) || firstLabel(metaData ?? elementMetaData(element)) || asText(element.element_topic) || shortElementId(element.element_id);
}

// The label key of each element type, looked up once per type.
function labelKeys(elementDefinitions) {
  const cache = new Map();
  return (type) => {
    if (!cache.has(type)) cache.set(type, asText(elementDefinitionFor(elementDefinitions, type)?.label_key));
    return cache.get(type);
  };
}

function checkStoredElement(element, path, problem = null) {
  requireObject(element, path);
  if (problem) {
    if (typeof element.element_id !== 'string' || !element.element_id.trim() || typeof element.element_type !== 'string' || !element.element_type.trim()) {
      fail(path, problem);
    }
    return element;
  }
  requireText(element.element_id, field(path, 'element_id'));
  requireText(element.element_type, field(path, 'element_type'));
  return element;
}

function ownerRecord(ownerId, ownerLookup, memo = null) {
  if (!ownerId) return null;
  if (memo?.has(ownerId)) return memo.get(ownerId);
  const record = readOwner(ownerId, ownerLookup);
  memo?.set(ownerId, record);
  return record;
}

function readOwner(ownerId, ownerLookup) {
  if (!Object.hasOwn(ownerLookup, ownerId)) {
    return { elementOwnerId: ownerId, displayLabel: ownerId, avatarUrl: '', avatarDataUrl: '', ownerElement: null, ownerRecord: null };
  }
  const path = keyed('source.ownerLookup', ownerId);
  const entry = requireObject(ownerLookup[ownerId], path);
  const declared = requireText(entry.elementOwnerId, field(path, 'elementOwnerId'));
  if (declared !== ownerId) throw new TypeError(`source.ownerLookup key ${ownerId} does not match elementOwnerId ${declared}`);
  return {
    elementOwnerId: ownerId,
    displayLabel: asText(entry.displayLabel) || ownerId,
    avatarUrl: asText(entry.avatarUrl),
    avatarDataUrl: asText(entry.avatarDataUrl),
    ownerElement: isObject(entry.ownerElement) ? entry.ownerElement : null,
    ownerRecord: entry,
  };
}

function representation({ representationId, representationKind, element = null, elementId, elementType, elementTopic, elementOwnerId, ownerLookup, owners = null, iamNode = null, iamAddress, iamDepth, iamCe, elementProjection = null, label, values = null, rowHeight, presentation, attributes = null, metaData = null }) {
  const owner = ownerRecord(elementOwnerId, ownerLookup, owners);
  const display = {
    label,
    values: {
      ...(values ?? {}),
      elementType,
      elementDisplayLabel: label,
      elementTopic,
      iamCe,
      elementOwner: owner ? owner.displayLabel || owner.elementOwnerId : '',
    },
  };
  if (representationKind === 'element-projection') {
    display.rowHeight = rowHeight;
    display.presentation = presentation;
  }
  return {
    representationId,
    representationKind,
    element,
    elementId,
    elementType,
    elementAddress: element ? asText(element.element_address) : '',
    elementTopic,
    elementOwnerId: elementOwnerId || '',
    elementOwner: owner,
    elementData: attributes ?? (element ? elementAttributes(element) : {}),
    elementMetaData: metaData ?? (element ? elementMetaData(element) : {}),
    iamNode,
    iamAddress,
    iamDepth,
    iamCe,
    elementProjection,
    elementDisplay: display,
  };
}

function fromElements(source, elementDefinitions) {
  const ownerLookup = optionalObject(source.ownerLookup, 'source.ownerLookup');
  if (!Array.isArray(source.elements)) fail('source.elements', 'must be an array');
  const owners = new Map();
  const labelKeyOf = labelKeys(elementDefinitions);
  return source.elements.map((element, index) => {
    checkStoredElement(element, item('source.elements', index));
    const address = asText(element.element_address);
    const attributes = elementAttributes(element);
    const metaData = elementMetaData(element);
    return representation({
      representationId: element.element_id.trim(),
      representationKind: 'element',
      element,
      elementId: element.element_id.trim(),
      elementType: element.element_type.trim(),
      elementTopic: asText(element.element_topic),
      elementOwnerId: asText(element.element_owner_id),
      ownerLookup,
      owners,
      iamAddress: address,
      iamDepth: address ? addressDepth(address) : 0,
      iamCe: '',
      label: elementLabel(element, elementDefinitions, attributes, metaData, labelKeyOf),
      attributes,
      metaData,
    });
  });
}

function fromProjection(projection, path, ownerLookup, owners) {
  requireObject(projection, path);
  const representationId = requireText(projection.representationId, field(path, 'representationId'));
  const projectionType = requireText(projection.projectionType, field(path, 'projectionType'));
  const displayPath = field(path, 'display');
  const display = requireObject(projection.display, displayPath);
  const label = requireText(display.label, field(displayPath, 'label'));
  const values = optionalObject(display.values, field(displayPath, 'values'));
  const rowHeight = optionalNumber(display.rowHeight, field(displayPath, 'rowHeight'), undefined);
  const presentation = display.presentation === undefined ? undefined : optionalObject(display.presentation, field(displayPath, 'presentation'));
  let reference = null;
  if (projection.elementReference !== undefined && projection.elementReference !== null) {
    const referencePath = field(path, 'elementReference');
    requireObject(projection.elementReference, referencePath);
    reference = {
      elementId: requireText(projection.elementReference.elementId, field(referencePath, 'elementId')),
      elementType: requireText(projection.elementReference.elementType, field(referencePath, 'elementType')),
    };
  }
  let element = null;
  if (projection.element !== undefined && projection.element !== null) {
    const elementPath = field(path, 'element');
    element = checkStoredElement(projection.element, elementPath, 'requires element_id and element_type');
    if (reference && (reference.elementId !== element.element_id.trim() || reference.elementType !== element.element_type.trim())) {
      throw new TypeError(`${path} Element reference does not match its embedded Element`);
    }
  }
  if (projection.projectionData !== undefined && projection.projectionData !== null) requireObject(projection.projectionData, field(path, 'projectionData'));
  const iamDepth = optionalNumber(projection.iamDepth, field(path, 'iamDepth'), 0);
  const elementId = reference?.elementId ?? (element ? element.element_id.trim() : '');
  const elementType = reference?.elementType ?? (element ? element.element_type.trim() : '');
  const known = elementId && elementType ? { elementId, elementType } : null;
  return representation({
    representationId,
    representationKind: 'element-projection',
    element,
    elementId,
    elementType,
    elementTopic: asText(projection.elementTopic) || (element ? asText(element.element_topic) : ''),
    elementOwnerId: asText(projection.elementOwnerId) || (element ? asText(element.element_owner_id) : ''),
    ownerLookup,
    owners,
    iamAddress: asText(projection.iamAddress),
    iamDepth,
    iamCe: asText(projection.iamCe),
    elementProjection: { ...projection, projectionType, elementReference: known },
    label,
    values,
    rowHeight,
    presentation,
  });
}

function fromProjections(source) {
  const ownerLookup = optionalObject(source.ownerLookup, 'source.ownerLookup');
  if (!Array.isArray(source.elementProjections)) fail('source.elementProjections', 'must be an array');
  const owners = new Map();
  return source.elementProjections.map((projection, index) => fromProjection(projection, item('source.elementProjections', index), ownerLookup, owners));
}

function checkNode(node, path) {
  requireObject(node, path);
  refuseKeys(node, NODE_REFUSED_KEYS, path);
  const checked = {
    id: requireText(node.id, field(path, 'id')),
    type: requireText(node.type, field(path, 'type')),
    label: requireText(node.label, field(path, 'label')),
  };
  for (const key of ['ce', 'quantity']) if (node[key] === undefined) fail(field(path, key), 'is required');
  if (node.elementProjection !== undefined && node.elementProjection !== null) requireObject(node.elementProjection, field(path, 'elementProjection'));
  return checked;
}

function fromIam(source) {
  refuseKeys(source, SOURCE_SNAKE_KEYS, 'source');
  const structure = requireObject(source.structure, 'source.structure');
  refuseKeys(structure, STRUCTURE_SNAKE_KEYS, 'source.structure');
  const nodes = requireObject(structure.nodes, 'source.structure.nodes');
  const elementLookup = optionalObject(source.elementLookup, 'source.elementLookup');
  const ownerLookup = optionalObject(source.ownerLookup, 'source.ownerLookup');
  const start = normalizeAddress(source.startAddress ?? '');
  const startDepth = start ? addressDepth(start) : 0;
  const keys = Object.keys(nodes)
    .filter((key) => !key.startsWith('_'))
    .filter((key) => isAtOrUnder(normalizeAddress(key), start))
    .sort(compareAddresses);
  return keys.map((key, index) => {
    const path = keyed('source.structure.nodes', key);
    const node = nodes[key];
    const { id, type, label } = checkNode(node, path);
    const address = normalizeAddress(key);
    const representationId = address || key.trim();
    if (!representationId) fail(`source.structure.nodes address at index ${index}`, 'must be a non-empty string');
    let element = null;
    if (Object.hasOwn(elementLookup, id)) {
      element = checkStoredElement(elementLookup[id], keyed('source.elementLookup', id));
      if (element.element_type.trim() !== type) {
        throw new TypeError(`IAM node ${representationId} type ${type} does not match linked Element type ${element.element_type.trim()}`);
      }
      if (element.element_id.trim() !== id) {
        throw new TypeError(`IAM node ${representationId} id ${id} does not match linked Element ID ${element.element_id.trim()}`);
      }
    }
    return representation({
      representationId,
      representationKind: 'iam-node',
      element,
      elementId: element ? element.element_id.trim() : id,
      elementType: type,
      elementTopic: element ? asText(element.element_topic) : '',
      elementOwnerId: element ? asText(element.element_owner_id) : '',
      ownerLookup,
      iamNode: node,
      iamAddress: parseAddress(key) ? address : '',
      iamDepth: Math.max(0, addressDepth(address) - startDepth),
      iamCe: asText(node.ce),
      elementProjection: isObject(node.elementProjection) ? node.elementProjection : null,
      label,
    });
  });
}

// Every record of a source as an element representation, in source order (IAM nodes by address).
export function buildRepresentations(source, { elementDefinitions = {} } = {}) {
  checkSourceHead(source);
  const kind = source.kind.trim();
  if (kind === 'iam') return fromIam(source);
  if (kind === 'element-projections') return fromProjections(source);
  if (kind === 'elements') return fromElements(source, elementDefinitions);
  throw new TypeError(`source.kind must be one of: ${SOURCE_KINDS.join(', ')}`);
}
