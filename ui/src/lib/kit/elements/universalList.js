// The universal element list's rules as plain functions: inputs under stored view settings, the
// effective structure and perspectives, folding, layout, the rendered window, the grid template,
// row components, drop placement and the columns chosen in the settings popover.
import { asText, isObject, isPositiveNumber } from './values.js';
import { addressAncestry, addressParent, normalizeAddress, parseAddress } from './iamAddress.js';
import { hasViewSetting, readViewSetting } from './viewSettings.js';
import { isTimelineStructure, structureLabel as recordLabel } from './structures.js';
import { densityRowHeight } from './rowPresentation.js';
import { clampTuning, PHYSICS_TUNING } from '../motion/physicsMotion.js';

// Inputs that a stored view setting of the same name overrides.
export const VIEW_SETTING_OVERRIDES = Object.freeze([
  'instanceNumber', 'instanceKey', 'columns', 'columnsMode', 'visibleColumnIds', 'columnOrder', 'density', 'mode', 'showHeader', 'showHierarchy',
  'showContextPane', 'showOwnerAvatar', 'showRowControls', 'showPerspectiveSelector', 'showStructureSelector', 'defaultPerspective', 'overscan', 'motion',
  'physicsMode', 'physicsRestitution', 'physicsFloorRestitution', 'physicsTopAirRows', 'physicsCollisionGap',
]);

const TRUE_TEXTS = ['true', 'on', '1', 'yes'];
const FALSE_TEXTS = ['false', 'off', '0', 'no'];

// Booleans stay, numbers count when not zero, the usual words count; anything else is `fallback`.
export function readPhysicsMode(value, fallback = false) {
  if (typeof value === 'boolean') return value;
  if (typeof value === 'number') return Number.isFinite(value) ? value !== 0 : fallback;
  if (typeof value === 'string') {
    const text = value.trim().toLowerCase();
    if (TRUE_TEXTS.includes(text)) return true;
    if (FALSE_TEXTS.includes(text)) return false;
  }
  return Boolean(fallback);
}

// The list's inputs with the stored view settings laid over them.
export function effectiveListInputs(inputs, viewSettings) {
  const out = { ...inputs };
  for (const key of VIEW_SETTING_OVERRIDES) {
    if (hasViewSetting(viewSettings, key)) out[key] = readViewSetting(viewSettings, key);
  }
  out.physicsMode = readPhysicsMode(out.physicsMode, inputs.physicsMode);
  for (const key of Object.keys(PHYSICS_TUNING)) out[key] = clampTuning(key, out[key]);
  out.perspective = asText(inputs.perspective) || asText(readViewSetting(viewSettings, 'perspective', ''));
  out.structureLabel = asText(inputs.structureLabel) || asText(readViewSetting(viewSettings, 'structureLabel', ''));
  out.selectedStructureId = asText(inputs.selectedStructureId) || asText(readViewSetting(viewSettings, 'structureId', ''));
  out.overscan = Math.max(0, Number.isFinite(Number(out.overscan)) ? Number(out.overscan) : 6);
  return out;
}

export function listRowHeight({ rowHeight = null, mode = 'standard', dynamicInputRowHeight = 132, density = 'comfortable' } = {}) {
  if (isPositiveNumber(rowHeight)) return rowHeight;
  if (mode === 'dynamic-input') return Math.max(62, typeof dynamicInputRowHeight === 'number' && Number.isFinite(dynamicInputRowHeight) ? dynamicInputRowHeight : 62);
  return densityRowHeight(density);
}

