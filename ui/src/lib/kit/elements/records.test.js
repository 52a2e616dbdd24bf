import { describe, it, expect, vi } from 'vitest';
import { get } from 'svelte/store';
import { buildRepresentations, sourceSummary, elementLabel } from './sources.js';
import { parseAddress, normalizeAddress, addressAncestry, addressDepth, addressParent, compareAddresses, childAddressKeys, domainLetter } from './iamAddress.js';
import { resolveColumns, cellText, normalizeColumn, DEFAULT_COLUMNS } from './columns.js';
import { buildViewSettingsRecord, readViewSetting, sameViewSettings, viewSettingsValues, VIEW_SETTING_DEFAULTS } from './viewSettings.js';
import { rowPresentation, presentationColor, responseTotals } from './rowPresentation.js';
import { normalizeStructure, isTimelineStructure, normalizeListViewReply } from './structures.js';
import { createStructureServices, structuresStoreFor, STRUCTURES_CHANGED_EVENT } from './structureServices.js';
import { iamNodeKind, typePickerEntries, IAM_NODE_KINDS } from './nodeKinds.js';
import { asText } from './values.js';

const node = (fields = {}) => ({ id: 'N1', type: 'TASK', label: 'Task', ce: 'nn', quantity: 1, ...fields });
const iam = (nodes, extra = {}) => ({ kind: 'iam', structure: { nodes }, ...extra });
const projection = (fields = {}) => ({ representationId: 'p1', projectionType: 'note', display: { label: 'Note' }, ...fields });
const failure = (source) => {
  try {
    buildRepresentations(source);
  } catch (error) {
    expect(error).toBeInstanceOf(TypeError);
    return error.message;
  }
  return 'no error';
};

