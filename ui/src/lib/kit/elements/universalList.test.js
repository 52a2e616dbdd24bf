import { describe, it, expect, vi } from 'vitest';
import {
  readPhysicsMode, effectiveListInputs, listRowHeight, effectiveStructure, syntheticIamSource, offeredPerspectives, normalizePerspective, choosePerspective,
  foldRepresentations, layoutRows, renderedWindow, hierarchyWidth, gridTemplate, resolveRowComponent, ownerInitials, seedColumnChoice, moveColumn, toggleColumn,
  dropPlacement, applyDrop, rowAtY, edgeScrollStep, settleSignature,
} from './universalList.js';
import { buildRepresentations } from './sources.js';

const node = (id, label = id) => ({ id, type: 'TASK', label, ce: 'nn', quantity: 1 });
const tree = () =>
  buildRepresentations({
    kind: 'iam',
    structure: { nodes: { '[1]': node('a'), '[1.1]': node('b'), '[1.1.1]': node('c'), '[1.2]': node('d'), '[2]': node('e') } },
  });
const flat = (count) => buildRepresentations({ kind: 'elements', elements: Array.from({ length: count }, (_, i) => ({ element_id: `E${i}`, element_type: 'Note' })) });
const ids = (list) => list.map((r) => r.representationId ?? r.representation.representationId);

describe('inputs and view settings', () => {
  it.each([
    [true, false, true], [0, true, false], [2, false, true], [' Yes ', false, true], ['OFF', true, false], ['maybe', true, true], [null, false, false], [NaN, true, true],
  ])('physics mode %j (input %j) reads %j', (value, fallback, expected) => expect(readPhysicsMode(value, fallback)).toBe(expected));

  it('lets stored settings win over inputs, except perspective, structure label and structure id', () => {
    const inputs = effectiveListInputs(
      { density: 'comfortable', perspective: 'graph', structureLabel: '', selectedStructureId: null, physicsMode: false, physicsRestitution: 5, overscan: 6 },
      [['density', 'compact'], ['perspective', 'timeline'], ['structureLabel', 'Stored'], ['structureId', 's9'], ['physicsMode', 'on'], ['overscan', -2]],
    );
    expect(inputs).toMatchObject({ density: 'compact', perspective: 'graph', structureLabel: 'Stored', selectedStructureId: 's9', physicsMode: true, physicsRestitution: 1, overscan: 0 });
  });

  it.each([
    [{ rowHeight: 90 }, 90],
    [{ mode: 'dynamic-input', dynamicInputRowHeight: 40 }, 62],
    [{ mode: 'dynamic-input', dynamicInputRowHeight: 'x' }, 62],
    [{ mode: 'dynamic-input' }, 132],
    [{ density: 'spacious' }, 62],
    [{ density: 'huge' }, 50],
  ])('row height for %j is %d', (input, height) => expect(listRowHeight(input)).toBe(height));
});

describe('structure and perspectives', () => {
  const timeline = { structure_id: 'T', element_topic: 'World', nodes: { _meta: { IsTimeline: true }, '[1]': node('a') } };
  it('takes the selected record when the source names no other structure', () => {
    const { structure, label } = effectiveStructure({ source: { kind: 'elements', elements: [] }, summary: { structureId: '' }, availableStructures: [timeline], selectedStructureId: 'T' });
    expect(structure).toMatchObject({ structure_id: 'T', label: 'World', element_topic: 'World', is_undeletable: true, is_deletable: false });
    expect(label).toBe('World');
    expect(offeredPerspectives(structure)).toEqual(['list', 'graph', 'timeline']);
  });

  it('keeps the source\'s own structure when the selected record is another one, and none without nodes', () => {
    const source = { kind: 'iam', structureId: 'S', label: 'Own', structure: { nodes: { '[1]': node('x') } } };
    const { structure } = effectiveStructure({ source, summary: { structureId: 'S', label: 'Own' }, availableStructures: [timeline], selectedStructureId: 'T' });
    expect(structure).toMatchObject({ structure_id: 'S', label: 'World' });
    expect(offeredPerspectives(structure)).toEqual(['list', 'graph']);
    expect(effectiveStructure({ source: { kind: 'iam', structure: { nodes: {} } }, summary: {} }).structure).toBeNull();
    expect(offeredPerspectives(null)).toEqual(['list']);
    expect(syntheticIamSource({ structure_id: 'S', label: 'L', nodes: {} }, {})).toMatchObject({ kind: 'iam', startAddress: '[1]', elementLookup: {}, ownerLookup: {} });
  });

  it('normalises and chooses perspectives', () => {
    expect([' IAM_Graph_Visualizer ', 'timeline', 'table', ''].map(normalizePerspective)).toEqual(['graph', 'timeline', 'list', 'list']);
    expect(choosePerspective({ requested: 'graph', offered: ['list'] })).toBe('list');
    expect(choosePerspective({ requested: 'timeline', defaultPerspective: 'graph', offered: ['list', 'graph'] })).toBe('graph');
    expect(choosePerspective({ defaultPerspective: 'graph', sourcePerspective: 'timeline', offered: ['list', 'graph', 'timeline'] })).toBe('graph');
    expect(choosePerspective({ sourcePerspective: 'timeline', offered: ['list', 'graph', 'timeline'] })).toBe('timeline');
  });
});