// The structure the list shows as IAM nodes, or null (see the graph and timeline perspectives).
export function effectiveStructure({ source, summary, availableStructures = [], selectedStructureId = '', structureLabel = '' }) {
  const sourceStructure = source?.kind === 'iam' && isObject(source.structure) ? source.structure : null;
  const selectedId = asText(selectedStructureId) || asText(summary?.structureId);
  const record = (Array.isArray(availableStructures) ? availableStructures : []).find((s) => isObject(s) && asText(s.structure_id) === selectedId && selectedId) ?? null;
  const label = asText(structureLabel) || (record ? recordLabel(record) : '') || asText(summary?.label);
  const sourceId = asText(summary?.structureId) || asText(sourceStructure?.structureId);
  const recordId = asText(record?.structure_id);
  let chosen = null;
  let chosenId = '';
  if (record && (!sourceId || !recordId || sourceId === recordId)) {
    chosen = record;
    chosenId = recordId;
  } else if (sourceStructure) {
    chosen = sourceStructure;
    chosenId = asText(sourceStructure.structureId);
  } else if (record) {
    chosen = record;
    chosenId = recordId;
  }
  if (!chosen || !isObject(chosen.nodes) || !Object.keys(chosen.nodes).length) return { structure: null, label, selectedId };
  const structureId = asText(summary?.structureId) || chosenId || selectedId || 'iam-structure';
  const shownLabel = label || asText(summary?.label) || asText(chosen.label) || asText(chosen.element_topic) || structureId;
  return {
    selectedId,
    label,
    structure: {
      ...chosen,
      structure_id: structureId,
      label: shownLabel,
      element_topic: asText(chosen.element_topic) || shownLabel,
      nodes: chosen.nodes,
      is_renamable: false,
      is_deletable: false,
      is_undeletable: true,
    },
  };
}

// The IAM source the list builds from an effective structure.
export function syntheticIamSource(structure, source) {
  return {
    kind: 'iam',
    perspective: 'list',
    structureId: structure.structure_id,
    label: structure.label,
    startAddress: asText(source?.startAddress) || '[1]',
    structure: { nodes: structure.nodes },
    elementLookup: isObject(source?.elementLookup) ? source.elementLookup : {},
    ownerLookup: isObject(source?.ownerLookup) ? source.ownerLookup : {},
  };
}

export function offeredPerspectives(structure) {
  if (!structure) return ['list'];
  return isTimelineStructure(structure) ? ['list', 'graph', 'timeline'] : ['list', 'graph'];
}

export function normalizePerspective(name) {
  const text = asText(name).toLowerCase();
  if (text === 'graph' || text === 'iam_graph_visualizer') return 'graph';
  if (text === 'timeline') return 'timeline';
  return 'list';
}

// The perspective to show: the request, else the default, else the source's, else the list; a
// perspective that is not offered falls back to the default when offered, else the list.
export function choosePerspective({ requested = '', defaultPerspective = '', sourcePerspective = '', offered = ['list'] }) {
  const wanted = normalizePerspective(asText(requested) || asText(defaultPerspective) || asText(sourcePerspective) || 'list');
  if (offered.includes(wanted)) return wanted;
  const fallback = normalizePerspective(defaultPerspective);
  return asText(defaultPerspective) && offered.includes(fallback) ? fallback : 'list';
}

// The visible rows after folding: each a representation with its hierarchy key, whether it has
// children and whether it is folded. Returns the rows and the deepest depth among them.
export function foldRepresentations(representations, collapsed = new Set()) {
  const keys = representations.map((rep) => {
    const address = normalizeAddress(rep.iamAddress);
    return address && parseAddress(address) ? address : '';
  });
  const parents = new Set();
  const ancestries = keys.map((key) => {
    if (!key) return null;
    const ancestry = addressAncestry(key);
    if (ancestry.length >= 2) parents.add(ancestry[ancestry.length - 2]);
    return ancestry;
  });
  const rows = [];
  let deepest = 0;
  for (let i = 0; i < representations.length; i++) {
    const ancestry = ancestries[i];
    if (collapsed.size && ancestry && ancestry.slice(0, -1).some((a) => collapsed.has(a))) continue;
    const key = keys[i];
    const depth = Number(representations[i].iamDepth) || 0;
    if (depth > deepest) deepest = depth;
    rows.push({ representation: representations[i], hierarchyKey: key, hasChildren: Boolean(key) && parents.has(key), isCollapsed: Boolean(key) && collapsed.has(key), depth });
  }
  return { rows, deepest };
}

// Tops and heights of the visible rows, stacked from 0; the total height.
export function layoutRows(rows, { minHeight = 0, heightOf = (row) => row.height } = {}) {
  const tops = new Float64Array(rows.length);
  const heights = new Float64Array(rows.length);
  let y = 0;
  for (let i = 0; i < rows.length; i++) {
    const height = Math.max(minHeight, heightOf(rows[i]));
    tops[i] = y;
    heights[i] = height;
    y += height;
  }
  return { tops, heights, total: y };
}

// First index i with tops[i] + heights[i] > offset (the first row whose bottom passes it).
function firstEndingAfter(layout, offset) {
  let low = 0;
  let high = layout.tops.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (layout.tops[mid] + layout.heights[mid] > offset) high = mid;
    else low = mid + 1;
  }
  return low;
}