describe('source checks name the failing field by its path', () => {
  it.each([
    ['not an object', 'x', 'source must be an object'],
    ['no kind', {}, 'source.kind must be a non-empty string'],
    ['unknown kind', { kind: 'rows' }, 'source.kind must be one of: elements, element-projections, iam'],
    ['elements not a list', { kind: 'elements', elements: {} }, 'source.elements must be an array'],
    ['owner lookup not an object', { kind: 'elements', elements: [], ownerLookup: [] }, 'source.ownerLookup must be an object'],
    ['element without id', { kind: 'elements', elements: [{ element_id: 'a', element_type: 'T' }, { element_type: 'T' }] }, 'source.elements[1].element_id must be a non-empty string'],
    ['element without type', { kind: 'elements', elements: [{ element_id: 'a', element_type: ' ' }] }, 'source.elements[0].element_type must be a non-empty string'],
    ['owner entry id differs', { kind: 'elements', elements: [{ element_id: 'a', element_type: 'T', element_owner_id: 'u1' }], ownerLookup: { u1: { elementOwnerId: 'u2' } } }, 'source.ownerLookup key u1 does not match elementOwnerId u2'],
    ['owner entry not an object', { kind: 'elements', elements: [{ element_id: 'a', element_type: 'T', element_owner_id: 'u1' }], ownerLookup: { u1: 3 } }, 'source.ownerLookup["u1"] must be an object'],
    ['projections not a list', { kind: 'element-projections' }, 'source.elementProjections must be an array'],
    ['projection without id', { kind: 'element-projections', elementProjections: [projection({ representationId: '' })] }, 'source.elementProjections[0].representationId must be a non-empty string'],
    ['projection without type', { kind: 'element-projections', elementProjections: [projection({ projectionType: 5 })] }, 'source.elementProjections[0].projectionType must be a non-empty string'],
    ['projection without display', { kind: 'element-projections', elementProjections: [projection({ display: null })] }, 'source.elementProjections[0].display must be an object'],
    ['projection without label', { kind: 'element-projections', elementProjections: [projection({ display: {} })] }, 'source.elementProjections[0].display.label must be a non-empty string'],
    ['projection values not an object', { kind: 'element-projections', elementProjections: [projection({ display: { label: 'a', values: [] } })] }, 'source.elementProjections[0].display.values must be an object'],
    ['projection reference half given', { kind: 'element-projections', elementProjections: [projection({ elementReference: { elementId: 'e' } })] }, 'source.elementProjections[0].elementReference.elementType must be a non-empty string'],
    ['embedded element without type', { kind: 'element-projections', elementProjections: [projection({ element: { element_id: 'e' } })] }, 'source.elementProjections[0].element requires element_id and element_type'],
    [
      'reference and embedded element disagree',
      { kind: 'element-projections', elementProjections: [projection({ elementReference: { elementId: 'e', elementType: 'Note' }, element: { element_id: 'e', element_type: 'Task' } })] },
      'source.elementProjections[0] Element reference does not match its embedded Element',
    ],
    ['snake case source key', { kind: 'iam', structure_id: 's', structure: { nodes: {} } }, 'source.structure_id is not supported'],
    ['snake case lookup key', { kind: 'iam', element_lookup: {}, structure: { nodes: {} } }, 'source.element_lookup is not supported'],
    ['structure missing', { kind: 'iam' }, 'source.structure must be an object'],
    ['snake case structure key', iam({}, { structure: { nodes: {}, start_address: '[1]' } }), 'source.structure.start_address is not supported'],
    ['nodes missing', { kind: 'iam', structure: {} }, 'source.structure.nodes must be an object'],
    ['node lacks quantity', iam({ '[1]': node(), '[1.2]': { id: 'a', type: 'T', label: 'L', ce: 1 } }), 'source.structure.nodes["[1.2]"].quantity is required'],
    ['node lacks ce', iam({ '[1]': node({ ce: undefined }) }), 'source.structure.nodes["[1]"].ce is required'],
    ['node carries element_id', iam({ '[1.2]': node({ element_id: 'x' }) }), 'source.structure.nodes["[1.2]"].element_id is not supported'],
    ['node carries ownerId', iam({ '[1]': node({ ownerId: 'x' }) }), 'source.structure.nodes["[1]"].ownerId is not supported'],
    ['node without label', iam({ '[1]': node({ label: '' }) }), 'source.structure.nodes["[1]"].label must be a non-empty string'],
    ['node not an object', iam({ '[1]': 'x' }), 'source.structure.nodes["[1]"] must be an object'],
    ['linked element without type', iam({ '[1]': node() }, { elementLookup: { N1: { element_id: 'N1' } } }), 'source.elementLookup["N1"].element_type must be a non-empty string'],
    ['linked element of another type', iam({ '[1]': node() }, { elementLookup: { N1: { element_id: 'N1', element_type: 'Goal' } } }), 'IAM node [1] type TASK does not match linked Element type Goal'],
  ])('%s', (_, source, message) => {
    expect(failure(source)).toBe(message);
  });

  it('checks the source summary the same way', () => {
    expect(() => sourceSummary({ kind: 'iam', owner_lookup: {} })).toThrow('source.owner_lookup is not supported');
    expect(sourceSummary({ kind: 'elements', structureLabel: 'S', structureId: ' s1 ' })).toEqual({ perspective: 'list', label: 'S', structureId: 's1', startAddress: '' });
  });
});