describe('folding and layout', () => {
  it('folding a parent hides its whole subtree, and marks parents and folded rows', () => {
    const reps = tree();
    const open = foldRepresentations(reps);
    expect(open.rows.map((r) => [r.hierarchyKey, r.hasChildren])).toEqual([['[1]', true], ['[1.1]', true], ['[1.1.1]', false], ['[1.2]', false], ['[2]', false]]);
    expect(open.deepest).toBe(2);
    const folded = foldRepresentations(reps, new Set(['[1]']));
    expect(ids(folded.rows)).toEqual(['[1]', '[2]']);
    expect(folded.rows[0].isCollapsed).toBe(true);
    expect(ids(foldRepresentations(reps, new Set(['[1.1]'])).rows)).toEqual(['[1]', '[1.1]', '[1.2]', '[2]']);
  });

  it('renders only the rows around the visible window, overscan included', () => {
    const rows = Array.from({ length: 10000 }, () => ({ height: 50 }));
    const layout = layoutRows(rows);
    expect(layout.total).toBe(500000);
    expect(renderedWindow(layout, 0, 600, 6)).toEqual({ first: 0, end: 18 });
    expect(renderedWindow(layout, 100000, 600, 6)).toEqual({ first: 1994, end: 2018 });
    expect(renderedWindow(layout, 499400, 600, 6)).toEqual({ first: 9982, end: 10000 });
    expect(renderedWindow(layoutRows([]), 0, 600, 6)).toEqual({ first: 0, end: 0 });
    expect(layoutRows([{ height: 20 }], { minHeight: 62 }).total).toBe(62);
    expect([rowAtY(layout, -5), rowAtY(layout, 75), rowAtY(layout, 1e9)]).toEqual([0, 1, 9999]);
  });

  it('writes the hierarchy width and grid template', () => {
    expect(hierarchyWidth(2)).toBe('4.95rem');
    expect(hierarchyWidth(0)).toBe('3.00rem');
    expect(gridTemplate([{ width: 'minmax(7rem, 0.8fr)' }, {}], { showHierarchy: false, showOwnerAvatar: true, showRowControls: false })).toBe(
      'var(--uel-grip-width) var(--uel-owner-width) var(--uel-icon-width) minmax(7rem, 0.8fr) minmax(8rem, 1fr)',
    );
  });

  it('writes a narrow list\'s template: the hierarchy keeps its width and the columns give way', () => {
    const flags = { showHierarchy: true, showOwnerAvatar: false, showRowControls: false, compact: true };
    expect(gridTemplate([{ width: 'minmax(7rem, 0.8fr)' }, { width: '6rem' }, {}], flags)).toBe(
      'var(--uel-grip-width) var(--uel-hierarchy-width) var(--uel-icon-width) minmax(0, 0.8fr) 6rem minmax(0, 1fr)',
    );
  });

  it('signs the visible rows by count, first and last id', () => {
    expect(settleSignature(foldRepresentations(tree()).rows)).toBe('5|[1]|[2]');
    expect(settleSignature([])).toBe('0');
  });
});

describe('row components and owners', () => {
  const Page = {};
  const Fallback = {};
  const rep = (fields) => ({ representationKind: 'element-projection', elementType: '', elementProjection: { projectionType: 'orl-journey-member' }, ...fields });
  it('looks components up by type, projection type, case, kind, default and *', () => {
    expect(resolveRowComponent(rep({}), { 'orl-journey-member': Page })).toBe(Page);
    expect(resolveRowComponent(rep({ elementType: 'Note' }), { note: Page })).toBe(Page);
    expect(resolveRowComponent(rep({ elementType: 'Note' }), { NOTE: Page })).toBe(Page);
    expect(resolveRowComponent(rep({ elementType: 'Note' }), { 'element-projection': Page, '*': Fallback })).toBe(Page);
    expect(resolveRowComponent(rep({ elementType: 'Note' }), { '*': Fallback })).toBe(Fallback);
    expect(resolveRowComponent(rep({}), {})).toBeNull();
    expect(resolveRowComponent(rep({}), { '*': Fallback }, () => null)).toBeNull();
  });

  it('gives initials from the first two words', () => {
    expect([ownerInitials('ada byron lovelace'), ownerInitials(' Cy '), ownerInitials('')]).toEqual(['AB', 'C', '']);
  });
});

