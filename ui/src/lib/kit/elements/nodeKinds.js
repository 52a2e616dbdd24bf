// The IAM node kinds: token, name, colour (a style variable) and a line glyph on a 24-unit square.
// The glyphs are the kit's own markup, drawn inside an <svg viewBox="0 0 24 24">.
import { sortedDefinitions } from './elementDefinitions.js';

const GLYPHS = {
  ring: '<circle cx="12" cy="12" r="8"/><circle cx="12" cy="12" r="2" fill="currentColor"/>',
  hexagons: '<path d="M12 3l6 3.5v5L12 15l-6-3.5v-5z"/><path d="M6 14.5l6 3.5 6-3.5"/><path d="M6 17.5l6 3.5 6-3.5"/>',
  blocks: '<rect x="4" y="4" width="7" height="7" rx="1"/><rect x="13" y="4" width="7" height="7" rx="1"/><rect x="4" y="13" width="7" height="7" rx="1"/><rect x="13" y="13" width="7" height="7" rx="1"/>',
  taskBox: '<rect x="4" y="4" width="16" height="16" rx="2"/><path d="M8 12l3 3 5-6"/>',
  subtaskBox: '<rect x="7" y="7" width="10" height="10" rx="2"/><path d="M9.5 12l2 2 3-3.5"/>',
  dot: '<circle cx="12" cy="12" r="4" fill="currentColor"/>',
  zigzag: '<path d="M3 16l4-8 4 8 4-8 4 8"/>',
  squarePlus: '<rect x="4" y="4" width="16" height="16" rx="2"/><path d="M12 8v8M8 12h8"/>',
  calendar: '<rect x="4" y="5" width="16" height="15" rx="2"/><path d="M4 10h16M9 3v4M15 3v4"/>',
  target: '<circle cx="12" cy="12" r="9"/><circle cx="12" cy="12" r="5"/><circle cx="12" cy="12" r="1.5" fill="currentColor"/>',
  question: '<circle cx="12" cy="12" r="9"/><path d="M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.7.3-1 .9-1 1.7"/><path d="M12 17h.01"/>',
  star: '<path d="M12 3l2.8 5.7 6.2.9-4.5 4.4 1 6.2L12 17.3 6.5 20.2l1-6.2L3 9.6l6.2-.9z"/>',
  alert: '<circle cx="12" cy="12" r="9"/><path d="M12 7v6"/><path d="M12 17h.01"/>',
};

export const IAM_NODE_KINDS = Object.freeze([
  { token: 'ROOT', name: 'Root', color: 'var(--node-root)', glyph: GLYPHS.ring },
  { token: 'SYSTEM', name: 'System', color: 'var(--node-system)', glyph: GLYPHS.hexagons },
  { token: 'DEPARTMENT', name: 'Department', color: 'var(--node-department)', glyph: GLYPHS.blocks },
  { token: 'TASK', name: 'Task', color: 'var(--node-task)', glyph: GLYPHS.taskBox },
  { token: 'SUBTASK', name: 'Subtask', color: 'var(--node-task)', glyph: GLYPHS.subtaskBox },
  { token: 'ACTION', name: 'Action', color: 'var(--node-default)', glyph: GLYPHS.dot },
  { token: 'PROGRAM', name: 'Program', color: 'var(--node-system)', glyph: GLYPHS.zigzag },
  { token: 'PROJECT', name: 'Project', color: 'var(--node-department)', glyph: GLYPHS.squarePlus },
  { token: 'EVENT', name: 'Event', color: 'var(--node-event)', glyph: GLYPHS.calendar },
  { token: 'GOAL', name: 'Goal', color: 'var(--node-goal)', glyph: GLYPHS.target },
  { token: 'QUESTION', name: 'Question', color: 'var(--ui-accent)', glyph: GLYPHS.question },
  { token: 'RESULT', name: 'Result', color: 'var(--ui-success)', glyph: GLYPHS.star },
  { token: 'NODE', name: 'Node', color: 'var(--node-default)', glyph: GLYPHS.dot },
  { token: 'UNKNOWN', name: 'Unknown Type', color: 'var(--ui-error)', glyph: GLYPHS.alert },
].map((kind) => Object.freeze({ ...kind, schema: 'IAMNodePayload' })));

// Every kind's node attributes and their shown names.
export const IAM_NODE_ATTRIBUTES = Object.freeze([
  ['type', 'Type'],
  ['label', 'Label'],
  ['ce', 'CE'],
  ['quantity', 'Quantity'],
  ['relationships', 'Relationships'],
  ['dependencies', 'Dependencies'],
]);

const BY_TOKEN = new Map(IAM_NODE_KINDS.map((kind) => [kind.token, kind]));

// The kind of a type token: trimmed and upper-cased, NODE when empty, UNKNOWN when not a kind.
export function iamNodeKind(token) {
  const key = String(token ?? '').trim().toUpperCase();
  if (!key) return BY_TOKEN.get('NODE');
  return BY_TOKEN.get(key) ?? BY_TOKEN.get('UNKNOWN');
}

// The type picker: the generic kinds from ROOT to NODE (unless a definition of the same name
// replaces one), then the element definitions other than IAMStructure, filtered by a search over
// label and value ignoring case.
export function typePickerEntries(elementDefinitions, search = '') {
  const definitions = sortedDefinitions(elementDefinitions);
  const defined = new Set(definitions.map((d) => String(d.element_type ?? d.name ?? '').toUpperCase()));
  const generic = IAM_NODE_KINDS.filter((kind) => kind.token !== 'UNKNOWN' && !defined.has(kind.token)).map((kind) => ({
    kind: 'generic',
    value: kind.token,
    label: kind.name,
  }));
  const elements = definitions
    .filter((d) => String(d.element_type ?? '') !== 'IAMStructure')
    .map((d) => ({ kind: 'element', value: String(d.element_type ?? ''), label: String(d.name || d.element_type || '') }));
  const needle = String(search ?? '').trim().toLowerCase();
  return [...generic, ...elements].filter(
    (entry) => !needle || entry.label.toLowerCase().includes(needle) || entry.value.toLowerCase().includes(needle),
  );
}