describe('representations', () => {
  it('an IAM source below a start address keeps only the subtree, ordered by address, depth from the start', () => {
    const reps = buildRepresentations(
      iam({ '[1]': node(), '[1.3]': node({ id: 'c' }), '[1.2.1]': node({ id: 'b' }), '[1.2]': node({ id: 'a', type: 'Note' }), _meta: { IsTimeline: true } }, {
        startAddress: ' [1.2] ',
        elementLookup: { a: { element_id: 'a', element_type: 'Note', element_topic: 'topic', element_owner_id: 'u1', element_data_blob: '{"it":{"Color":"#fff"}}' } },
        ownerLookup: { u1: { elementOwnerId: 'u1', displayLabel: 'Ada' } },
      }),
    );
    expect(reps.map((r) => [r.representationId, r.iamDepth])).toEqual([['[1.2]', 0], ['[1.2.1]', 1]]);
    expect(reps[0]).toMatchObject({ representationKind: 'iam-node', elementId: 'a', elementType: 'Note', elementTopic: 'topic', elementData: { Color: '#fff' }, iamCe: 'nn' });
    expect(reps[0].elementOwner).toMatchObject({ elementOwnerId: 'u1', displayLabel: 'Ada' });
    expect(reps[0].elementDisplay.values).toMatchObject({ elementDisplayLabel: 'Task', elementOwner: 'Ada', elementType: 'Note' });
    expect(reps[1]).toMatchObject({ element: null, elementId: 'b', elementOwner: null });
  });

  it('a projection keeps its own display values and fields, with the reference it names', () => {
    const [rep] = buildRepresentations({
      kind: 'element-projections',
      elementProjections: [projection({ elementReference: { elementId: 'e1', elementType: 'Note' }, elementOwnerId: 'u9', iamDepth: 2, display: { label: 'Hello', values: { extra: 1, elementType: 'x' }, rowHeight: 72 }, custom: true })],
    });
    expect(rep).toMatchObject({ representationKind: 'element-projection', elementId: 'e1', elementType: 'Note', iamDepth: 2, elementOwnerId: 'u9' });
    expect(rep.elementOwner).toMatchObject({ elementOwnerId: 'u9', displayLabel: 'u9', ownerRecord: null });
    expect(rep.elementDisplay).toMatchObject({ label: 'Hello', rowHeight: 72, values: { extra: 1, elementType: 'Note', elementDisplayLabel: 'Hello' } });
    expect(rep.elementProjection).toMatchObject({ custom: true, projectionType: 'note', elementReference: { elementId: 'e1', elementType: 'Note' } });
    const [bare] = buildRepresentations({ kind: 'element-projections', elementProjections: [projection()] });
    expect(bare.elementProjection.elementReference).toBeNull();
  });

  it.each([
    [{ element_id: 'abcdefghijklmnopqrstuvwxyz0123', element_type: 'T' }, 'abcdefghijkl...yz0123'],
    [{ element_id: 'a', element_type: 'T', element_topic: 'Topic' }, 'Topic'],
    [{ element_id: 'a', element_type: 'T', element_meta_data: '{"Title":"Meta"}' }, 'Meta'],
    [{ element_id: 'a', element_type: 'T', element_data_blob_decoded: { it: { name: 'Named' } }, element_meta_data: { title: 'Meta' } }, 'Named'],
    [{ element_id: 'a', element_type: 'note', element_data_blob: '{"Body":{"Heading":"Deep"}}' }, 'Deep'],
  ])('labels an element %#', (element, label) => {
    expect(elementLabel(element, { Note: { element_type: 'Note', label_key: 'Body.Heading' } })).toBe(label);
  });

  it('an element id of 30 characters is labelled with its first 12, "..." and its last 6', () => {
    expect(elementLabel({ element_id: '123456789012345678901234567890', element_type: 'T' })).toBe('123456789012...567890');
  });
});

