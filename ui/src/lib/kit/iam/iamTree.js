// The IAM visualizer's tree: nodes of a structure built into one tree, laid out in eight
// orientations, with link paths, labels, search, the structure's kind and the fit-to-view camera.
// Pure functions over d3's hierarchy and tree layouts; the drawing is IAMVisualizer.svelte.
import { hierarchy, tree } from 'd3';
import { addressParent, compareAddresses, parseAddress, writeAddress } from '../elements/iamAddress.js';
import { iamNodeKind } from '../elements/nodeKinds.js';
import { elementDefinitionFor } from '../elements/elementDefinitions.js';
import { isObject, jsonObject } from '../elements/values.js';

export const NODE_WIDTH = 220;
export const NODE_HEIGHT = 64;
export const SCALE_MIN = 0.05;
export const SCALE_MAX = 1.85;
export const LARGE_TREE = 400;
export const HOVER_LIMIT = 500;
export const SYNTHETIC_ROOT = '__ROOT__';
export const ORIENTATIONS = Object.freeze(['LR', 'TB', 'RL', 'BT', 'HS', 'IL', 'CO', 'VS']);
export const DEFAULT_ORIENTATION = 'IL';

const text = (value) => (value === undefined || value === null ? '' : String(value).trim());

// The tree of a structure's nodes, or null when it has none. `onUnknownType(type)` hears of an
// element type that is neither a kind nor defined with an icon.
export function buildTree(nodes, { elementDefinitions = {}, rootLabel = 'System', onUnknownType = () => {} } = {}) {
  const merged = new Map();
  for (const [rawKey, value] of Object.entries(isObject(nodes) ? nodes : {})) {
    if (!isObject(value)) continue;
    const parsed = parseAddress(rawKey);
    if (!parsed || !parsed.addr) continue;
    const key = writeAddress(parsed);
    const entry = merged.get(key) ?? { parsed, payload: {} };
    for (const name of ['elementType', 'type', 'ce', 'value', 'label', 'quantity', 'elementID', 'id']) {
      if (value[name] !== undefined) entry.payload[name] = value[name];
    }
    merged.set(key, entry);
  }
  const keys = [...merged.keys()].sort(compareAddresses);
  const byKey = new Map();
  for (const key of keys) {
    const { parsed, payload } = merged.get(key);
    const given = text(payload.elementType ?? payload.type);
    const kind = iamNodeKind(given);
    const definition = given ? elementDefinitionFor(elementDefinitions, given) : null;
    const known = kind.token !== 'UNKNOWN';
    if (!known && !definition?.icon) onUnknownType(given);
    byKey.set(key, {
      id: key,
      addr: parsed.addr,
      timeline: parsed.timeline,
      domain: parsed.domain,
      type: kind.token,
      elementType: definition ? text(definition.element_type) || given : known ? '' : given,
      ce: text(payload.ce ?? payload.value) || 'nn',
      label: text(payload.label),
      quantity: payload.quantity,
      elementID: payload.elementID,
      metaID: payload.id,
      children: [],
    });
  }
  const roots = [];
  for (const key of keys) {
    const parent = byKey.get(addressParent(key));
    if (parent && parent.id !== key) parent.children.push(byKey.get(key));
    else roots.push(byKey.get(key));
  }
  if (!roots.length) return null;
  if (roots.length === 1) return roots[0];
  return { id: SYNTHETIC_ROOT, addr: '', timeline: '', domain: '', type: 'ROOT', elementType: 'ROOT', ce: 'nn', label: roots[0].label || rootLabel, children: roots };
}

export function countNodes(root) {
  let count = 0;
  const walk = (node) => {
    count += 1;
    node.children.forEach(walk);
  };
  if (root) walk(root);
  return count;
}

// Every node id with children (the fold-all set).
export function branchIds(root) {
  const ids = new Set();
  const walk = (node) => {
    if (node.children.length) ids.add(node.id);
    node.children.forEach(walk);
  };
  if (root) walk(root);
  return ids;
}

const polar = (angle, radius) => [radius * Math.cos(angle - Math.PI / 2), radius * Math.sin(angle - Math.PI / 2)];

function sectorLayout(root) {
  root.x = 0;
  root.y = 0;
  const children = root.children ?? [];
  const n = children.length;
  children.forEach((child, i) => {
    const centre = Math.PI / 2 + (i * 2 * Math.PI) / n;
    const width = (0.8 * 2 * Math.PI) / n;
    const sub = child.copy();
    tree().nodeSize([80, 200]).separation((a, b) => (a.parent === b.parent ? 1 : 1.4))(sub);
    const subNodes = sub.descendants();
    const xs = subNodes.map((d) => d.x);
    const lo = Math.min(...xs);
    const span = Math.max(...xs) - lo;
    const own = child.descendants();
    subNodes.forEach((d, index) => {
      const target = own[index];
      target.x = span ? centre - width / 2 + ((d.x - lo) / span) * width : centre;
      target.y = 200 + d.y;
    });
  });
}

