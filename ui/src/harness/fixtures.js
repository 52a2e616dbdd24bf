// Fixture data for the kit's component harness.

const TOPICS = ['Morning practice', 'Weekly reflection', 'Reading notes', 'Group meeting', 'Open question', 'Gratitude'];
const OWNERS = {
  'user-ada': { elementOwnerId: 'user-ada', displayLabel: 'Ada Lovelace' },
  'user-ben': { elementOwnerId: 'user-ben', displayLabel: 'Ben Okri' },
  'user-cy': { elementOwnerId: 'user-cy', displayLabel: 'Cy' },
};
const OWNER_IDS = Object.keys(OWNERS);

// `count` stored elements of a few types, labelled by their attributes.
export function manyElements(count = 10000) {
  const elements = new Array(count);
  for (let i = 0; i < count; i++) {
    const type = i % 7 === 3 ? 'CLR' : i % 5 === 0 ? 'Question' : 'Note';
    const it = type === 'CLR' ? { name: `Swatch ${i + 1}`, HEX: ['#2563EB', '#DC2626', '#16A34A', '#F59E0B'][i % 4] } : { name: `${TOPICS[i % TOPICS.length]} ${i + 1}` };
    elements[i] = {
      element_id: `EL-${String(i + 1).padStart(5, '0')}`,
      element_type: type,
      element_topic: TOPICS[(i * 7) % TOPICS.length],
      element_owner_id: OWNER_IDS[i % OWNER_IDS.length],
      element_data_blob_decoded: { it },
    };
  }
  return { kind: 'elements', elements, ownerLookup: OWNERS };
}

// The journey pages' kind of source: projections with a row height of their own.
export function journeyProjections(count = 40) {
  const elementProjections = [];
  for (let i = 0; i < count; i++) {
    elementProjections.push({
      representationId: `feed-${i + 1}`,
      projectionType: i % 3 === 0 ? 'orl-journey-feed-admin' : 'orl-journey-feed-journal',
      display: { label: `${TOPICS[i % TOPICS.length]} · post ${i + 1}`, rowHeight: 72, values: { author: OWNERS[OWNER_IDS[i % 3]].displayLabel } },
      elementOwnerId: OWNER_IDS[i % 3],
      projectionData: { excerpt: 'A short line from the member, shown as text.', contextDetails: [{ label: 'Week', value: String((i % 75) + 1) }] },
    });
  }
  return { kind: 'element-projections', elementProjections, ownerLookup: OWNERS };
}

const YEAR = 31557600;
const yearSeconds = (year) => (year - 1970) * YEAR;

// A timeline-marked IAM structure: a few branches of dated nodes.
export function timelineStructure() {
  const node = (id, type, label, extra = {}) => ({ id, type, label, ce: 'nn', quantity: 1, ...extra });
  const nodes = {
    _meta: { IsTimeline: true },
    '[1]': node('TL-ROOT', 'ROOT', 'World timeline'),
    '[1.1]': node('TL-ANCIENT', 'SYSTEM', 'Ancient world'),
    '[1.1.1]': node('EVT-Pyramids', 'EVENT', 'Great Pyramid', { Start: yearSeconds(-2560), Finish: yearSeconds(-2540), Category: 'Architecture' }),
    '[1.1.2]': node('EVT-CommonEraStart', 'EVENT', 'Common era begins', { Start: yearSeconds(1), Finish: yearSeconds(1), Category: 'History' }),
    '[1.2]': node('TL-MODERN', 'SYSTEM', 'Modern times'),
    '[1.2.1]': node('FRM-IndustrialRevolution', 'FRAME', 'Industrial revolution', { Start: yearSeconds(1760), End: yearSeconds(1840), Category: 'Technology' }),
    '[1.2.2]': node('EVT-MagnaCarta', 'EVENT', 'Magna Carta', { Start: yearSeconds(1215), Finish: yearSeconds(1215), Category: 'Politics' }),
    '[1.2.3]': node('EVT-Y2K', 'EVENT', 'Year 2000', { Start: 946684800, Finish: 946684800, Category: 'Computing' }),
    '[1.2.4]': node('MOM-Launch', 'MOMENT', 'Programme launch', { element_time_start: 1735689600, Category: 'Milestone' }),
    '[1.3]': node('TL-FUTURE', 'SYSTEM', 'Ahead'),
    '[1.3.1]': node('EVT-LunarBase2045', 'EVENT', 'Lunar base', { Start: yearSeconds(2045), Finish: yearSeconds(2047), Category: 'Space' }),
    '[1.3.2]': node('ALM-Review', 'ALARM', 'Yearly review', { TriggerAt: yearSeconds(2030), Category: 'Milestone' }),
  };
  return { structure_id: 'TLN-1', element_topic: 'World timeline', element_meta_data: '{"iam_type":"Timeline"}', node_count: 12, nodes };
}

// The same structure as a list source.
export function iamSource(structure = timelineStructure()) {
  return { kind: 'iam', structureId: structure.structure_id, label: structure.element_topic, startAddress: '[1]', structure: { nodes: structure.nodes } };
}

export const STRUCTURES = [
  timelineStructure(),
  { structure_id: 'IAM-PLAIN', element_topic: 'Study plan', element_meta_data: '{"iam_type":"UserIAM"}', node_count: 3, nodes: { '[1]': { id: 'P1', type: 'GOAL', label: 'Finish the course', ce: 'nn', quantity: 1 }, '[1.1]': { id: 'P2', type: 'TASK', label: 'Read daily', ce: 'nn', quantity: 1 }, '[1.2]': { id: 'P3', type: 'TASK', label: 'Weekly meeting', ce: 'nn', quantity: 1 } } },
];