describe('IAM addresses', () => {
  it.each([
    ['[TL][A][5.1]', { timeline: 'TL', domain: 'A', addr: '5.1' }, '[TL][A][5.1]'],
    ['[1][2][3]', { timeline: '', domain: '', addr: '1.2.3' }, '[1.2.3]'],
    [' [ 1.2 ] ', { timeline: '', domain: '', addr: '1.2' }, '[1.2]'],
    ['[x]', { timeline: '', domain: '', addr: 'x' }, '[x]'],
    ['[1][A]', { timeline: '', domain: '', addr: '1.A' }, '[1.A]'],
    ['[]', { timeline: '', domain: '', addr: '' }, ''],
  ])('%s parses and writes', (text, parsed, written) => {
    expect(parseAddress(text)).toEqual(parsed);
    expect(normalizeAddress(text)).toBe(written);
  });

  it('a text without segments is no address and is only trimmed', () => {
    expect(parseAddress(' 1.2 ')).toBeNull();
    expect(parseAddress('a[1]')).toBeNull();
    expect(normalizeAddress(' 1.2 ')).toBe('1.2');
  });

  it('gives ancestry, parent and depth', () => {
    expect(addressAncestry('[TL][A][5.1]')).toEqual(['[TL]', '[TL][A][5.1]']);
    expect(addressAncestry('[1.2.3]')).toEqual(['[1]', '[1.2]', '[1.2.3]']);
    expect(addressParent('[1.2.3]')).toBe('[1.2]');
    expect(addressDepth('[1.2.3]')).toBe(2);
    expect(addressDepth('')).toBe(0);
    expect(addressParent('[1]')).toBe('');
  });

  it('sorts numerically, part by part, missing parts first', () => {
    expect(['[1.10]', '[1.2]', '[1.9]'].sort(compareAddresses)).toEqual(['[1.2]', '[1.9]', '[1.10]']);
    expect(['[1.2.1]', '[1]', '[1.2]', '[b]', '[A]', '[1.-3]'].sort(compareAddresses)).toEqual(['[1]', '[1.-3]', '[1.2]', '[1.2.1]', '[A]', '[b]']);
    expect(['[x2]', '[x10]', '[X1]'].sort(compareAddresses)).toEqual(['[X1]', '[x2]', '[x10]']);
  });

  it('finds direct children within one timeline and domain', () => {
    const keys = ['[1]', '[2]', '[1.1]', '[1.2]', '[1.2.1]', '[TL][A][1]', '[TL][A][1.1]'];
    expect(childAddressKeys(keys)).toEqual(['[1]', '[2]']);
    expect(childAddressKeys(keys, '[1]')).toEqual(['[1.1]', '[1.2]']);
    expect(childAddressKeys(keys, '[TL][A][1]')).toEqual(['[TL][A][1.1]']);
  });

  it('reads domain letters', () => {
    expect(['d', 'Digital', 'V', 'virtual', 'x', undefined].map(domainLetter)).toEqual(['D', 'D', 'V', 'V', 'A', 'A']);
  });
});

describe('columns', () => {
  const rep = { elementType: 'Note', elementTopic: '', iamCe: 'nn', elementDisplay: { label: 'L', values: { mood: 'calm', elementTopic: 't' } }, extra: { deep: 5 }, own: 'mine' };
  it('puts the defaults first unless replaced, then follows the order and the visible set', () => {
    expect(resolveColumns(['mood']).map((c) => c.id)).toEqual(['elementType', 'elementDisplayLabel', 'elementTopic', 'iamCe', 'mood']);
    expect(resolveColumns({ mode: 'replace', items: [{ id: 'a' }, 'b'] }).map((c) => c.id)).toEqual(['a', 'b']);
    expect(resolveColumns(['mood'], 'append', ['mood', 'iamCe'], ['mood', 'nope', 'elementType']).map((c) => c.id)).toEqual(['mood', 'iamCe']);
    expect(resolveColumns([], 'append', [], ['iamCe']).map((c) => c.id)).toEqual(['iamCe', 'elementType', 'elementDisplayLabel', 'elementTopic']);
  });

  it('normalises a column and reads its value by path, display values, own field, else empty', () => {
    expect(normalizeColumn({}, 3)).toMatchObject({ id: 'column-3', label: 'column-3', value: 'column-3', width: 'minmax(8rem, 1fr)' });
    expect(cellText(DEFAULT_COLUMNS[1], rep)).toBe('L');
    expect(cellText(normalizeColumn('mood'), rep)).toBe('calm');
    expect(cellText(normalizeColumn({ id: 'x', value: 'extra.deep' }), rep)).toBe('5');
    expect(cellText(normalizeColumn({ id: 'own', value: 'missing.path' }), rep)).toBe('mine');
    expect(cellText(normalizeColumn({ id: 'f', value: (r) => ({ n: r.iamCe }) }), rep)).toBe('{"n":"nn"}');
    expect(cellText(normalizeColumn('none'), rep)).toBe('');
  });

  it('writes values by the text rule', () => {
    expect([null, undefined, ' a ', 3, false, { a: 1 }].map(asText)).toEqual(['', '', 'a', '3', 'false', '{"a":1}']);
  });
});