// The laid-out tree: d3 nodes of the visible tree with their screen point (px, py), and links
// with their paths. `folded` holds the ids whose children are moved aside.
export function layoutTree(root, orientation = DEFAULT_ORIENTATION, folded = new Set()) {
  if (!root) return { root: null, nodes: [], links: [] };
  const shown = hierarchy(root, (d) => (folded.has(d.id) ? null : d.children));
  const mode = ORIENTATIONS.includes(orientation) ? orientation : DEFAULT_ORIENTATION;
  if (mode === 'LR' || mode === 'RL' || mode === 'HS') tree().nodeSize([96, 260])(shown);
  else if (mode === 'TB' || mode === 'BT') tree().nodeSize([260, 140])(shown);
  else if (mode === 'IL') shown.eachBefore((d) => ((d.x = d.depth * 40), (d.y = 0)));
  else if (mode === 'CO') {
    const depth = Math.max(0, ...shown.descendants().map((d) => d.depth));
    tree()
      .size([2 * Math.PI, depth * 220])
      .separation((a, b) => (a.parent === b.parent ? 1 : 2) / Math.max(1, a.depth))(shown);
  } else sectorLayout(shown);

  if (mode === 'HS') {
    (shown.children ?? []).forEach((child, index) => {
      if (index % 2 === 1) child.each((d) => (d.y = -d.y));
    });
  }
  let index = 0;
  shown.eachBefore((d) => {
    if (mode === 'LR' || mode === 'HS') [d.px, d.py] = [d.y, d.x];
    else if (mode === 'RL') [d.px, d.py] = [-d.y, d.x];
    else if (mode === 'TB') [d.px, d.py] = [d.x, d.y];
    else if (mode === 'BT') [d.px, d.py] = [d.x, -d.y];
    else if (mode === 'IL') [d.px, d.py] = [d.depth * 40, (index += 1) * 74 - 74];
    else [d.px, d.py] = polar(d.x, d.y);
    d.hidden = folded.has(d.data.id) ? countNodes(d.data) - 1 : 0;
  });
  const nodes = shown.descendants();
  const links = shown.links().map((link) => ({ source: link.source, target: link.target, id: link.target.data.id }));
  return { root: shown, nodes, links, orientation: mode };
}

// The path of a link between two points (offsets included), drawn as the orientation draws it.
export function linkPath(orientation, source, target, offsets = null) {
  const at = (d) => {
    const o = offsets?.get(d.data.id);
    return [d.px + (o?.[0] ?? 0), d.py + (o?.[1] ?? 0)];
  };
  const [sx, sy] = at(source);
  const [tx, ty] = at(target);
  switch (orientation) {
    case 'TB':
    case 'BT': {
      const my = (sy + ty) / 2;
      return `M${sx},${sy}C${sx},${my} ${tx},${my} ${tx},${ty}`;
    }
    case 'IL':
      return `M${sx},${sy}V${ty}H${tx}`;
    case 'CO':
    case 'VS': {
      const middle = (source.y + target.y) / 2;
      const [c1x, c1y] = polar(source.x, middle);
      const [c2x, c2y] = polar(target.x, middle);
      const so = offsets?.get(source.data.id) ?? [0, 0];
      const to = offsets?.get(target.data.id) ?? [0, 0];
      return `M${sx},${sy}C${c1x + so[0]},${c1y + so[1]} ${c2x + to[0]},${c2y + to[1]} ${tx},${ty}`;
    }
    default: {
      const mx = (sx + tx) / 2;
      return `M${sx},${sy}C${mx},${sy} ${mx},${ty} ${tx},${ty}`;
    }
  }
}

// The kind's name, else the element type when the kind is UNKNOWN.
export function nodeTypeName(node) {
  const kind = iamNodeKind(node.type);
  return kind.token === 'UNKNOWN' ? node.elementType || kind.name : node.elementType && node.elementType !== node.type ? node.elementType : kind.name;
}

export function nodeTitle(node, t = (k, f) => f || k) {
  if (node.label) return node.label;
  if (node.id === SYNTHETIC_ROOT) return t('iam_root_system_label', 'System');
  return t('iam_no_label', 'No label');
}