// First index whose top is not above the bottom edge.
function firstStartingAtOrAfter(layout, edge) {
  let low = 0;
  let high = layout.tops.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (layout.tops[mid] >= edge) high = mid;
    else low = mid + 1;
  }
  return low;
}

// The rendered rows [first, end) for a scroll offset and viewport height, overscan on each side.
export function renderedWindow(layout, scrollTop, viewportHeight, overscan) {
  const count = layout.tops.length;
  if (!count) return { first: 0, end: 0 };
  const first = Math.max(0, Math.min(count - 1, firstEndingAfter(layout, scrollTop)) - overscan);
  const end = Math.min(count, firstStartingAtOrAfter(layout, scrollTop + viewportHeight) + overscan);
  return { first, end: Math.max(end, first) };
}

export function hierarchyWidth(deepest) {
  return `${Math.max(3, 2.45 + 1.25 * Math.max(0, deepest)).toFixed(2)}rem`;
}

export function gridTemplate(columns, { showHierarchy, showOwnerAvatar, showRowControls, compact = false }) {
  const tracks = ['var(--uel-grip-width)'];
  if (showHierarchy) tracks.push(compact ? 'var(--uel-hierarchy-width)' : 'minmax(0, var(--uel-hierarchy-width))');
  if (showOwnerAvatar) tracks.push('var(--uel-owner-width)');
  tracks.push('var(--uel-icon-width)');
  if (showRowControls) tracks.push('var(--uel-controls-width)');
  for (const column of columns) {
    const width = column.width || 'minmax(8rem, 1fr)';
    tracks.push(compact ? width.replace(/^minmax\([^,]+,\s*(.+)\)$/, 'minmax(0, $1)') : width);
  }
  return tracks.join(' ');
}

// The page's row component for a representation, or null for the built-in row.
export function resolveRowComponent(representation, rowComponents, resolver) {
  if (typeof resolver === 'function') return resolver(representation) || null;
  if (!isObject(rowComponents)) return null;
  const type = representation.elementType || representation.elementProjection?.projectionType || '';
  const keys = [type, type.toLowerCase(), type.toUpperCase(), representation.representationKind, 'default', '*'];
  for (const key of keys) if (key && Object.hasOwn(rowComponents, key) && rowComponents[key]) return rowComponents[key];
  return null;
}

export function ownerInitials(label) {
  return String(label ?? '')
    .trim()
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((word) => [...word][0].toUpperCase())
    .join('');
}

// The columns of the settings popover: order and visible set seeded from stored settings (known
// ids only, no duplicates, all columns when empty).
export function seedColumnChoice(baseIds, storedOrder, storedVisible) {
  const known = (list) => [...new Set((Array.isArray(list) ? list : []).map(asText).filter((id) => baseIds.includes(id)))];
  const order = known(storedOrder);
  for (const id of baseIds) if (!order.includes(id)) order.push(id);
  const visible = known(storedVisible);
  return { order: known(storedOrder).length ? order : [...baseIds], visible: visible.length ? visible : [...baseIds] };
}

export function moveColumn(order, id, direction) {
  const at = order.indexOf(id);
  const to = at + direction;
  if (at < 0 || to < 0 || to >= order.length) return order;
  const next = [...order];
  [next[at], next[to]] = [next[to], next[at]];
  return next;
}

export function toggleColumn(visible, id) {
  if (visible.includes(id)) return visible.length > 1 ? visible.filter((v) => v !== id) : visible;
  return [...visible, id];
}

// Visible signature for the settle animation: count, first id, last id.
export function settleSignature(rows) {
  if (!rows.length) return '0';
  return `${rows.length}|${rows[0].representation.representationId}|${rows[rows.length - 1].representation.representationId}`;
}

// Rows of `reps` (indices) that form the subtree under reps[index], by address, else by depth.
export function subtreeIndices(reps, index) {
  const root = reps[index];
  const key = normalizeAddress(root.iamAddress);
  const out = [];
  if (key && parseAddress(key)) {
    for (let i = 0; i < reps.length; i++) {
      if (i === index) continue;
      const ancestry = addressAncestry(normalizeAddress(reps[i].iamAddress));
      if (ancestry.slice(0, -1).includes(key)) out.push(i);
    }
    return out;
  }
  const depth = Number(root.iamDepth) || 0;
  for (let i = index + 1; i < reps.length && (Number(reps[i].iamDepth) || 0) > depth; i++) out.push(i);
  return out;
}