describe('view settings', () => {
  it('the record holds version 2 and every key with its default, in order', () => {
    const record = buildViewSettingsRecord({}, { now: new Date('2024-01-02T03:04:05Z') });
    expect(record).toMatchObject({ version: 2, instanceNumber: 1, instanceKey: '', updatedAt: '2024-01-02T03:04:05.000Z' });
    expect(record.settings.map((s) => s.key)).toEqual([
      'instanceNumber', 'instanceKey', 'sourceKind', 'perspective', 'defaultPerspective', 'structureId', 'structureLabel', 'startAddress', 'columns', 'columnsMode',
      'visibleColumnIds', 'columnOrder', 'mode', 'density', 'showHeader', 'showHierarchy', 'showContextPane', 'showOwnerAvatar', 'showRowControls', 'showPerspectiveSelector',
      'showStructureSelector', 'overscan', 'motion', 'physicsMode', 'physicsRestitution', 'physicsFloorRestitution', 'physicsTopAirRows', 'physicsCollisionGap',
    ]);
    const values = viewSettingsValues(record);
    for (const key of Object.keys(VIEW_SETTING_DEFAULTS)) if (key in values) expect(values[key], key).toEqual(VIEW_SETTING_DEFAULTS[key]);
    expect(values).toMatchObject({ sourceKind: 'elements', columns: [], visibleColumnIds: [], showStructureSelector: false });
  });

  it.each([
    ['only the time stamp differs', {}, true],
    ['a new but equal column list', { columns: [{ id: 'a', label: 'A' }] }, true],
    ['the column order changed', { columnOrder: ['b', 'a'] }, false],
    ['a column label changed', { columns: [{ id: 'a', label: 'Other' }] }, false],
    ['the density changed', { density: 'compact' }, false],
    ['the instance changed', { instanceKey: 'other' }, false],
  ])('tells a changed record from the same settings: %s', (_name, change, same) => {
    const inputs = { instanceKey: 'k', columns: [{ id: 'a', label: 'A' }, 'b'], columnOrder: ['a', 'b'], density: 'comfortable' };
    const before = buildViewSettingsRecord(inputs, { now: new Date('2024-01-01T00:00:00Z') });
    const after = buildViewSettingsRecord({ ...inputs, ...change, columns: [...(change.columns ?? [inputs.columns[0]]), 'b'] }, { now: new Date('2024-01-02T00:00:00Z') });
    expect(sameViewSettings(before, after)).toBe(same);
    expect(sameViewSettings(before, null)).toBe(false);
  });

  it('normalises the given values', () => {
    const values = viewSettingsValues(
      buildViewSettingsRecord(
        { instanceNumber: 0, columns: { mode: 'replace', items: ['a', { id: 'b', value: () => 1 }] }, columnOrder: [' b ', 'b', ''], overscan: -3, physicsRestitution: 'x', density: ' ', motion: false },
        { summary: { structureId: 's1', label: 'S', startAddress: '[1]' }, source: { kind: 'iam' } },
      ),
    );
    expect(values).toMatchObject({ instanceNumber: 1, sourceKind: 'iam', structureId: 's1', structureLabel: 'S', startAddress: '[1]', columnsMode: 'replace', visibleColumnIds: ['b'], columnOrder: ['b'], overscan: 0, physicsRestitution: 0, density: 'comfortable', motion: false });
    expect(values.columns[1].value).toBe('b');
  });

  it.each([
    ['a list of pairs', [['density', 'compact']]],
    ['an object', { density: 'compact' }],
    ['a list of key/value items', [{ key: 'density', value: 'compact' }, { key: 'density', value: 'spacious' }]],
    ['named items', [{ name: 'density', settingValue: 'compact' }]],
    ['a record with settings', { version: 2, settings: [{ id: 'density', value: 'compact' }] }],
  ])('stored settings as %s read the same', (_, stored) => {
    expect(readViewSetting(stored, 'density', 'comfortable')).toBe('compact');
    expect(readViewSetting(stored, 'overscan', 6)).toBe(6);
  });
});

