// The timeline's data: time-attachable element types, dated elements taken from an IAM
// structure, the type and time-frame filters, the drawing order, and the data adapters (the
// default one over the back end's commands, and the element list's read-only one).
import { isObject, asText } from '../elements/values.js';
import { domainLetter, parseAddress, addressSegments, compareAddresses } from '../elements/iamAddress.js';
import { definitionAttributeNames, sortedDefinitions } from '../elements/elementDefinitions.js';
import { isTimelineStructure } from '../elements/structures.js';
import { announceStructuresChanged, structuresStoreFor } from '../elements/structureServices.js';
import { CREATE_TIMELINE, CREATE_TIMELINE_ELEMENT, DUPLICATE_TIMELINE, GET_TIMELINE_VIEWPORT_ELEMENTS } from '../../platform/commands.js';
import { TIME_LIMIT, longDate } from './timeScale.js';

// Every part of the timeline is shown unless its view option is switched off.
export const TIMELINE_VIEW_OPTIONS = Object.freeze({
  showContextControls: true, showAuditControls: true, showTimeTravelControls: true, showZoomControls: true, showTimeframeFilter: true,
  showTypeFilter: true, showElementList: true, showSettings: true, showSystemControls: true, allowMutations: true,
});

export const BUILT_IN_TEMPORAL_TYPES = Object.freeze({
  EVENT: { start: 'Start', end: 'Finish' },
  FRAME: { start: 'Start', end: 'End' },
  ALARM: { start: 'TriggerAt', end: null },
  MOMENT: { start: null, end: null },
});

// Time-attachable types from element definitions: flagged, MOMENT, or with a start attribute.
export function temporalTypes(elementDefinitions) {
  const types = {};
  for (const definition of sortedDefinitions(elementDefinitions)) {
    const name = asText(definition.element_type).toUpperCase();
    if (!name) continue;
    const attributes = definitionAttributeNames(definition);
    const has = (attr) => attributes.includes(attr);
    const start = name === 'MOMENT' ? null : ['TriggerAt', 'Timestamp', 'Start'].find(has) ?? null;
    const end = start === 'Start' ? ['Finish', 'End'].find(has) ?? null : null;
    if (definition.time_attachable === true || name === 'MOMENT' || start) types[name] = { start, end, typeName: asText(definition.element_type) };
  }
  return types;
}

// The list's timeline uses the built-in set when its definitions name no time-attachable type.
export function listTemporalTypes(elementDefinitions) {
  const derived = temporalTypes(elementDefinitions);
  return Object.keys(derived).length ? derived : BUILT_IN_TEMPORAL_TYPES;
}

const integer = (value) => {
  if (value === undefined || value === null || value === '') return null;
  const number = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(number) ? Math.trunc(number) : null;
};

const attribute = (node, name) => (name ? integer(node[name] ?? node[name.toLowerCase()]) : null);

const capitalised = (text) => (text ? text[0].toUpperCase() + text.slice(1).toLowerCase() : 'Event');

// The dated elements of a structure's nodes, sorted by start; kept when their domain is active and
// they overlap [rangeStart, rangeEnd].
export function temporalElements(structure, types, { rangeStart = -Infinity, rangeEnd = Infinity, domains = ['A', 'D', 'V'] } = {}) {
  const nodes = isObject(structure?.nodes) ? structure.nodes : {};
  const active = new Set(domains);
  const out = [];
  for (const key of Object.keys(nodes).sort(compareAddresses)) {
    if (key.startsWith('_')) continue;
    const node = nodes[key];
    if (!isObject(node)) continue;
    const typeName = asText(node.type ?? node.elementType);
    const type = types[typeName.toUpperCase()] ?? null;
    const segments = addressSegments(key) ?? [];
    if (!type && segments.length < 3) continue;
    let start = attribute(node, type?.start) ?? integer(node.element_time_start ?? node.elementTimeStart);
    if (start === null && segments.length >= 3) start = integer(segments[segments.length - 1].split('.')[0]);
    if (start === null) continue;
    const end = attribute(node, type?.end) ?? integer(node.element_time_end ?? node.elementTimeEnd) ?? start;
    const parsed = parseAddress(key);
    const domain = domainLetter(parsed?.timeline && parsed.domain ? parsed.domain : node.domain ?? node.Domain);
    const element = {
      element_id: asText(node.id ?? node.elementID ?? node.elementId) || `${asText(structure?.structure_id) || 'IAM'}:${key}`,
      element_type: type?.typeName || capitalised(typeName),
      address: key,
      label: asText(node.label ?? node.Label) || key,
      time_start: start,
      time_end: Math.max(start, end),
      color: asText(node.Color ?? node.color) || null,
      meta_data: asText(node.Category ?? node.category),
      description: asText(node.Description ?? node.description),
      domain,
    };
    if (active.has(domain) && element.time_end >= rangeStart && element.time_start <= rangeEnd) out.push(element);
  }
  return out.sort((a, b) => a.time_start - b.time_start);
}