// "[TL] [A] [1.2] | Task | ce:v18 | qty:3"; no address for the synthetic root.
export function nodeSubtext(node) {
  const parts = [];
  if (node.id !== SYNTHETIC_ROOT) {
    parts.push(`${node.timeline && node.domain ? `[${node.timeline}] [${node.domain}] ` : ''}[${node.addr}]`);
  }
  parts.push(nodeTypeName(node));
  if (node.ce && node.ce !== 'nn') parts.push(`ce:${node.ce}`);
  if (node.quantity !== undefined && node.quantity !== null && node.quantity !== '') parts.push(`qty:${node.quantity}`);
  return parts.join(' | ');
}

// A question tone, an agreement tone, or none, by element type (else kind).
export function nodeTone(node) {
  const type = String(node.elementType || node.type || '').toLowerCase();
  if (type === 'question' || type.endsWith('question')) return 'question';
  if (type.startsWith('vessimar') && type.includes('agreement')) return 'agreement';
  return '';
}

export function searchResults(nodes, term) {
  const needle = String(term ?? '').trim().toLowerCase();
  if (!needle) return [];
  return nodes.filter((d) => String(d.data.label ?? '').toLowerCase().includes(needle));
}

// Next and previous wrap around; no current result counts as -1.
export const stepResult = (index, step, count) => (count ? (((index ?? -1) + step + count) % count + count) % count : -1);

const KIND_BY_TYPE = {
  Wizard: ['iam_structure_kind_wizard', 'wizard'],
  UserIAM: ['iam_structure_kind_user', 'user'],
  Timeline: ['iam_structure_kind_timeline', 'timeline'],
  SystemSettings: ['iam_structure_kind_system', 'system'],
  UserSettings: ['iam_structure_kind_user_settings', 'user-settings'],
  MaterialColorPalette: ['iam_structure_kind_palette', 'palette'],
};

export function isWizardStructure(structure) {
  const meta = jsonObject(structure?.element_meta_data);
  return meta.wizard_mode === true || meta.is_wizard === true || text(meta.iam_type) === 'Wizard';
}

// {labelKey, tone} of a structure's kind.
export function structureKind(structure) {
  const meta = jsonObject(structure?.element_meta_data);
  if (meta.wizard_mode === true || meta.is_wizard === true) return { labelKey: 'iam_structure_kind_wizard', tone: 'wizard' };
  const type = text(meta.iam_type);
  if (Object.hasOwn(KIND_BY_TYPE, type)) return { labelKey: KIND_BY_TYPE[type][0], tone: KIND_BY_TYPE[type][1] };
  return type ? { labelKey: 'iam_structure_kind_custom', tone: 'custom' } : { labelKey: 'iam_structure_kind_unknown', tone: 'unknown' };
}

export const structureDisplayLabel = (structure) => text(structure?.element_topic) || text(structure?.structure_id);

// The camera {x, y, k} that fits the nodes' rectangles (up to `depth` when given) into the canvas,
// or null when the canvas or the box has no size; `extent` is the pan limit.
export function fitTransform(nodes, width, height, { padding = 0.86, depth = null, offsets = null } = {}) {
  const chosen = depth === null || depth === undefined ? nodes : nodes.filter((d) => d.depth <= depth);
  if (!chosen.length || !(width > 0) || !(height > 0)) return null;
  let [x0, y0, x1, y1] = [Infinity, Infinity, -Infinity, -Infinity];
  for (const d of chosen) {
    const o = offsets?.get(d.data.id) ?? [0, 0];
    x0 = Math.min(x0, d.px + o[0] - NODE_WIDTH / 2);
    x1 = Math.max(x1, d.px + o[0] + NODE_WIDTH / 2);
    y0 = Math.min(y0, d.py + o[1] - NODE_HEIGHT / 2);
    y1 = Math.max(y1, d.py + o[1] + NODE_HEIGHT / 2);
  }
  const bw = x1 - x0;
  const bh = y1 - y0;
  if (!(bw > 0) || !(bh > 0)) return null;
  const k = Math.min(SCALE_MAX, Math.max(SCALE_MIN, padding * Math.min(width / bw, height / bh)));
  const cx = (x0 + x1) / 2;
  const cy = (y0 + y1) / 2;
  return {
    k,
    x: width / 2 - k * cx,
    y: height / 2 - k * cy,
    scaleExtent: [Math.max(SCALE_MIN, 0.8 * k), SCALE_MAX],
    translateExtent: [[x0 - 200, y0 - 200], [x1 + 200, y1 + 200]],
  };
}

// Drag weights: the node and its descendants 1, its ancestors 0.5, every other node 0.15.
export function dragWeights(nodes, pressed) {
  const weights = new Map();
  const below = new Set(pressed.descendants());
  const above = new Set(pressed.ancestors().slice(1));
  for (const d of nodes) weights.set(d.data.id, below.has(d) ? 1 : above.has(d) ? 0.5 : 0.15);
  return weights;
}