describe('row presentation', () => {
  const rep = (fields = {}) => ({ representationId: 'r', elementType: 'Note', elementData: {}, elementDisplay: { label: 'Label' }, ...fields });

  it.each([
    ['12, 200, 7', 'rgb(12, 200, 7)'],
    ['#abc', '#abc'],
    ['#A1B2C3', '#A1B2C3'],
    ['#12345', ''],
    ['1000,1,1', ''],
  ])('colour %s', (input, output) => expect(presentationColor(input)).toBe(output));

  it('a long statement clamps at 7 lines and grows the row 18 pixels per line', () => {
    const shown = rowPresentation(rep({ elementType: 'VessimarStatement', elementData: { Statement: 'x'.repeat(500) } }));
    expect(shown).toMatchObject({ lineClamp: 7, rowHeight: 158, multiline: true });
    expect(rowPresentation(rep({ elementData: { Text: 'x'.repeat(500) } }), { density: 'spacious' })).toMatchObject({ lineClamp: 2, rowHeight: 80 });
    expect(rowPresentation(rep(), { density: 'odd' })).toMatchObject({ lineClamp: 1, rowHeight: 50, multiline: false });
  });

  it('adds colour, image and response controls in order, and the renderer decides height, clamp and tone', () => {
    const shown = rowPresentation(
      rep({ elementType: 'CLR', elementData: { HEX: '#fff', url: 'https://x.org/a.png?s=1', ResponseTotals: { Green: 3, yellow_count: '2', red: -1 } } }),
      { rowRenderers: { clr: (r, ctx) => ({ controls: [{ kind: 'badge' }, { nokind: true }], lineClamp: 9, tone: ctx.density }) } },
    );
    expect(shown.controls.map((c) => c.kind)).toEqual(['color', 'image', 'responseTotals', 'badge']);
    expect(shown.controls[2]).toMatchObject({ id: 'response-totals', green: 3, yellow: 2, red: 0, label: 'Green 3, Yellow 2, Red 0' });
    expect(shown).toMatchObject({ lineClamp: 7, rowHeight: 158, tone: 'comfortable' });
    expect(rowPresentation(rep({ elementDisplay: { label: 'L', rowHeight: 82 } })).rowHeight).toBe(82);
    expect(rowPresentation(rep({ elementData: { url: 'https://x.org/page' } })).controls).toEqual([]);
    expect(rowPresentation(rep({ elementType: 'ImageAsset', elementData: { url: 'https://x.org/page' } })).rowHeight).toBe(72);
  });

  it('reads a colour attribute from the definition and tones questions and agreements', () => {
    const definitions = { Swatch: { element_type: 'Swatch', attributes: [{ name: 'colour' }] } };
    expect(rowPresentation(rep({ elementType: 'Swatch', elementData: { colour: '1,2,3' } }), { elementDefinitions: definitions }).controls[0]).toMatchObject({ id: 'color:rgb(1,2,3)', label: 'Label' });
    expect(rowPresentation(rep({ elementType: 'OpenQuestion' })).tone).toBe('question');
    expect(rowPresentation(rep({ elementType: 'VessimarAgreementPair' })).tone).toBe('agreement');
    expect(rowPresentation(rep({ elementProjection: { semanticTone: 'calm' } })).tone).toBe('calm');
  });

  it('reads response totals from the data itself when no totals object holds a count', () => {
    expect(responseTotals({ ResponseTotals: {}, greenResponses: 4 })).toMatchObject({ green: 4, yellow: 0, red: 0 });
    expect(responseTotals({ other: 1 })).toBeNull();
  });
});

describe('structures', () => {
  it('unwraps the nodes wrapper, normalises keys and counts bracketed ones', () => {
    const structure = normalizeStructure({ structure_id: 's', nodes: { IAMNodes: { ' [1] ': { a: 1 }, '[1][2]': {}, '  ': {}, plain: {} }, NodeCount: 9 } });
    expect(Object.keys(structure.nodes)).toEqual(['[1]', '[1.2]', 'plain']);
    expect(structure.node_count).toBe(2);
    expect(normalizeStructure({ nodes: { IAMNodes: 'x', RootAddress: '[1]' } }).nodes).toEqual({});
  });

  it('marks timelines by _meta or by the root node', () => {
    expect(isTimelineStructure({ nodes: { _meta: { IsTimeline: true } } })).toBe(true);
    expect(isTimelineStructure({ nodes: { '[1]': { IsTimeline: true } } })).toBe(true);
    expect(isTimelineStructure({ nodes: { '[1]': { IsTimeline: 'true' } } })).toBe(false);
  });

  it('normalises a list view reply', () => {
    const view = normalizeListViewReply({ perspective: 'graph', structure_id: 's', node_count: '3', structure: { structure_id: 's', nodes: { '[1]': {} } }, ownerLookup: { u: { label: 'Ada', avatar_url: 'https://a' }, bad: 1 } });
    expect(view).toMatchObject({ kind: 'iam', perspective: 'graph', structureId: 's', nodeCount: 0, structure: { structureId: 's', startAddress: '' }, ownerLookup: { u: { elementOwnerId: 'u', displayLabel: 'Ada', avatarUrl: 'https://a', avatarDataUrl: '' } } });
    expect(Object.keys(view.ownerLookup)).toEqual(['u']);
  });
});

