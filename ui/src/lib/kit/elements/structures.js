// IAM structure records as the kit's services answer them, and the reply of a list view.
import { asText, isObject } from './values.js';
import { normalizeAddress } from './iamAddress.js';

const WRAPPER_MARKS = ['RootAddress', 'AddressingMode', 'NodeCount'];

// Node keys normalised as addresses (empty ones dropped), the wrapper object unwrapped, and
// node_count = the number of bracketed keys.
export function normalizeStructure(structure) {
  if (!isObject(structure)) return structure;
  let nodes = isObject(structure.nodes) ? structure.nodes : {};
  if (Object.hasOwn(nodes, 'IAMNodes') && WRAPPER_MARKS.some((k) => Object.hasOwn(nodes, k))) {
    nodes = isObject(nodes.IAMNodes) ? nodes.IAMNodes : {};
  }
  const normalized = {};
  for (const [key, value] of Object.entries(nodes)) {
    const address = normalizeAddress(key);
    if (address) normalized[address] = value;
  }
  const nodeCount = Object.keys(normalized).filter((k) => k.startsWith('[') && k.endsWith(']')).length;
  return { ...structure, nodes: normalized, node_count: nodeCount };
}

export function isTimelineStructure(structure) {
  const nodes = isObject(structure?.nodes) ? structure.nodes : {};
  return nodes._meta?.IsTimeline === true || nodes['[1]']?.IsTimeline === true;
}

export function structureLabel(structure) {
  return asText(structure?.element_topic) || asText(structure?.label) || asText(structure?.structure_id);
}

// The reply of "get_universal_element_list_view" in its camelCase form.
export function normalizeListViewReply(raw) {
  if (!isObject(raw)) throw new TypeError('list view reply must be an object');
  const structure = isObject(raw.structure) ? raw.structure : {};
  const owners = isObject(raw.ownerLookup) ? raw.ownerLookup : {};
  const ownerLookup = {};
  for (const [id, owner] of Object.entries(owners)) {
    if (!isObject(owner)) continue;
    const elementOwnerId = asText(owner.owner_id) || id;
    ownerLookup[id] = {
      elementOwnerId,
      displayLabel: asText(owner.label) || elementOwnerId,
      avatarUrl: asText(owner.avatar_url),
      avatarDataUrl: asText(owner.avatar_data_url),
    };
  }
  const nodeCount = Number(raw.node_count);
  return {
    kind: 'iam',
    perspective: asText(raw.perspective) || 'list',
    structureId: asText(raw.structure_id),
    structureLabel: asText(raw.structure_label),
    label: asText(raw.label),
    startAddress: asText(raw.start_address),
    nodeCount: typeof raw.node_count === 'number' && Number.isFinite(nodeCount) ? nodeCount : 0,
    structure: {
      structureId: asText(structure.structure_id),
      label: asText(structure.label),
      startAddress: asText(structure.start_address),
      nodes: isObject(structure.nodes) ? structure.nodes : {},
    },
    elementLookup: isObject(raw.elementLookup) ? raw.elementLookup : {},
    ownerLookup,
  };
}