describe('columns in the settings popover', () => {
  const base = ['a', 'b', 'c'];
  it('seeds from stored settings, known ids only, all when empty', () => {
    expect(seedColumnChoice(base, ['c', 'x', 'c'], ['c', 'b'])).toEqual({ order: ['c', 'a', 'b'], visible: ['c', 'b'] });
    expect(seedColumnChoice(base, [], ['zz'])).toEqual({ order: base, visible: base });
  });

  it('moves within bounds and never hides the last visible column', () => {
    expect(moveColumn(base, 'b', -1)).toEqual(['b', 'a', 'c']);
    expect(moveColumn(base, 'a', -1)).toBe(base);
    expect(toggleColumn(['a'], 'a')).toEqual(['a']);
    expect(toggleColumn(['a', 'b'], 'a')).toEqual(['b']);
    expect(toggleColumn(['a'], 'c')).toEqual(['a', 'c']);
  });
});

describe('drag and drop', () => {
  it('in flat mode places before or after by the pointer\'s half, and emits nothing for its own place', () => {
    const reps = flat(4);
    const after = dropPlacement({ reps, draggedIndex: 0, targetIndex: 2, relative: 0.7, mode: 'flat' });
    expect(after).toMatchObject({ placement: 'after', depth: 0 });
    expect(ids(applyDrop(reps, 0, after).draggedElementRepresentations)).toEqual(['E0']);
    expect(applyDrop(reps, 0, after)).toMatchObject({ fromIndex: 0, targetIndex: 2, toIndex: 2, orderedRepresentationIds: ['E1', 'E2', 'E0', 'E3'] });
    const back = dropPlacement({ reps, draggedIndex: 1, targetIndex: 2, relative: 0.1, mode: 'flat' });
    expect(applyDrop(reps, 1, back)).toBeNull();
    expect(dropPlacement({ reps, draggedIndex: 1, targetIndex: 1, relative: 0.1, mode: 'flat' })).toBeNull();
    expect(dropPlacement({ reps: flat(1), draggedIndex: 0, targetIndex: 0, relative: 0.1, mode: 'flat' })).toBeNull();
  });

  it('in hierarchical mode drops inside, moves the subtree and refuses its own subtree', () => {
    const reps = tree();
    const inside = dropPlacement({ reps, draggedIndex: 1, targetIndex: 4, relative: 0.5, mode: 'hierarchical' });
    expect(inside).toMatchObject({ placement: 'inside', depth: 1 });
    expect(inside.parentElementRepresentation.representationId).toBe('[2]');
    expect(applyDrop(reps, 1, inside).orderedRepresentationIds).toEqual(['[1]', '[1.2]', '[2]', '[1.1]', '[1.1.1]']);
    expect(dropPlacement({ reps, draggedIndex: 1, targetIndex: 2, relative: 0.5, mode: 'hierarchical' })).toBeNull();
    const before = dropPlacement({ reps, draggedIndex: 3, targetIndex: 1, relative: 0.1, mode: 'hierarchical' });
    expect(before).toMatchObject({ placement: 'before', depth: 1 });
    expect(before.parentElementRepresentation.representationId).toBe('[1]');
    const afterSubtree = dropPlacement({ reps, draggedIndex: 4, targetIndex: 1, relative: 0.9, mode: 'hierarchical' });
    expect(applyDrop(reps, 4, afterSubtree).orderedRepresentationIds).toEqual(['[1]', '[1.1]', '[1.1.1]', '[2]', '[1.2]']);
  });

  it('a veto refuses, a refused inside falls back to before or after, and a throwing veto is logged and refuses', () => {
    const reps = tree();
    const noInside = dropPlacement({ reps, draggedIndex: 3, targetIndex: 4, relative: 0.6, mode: 'hierarchical', canDrop: (p) => p.placement !== 'inside' });
    expect(noInside.placement).toBe('after');
    const logged = vi.fn();
    expect(dropPlacement({ reps, draggedIndex: 3, targetIndex: 4, relative: 0.1, mode: 'flat', canDrop: () => { throw new Error('no'); }, onVetoError: logged })).toBeNull();
    expect(logged).toHaveBeenCalledOnce();
    expect(dropPlacement({ reps, draggedIndex: 3, targetIndex: 4, relative: 0.1, mode: 'flat', canDrop: () => false })).toBeNull();
  });

  it('scrolls by a third of a row near the viewport\'s edges', () => {
    expect(edgeScrollStep({ pointerY: 105, viewportTop: 100, viewportHeight: 600, rowHeight: 50 })).toBeCloseTo(-50 / 3);
    expect(edgeScrollStep({ pointerY: 690, viewportTop: 100, viewportHeight: 600, rowHeight: 50 })).toBeCloseTo(50 / 3);
    expect(edgeScrollStep({ pointerY: 400, viewportTop: 100, viewportHeight: 600, rowHeight: 50 })).toBe(0);
  });
});