describe('structure services', () => {
  it('need a command caller and every list-view argument', async () => {
    await expect(createStructureServices(null).listStructures()).rejects.toThrow('invokeAuthed service is required');
    const invoke = vi.fn(async () => ({ structure: {} }));
    const services = createStructureServices(invoke);
    await expect(services.loadListView({ structureId: ' ' })).rejects.toThrow('structureId is required');
    await expect(services.loadListView({ structureId: 's', perspective: '' })).rejects.toThrow('perspective is required');
    await services.loadListView({ structureId: 's' });
    expect(invoke).toHaveBeenLastCalledWith('get_universal_element_list_view', { structureId: 's', startAddress: '[1]', perspective: 'list' });
    invoke.mockResolvedValueOnce({ not: 'a list' });
    expect(await services.listStructures()).toEqual([]);
    invoke.mockResolvedValueOnce(7);
    expect(await services.saveStructureNodes({ structureId: 's', nodes: { ' [1] ': {} } })).toEqual({ revision: 7, nodes: { '[1]': {} } });
  });

  it('the store shares one load, keeps the last list on failure and reloads on the window event', async () => {
    const target = new EventTarget();
    let answer = [{ structure_id: 'a', nodes: {} }];
    const invoke = vi.fn(async () => {
      if (answer instanceof Error) throw answer;
      return answer;
    });
    const store = structuresStoreFor(invoke, target);
    expect(structuresStoreFor(invoke, target)).toBe(store);
    await Promise.all([store.load(), store.load()]);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(get(store.structures).map((s) => s.structure_id)).toEqual(['a']);
    answer = new Error('offline');
    await store.load();
    expect(get(store.structures).map((s) => s.structure_id)).toEqual(['a']);
    expect(get(store.loading)).toBe(false);
    answer = [{ structure_id: 'b', nodes: {} }];
    target.dispatchEvent(new CustomEvent(STRUCTURES_CHANGED_EVENT, { detail: { source: 'x' } }));
    await vi.waitFor(() => expect(get(store.structures).map((s) => s.structure_id)).toEqual(['b']));
  });
});

describe('node kinds', () => {
  it('looks kinds up by trimmed upper-case token, NODE when empty, UNKNOWN when not a kind', () => {
    expect(iamNodeKind(' goal ').name).toBe('Goal');
    expect(iamNodeKind('').token).toBe('NODE');
    expect(iamNodeKind('Widget')).toMatchObject({ token: 'UNKNOWN', name: 'Unknown Type', color: 'var(--ui-error)' });
    expect(IAM_NODE_KINDS).toHaveLength(14);
  });

  it('offers the generic kinds, then definitions, filtered by search', () => {
    const definitions = { goal: { element_type: 'GOAL', name: 'Goal' }, note: { element_type: 'Note', name: 'Note' }, iam: { element_type: 'IAMStructure', name: 'IAM' } };
    const entries = typePickerEntries(definitions);
    expect(entries.filter((e) => e.kind === 'generic')).toHaveLength(12);
    expect(entries.filter((e) => e.kind === 'element').map((e) => e.value)).toEqual(['GOAL', 'Note']);
    expect(typePickerEntries(definitions, 'NOT').map((e) => e.label)).toEqual(['Note']);
  });
});