// The range a view asks for: 1.5 half spans either side of the centre.
export function viewportRange(centre, secondsPerPixel, width) {
  const half = (Math.max(width, 800) * secondsPerPixel) / 2;
  return {
    start: Math.max(-TIME_LIMIT, centre - 1.5 * half),
    end: Math.min(TIME_LIMIT, centre + 1.5 * half),
    half,
  };
}

// A load is skipped while both ends of the new range lie within a tenth of the half span of the
// loaded range.
export function loadNeeded(loaded, range) {
  if (!loaded) return true;
  const slack = range.half / 10;
  return Math.abs(range.start - loaded.start) > slack || Math.abs(range.end - loaded.end) > slack;
}

const TYPE_ORDER = { Frame: 0, Event: 1, Moment: 2 };

// Shown elements: type selected and overlapping the time frame; by start, then Frame, Event,
// Moment, then others.
export function shownElements(elements, selectedTypes, frame) {
  return elements
    .filter((e) => selectedTypes.has(e.element_type))
    .filter((e) => !frame || ((frame.end === null || e.time_start <= frame.end) && (frame.start === null || e.time_end >= frame.start)))
    .sort((a, b) => a.time_start - b.time_start || (TYPE_ORDER[a.element_type] ?? 3) - (TYPE_ORDER[b.element_type] ?? 3));
}

export const distinctTypes = (...lists) => [...new Set(lists.flat().map((e) => e.element_type))].sort();

const CATEGORY_TONES = {
  Cosmology: 'muted', History: 'warning', Space: 'primary', Technology: 'accent', Computing: 'accent', Politics: 'error', Finance: 'success',
  Culture: 'warning', Milestone: 'secondary', Bug: 'error', SciFi: 'secondary', Architecture: 'warning', Crypto: 'success', Biology: 'success',
  Prehistory: 'warning', Astronomy: 'primary', Internet: 'accent',
};
const TYPE_TONES = { Moment: 'moment', Event: 'event', Frame: 'frame' };

// The palette role of an element: its own colour, else its category's tone, else its type's.
export function elementTone(element) {
  if (element.color) return { color: element.color };
  const tone = CATEGORY_TONES[element.meta_data] ?? TYPE_TONES[element.element_type] ?? 'accent';
  return { tone };
}

// The structure the timeline selects: the preferred one, the current one, the first timeline that
// is not the audit timeline, the first that is not it, the first.
export function chooseTimeline(structures, { preferredId = '', currentId = '', auditId = '' } = {}) {
  if (!structures.length) return null;
  const has = (id) => id && structures.some((s) => s.structure_id === id);
  if (has(preferredId)) return preferredId;
  if (has(currentId)) return currentId;
  const notAudit = structures.filter((s) => s.structure_id !== auditId);
  return (notAudit.find(isTimelineStructure) ?? notAudit[0] ?? structures[0]).structure_id;
}

export const READ_ONLY_TIMELINE = 'Universal Element View timeline perspective is read-only';
export const INVOKE_REQUIRED = 'invoke service is required';