function parentRepresentation(reps, index) {
  const target = reps[index];
  const parentKey = addressParent(normalizeAddress(target.iamAddress));
  if (parentKey) return reps.find((r) => normalizeAddress(r.iamAddress) === parentKey) ?? null;
  const depth = Number(target.iamDepth) || 0;
  for (let i = index - 1; i >= 0; i--) if ((Number(reps[i].iamDepth) || 0) === depth - 1) return reps[i];
  return null;
}

// Where a drag would drop: over representation `targetIndex` at relative height `relative`
// (0 top, 1 bottom). Null when no placement is allowed. `reps` is the whole list.
export function dropPlacement({ reps, draggedIndex, targetIndex, relative, mode, canDrop = null, onVetoError = () => {} }) {
  if (reps.length < 2 || targetIndex === draggedIndex || targetIndex < 0 || targetIndex >= reps.length) return null;
  if (subtreeIndices(reps, draggedIndex).includes(targetIndex)) return null;
  const hierarchical = mode === 'hierarchical';
  const target = reps[targetIndex];
  const make = (placement) => {
    const depth = !hierarchical ? 0 : placement === 'inside' ? (Number(target.iamDepth) || 0) + 1 : Number(target.iamDepth) || 0;
    return {
      dragAndDropMode: mode,
      placement,
      draggedElementRepresentation: reps[draggedIndex],
      targetElementRepresentation: target,
      parentElementRepresentation: placement === 'inside' ? target : parentRepresentation(reps, targetIndex),
      depth,
      targetIndex,
    };
  };
  const allowed = (candidate) => {
    if (typeof canDrop !== 'function') return true;
    try {
      return canDrop(candidate) !== false;
    } catch (error) {
      onVetoError(error);
      return false;
    }
  };
  const edge = relative < 0.5 ? 'before' : 'after';
  if (hierarchical && relative >= 0.25 && relative <= 0.75) {
    const inside = make('inside');
    if (allowed(inside)) return inside;
  }
  const beside = make(edge);
  return allowed(beside) ? beside : null;
}

// The list order after dropping: the dragged row (with its subtree in hierarchical mode) taken out
// and put before the target, or after the target and its whole subtree. Null when nothing moves
// in flat mode.
export function applyDrop(reps, draggedIndex, placement) {
  const hierarchical = placement.dragAndDropMode === 'hierarchical';
  const movedIndices = [draggedIndex, ...(hierarchical ? subtreeIndices(reps, draggedIndex) : [])].sort((a, b) => a - b);
  const moved = movedIndices.map((i) => reps[i]);
  const movedSet = new Set(moved);
  const remaining = reps.filter((r) => !movedSet.has(r));
  const target = placement.targetElementRepresentation;
  let at = remaining.indexOf(target);
  if (placement.placement !== 'before') {
    const subtree = new Set(subtreeIndices(reps, placement.targetIndex).map((i) => reps[i]));
    at += 1;
    while (at < remaining.length && subtree.has(remaining[at])) at += 1;
  }
  const order = [...remaining.slice(0, at), ...moved, ...remaining.slice(at)];
  const orderedRepresentationIds = order.map((r) => r.representationId);
  const toIndex = order.indexOf(reps[draggedIndex]);
  if (!hierarchical && orderedRepresentationIds.every((id, i) => id === reps[i].representationId)) return null;
  return {
    ...placement,
    draggedElementRepresentations: moved,
    fromIndex: draggedIndex,
    targetIndex: placement.targetIndex,
    toIndex,
    orderedRepresentationIds,
  };
}

// The row under a list-coordinate y (first above the top, last below the bottom).
export function rowAtY(layout, y) {
  const count = layout.tops.length;
  if (!count) return -1;
  if (y < 0) return 0;
  return Math.min(count - 1, firstEndingAfter(layout, y));
}

// How far the viewport scrolls per pointer move near its edges while dragging.
export function edgeScrollStep({ pointerY, viewportTop, viewportHeight, rowHeight }) {
  const zone = Math.min(viewportHeight / 4, rowHeight / 2);
  const step = Math.max(1, rowHeight / 3);
  if (pointerY < viewportTop + zone) return -step;
  if (pointerY > viewportTop + viewportHeight - zone) return step;
  return 0;
}