// The default adapter over the back end's commands (none of which this product's back end offers).
export function createDefaultTimelineAdapter(invoke, win = globalThis) {
  const call = (cmd, args) => (typeof invoke === 'function' ? invoke(cmd, args) : Promise.reject(new Error(INVOKE_REQUIRED)));
  const store = structuresStoreFor(typeof invoke === 'function' ? invoke : null, win);
  const reload = async (eventSourceId, structureId) => {
    const structures = await store.load();
    announceStructuresChanged(eventSourceId, structureId, win);
    return structures;
  };
  return {
    loadStructures: () => store.load(),
    fetchViewportElements: ({ sessionToken, structureId, rangeStart, rangeEnd, domains }) => call(GET_TIMELINE_VIEWPORT_ELEMENTS, { sessionToken, structureId, rangeStart, rangeEnd, domains }),
    async createTimeline({ sessionToken, label, eventSourceId }) {
      const structureId = await call(CREATE_TIMELINE, { sessionToken, label });
      return { structureId, structures: await reload(eventSourceId, structureId) };
    },
    async duplicateTimeline({ sessionToken, sourceStructureId, newLabel, eventSourceId }) {
      const structureId = await call(DUPLICATE_TIMELINE, { sessionToken, sourceStructureId, newLabel });
      return { structureId, structures: await reload(eventSourceId, structureId) };
    },
    async createTimelineElement({ sessionToken, structureId, createArgs, eventSourceId }) {
      const reply = await call(CREATE_TIMELINE_ELEMENT, { sessionToken, structureId, ...createArgs });
      announceStructuresChanged(eventSourceId, structureId, win);
      return reply;
    },
  };
}

// The element list's adapter: one structure held in memory, its dated nodes as the viewport, and
// every write refused.
export function createListTimelineAdapter(structure, elementDefinitions) {
  const types = listTemporalTypes(elementDefinitions);
  const refuse = () => Promise.reject(new Error(READ_ONLY_TIMELINE));
  return {
    loadStructures: async () => (structure ? [structure] : []),
    fetchViewportElements: async ({ rangeStart, rangeEnd, domains }) => temporalElements(structure, types, { rangeStart, rangeEnd, domains: domains ?? ['A', 'D', 'V'] }),
    createTimeline: refuse,
    duplicateTimeline: refuse,
    createTimelineElement: refuse,
  };
}

// A form's record as the arguments of a new timeline element.
export function creationArgs(record) {
  const base = { elementType: record.element_type, label: record.label, description: record.description ?? '', category: record.category ?? '', domain: 'A', granularity: '', payload: '', subseconds: '0' };
  if (record.element_type === 'Event') return { ...base, startSec: record.startSec, endSec: record.finishSec ?? record.startSec };
  if (record.element_type === 'Moment') return { ...base, startSec: record.momentSec, endSec: record.momentSec };
  if (record.element_type === 'Frame') return { ...base, startSec: record.startSec, endSec: record.endSec, granularity: record.granularity ?? '' };
  return { ...base, startSec: record.triggerAt, endSec: record.triggerAt, payload: record.payload ?? '' };
}

// The element a creation adds to the view before the next load brings it from the back end: the
// reply's id, else the timeline's id and the time of creation.
export function createdElement(reply, createArgs, timelineId, now = Date.now()) {
  return {
    element_id: String(reply?.element_id ?? `${timelineId}:${now}`),
    element_type: createArgs.elementType,
    address: '',
    label: createArgs.label,
    time_start: createArgs.startSec,
    time_end: Math.max(createArgs.startSec, createArgs.endSec ?? createArgs.startSec),
    color: null,
    meta_data: createArgs.category,
    description: createArgs.description,
    domain: 'A',
  };
}

// The context the timeline publishes to the assistant: the timelines (at most 10), the selection,
// the audit view, the active domains, the view's centre and span (`camera` is its state, `width`
// the canvas width) and what it shows (a sample of at most 50 elements).
export function timelineContext({ structures, selectedTimelineId, selectedStructure, auditTimeline, auditLabel, showAudit, activeDomains, shown, shownAudit, camera, width }) {
  const { centre, secondsPerPixel } = camera;
  return {
    selectedTimelineId,
    selectedTimelineLabel: selectedStructure?.element_topic ?? '',
    aiAuditTimelineId: auditTimeline?.structure_id ?? null,
    aiAuditTimelineLabel: auditTimeline?.element_topic ?? auditLabel,
    aiAuditDualViewEnabled: showAudit,
    availableTimelines: structures.slice(0, 10).map((s) => ({ structure_id: s.structure_id, label: s.element_topic ?? s.structure_id, is_ai_audit: s === auditTimeline })),
    activeDomains,
    viewCenterTime: centre,
    viewCenterDate: longDate(centre),
    viewSpanSeconds: width * secondsPerPixel,
    visibleElementsCount: shown.length,
    aiAuditVisibleCount: shownAudit.length,
    visibleElementsSample: shown.slice(0, 50).map((e) => ({ id: e.element_id, type: e.element_type, label: e.label, start: e.time_start, end: e.time_end })),
  };
}
