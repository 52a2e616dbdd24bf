import { describe, it, expect } from 'vitest';
import {
  buildTree,
  layoutTree,
  linkPath,
  branchIds,
  nodeSubtext,
  nodeTitle,
  nodeTone,
  searchResults,
  stepResult,
  structureKind,
  isWizardStructure,
  fitTransform,
  dragWeights,
  ORIENTATIONS,
  SCALE_MAX,
} from './iamTree.js';

const NODES = {
  '[1]': { type: 'ROOT', label: 'Plan' },
  '[1.1]': { type: 'TASK', label: 'Alpha', ce: 'v18', quantity: 3 },
  '[1.1.1]': { type: 'subtask', label: 'Alpha one' },
  '[1.2]': { elementType: 'Question', label: 'Beta' },
  '[1.3]': { type: 'GOAL', label: 'Gamma' },
};
const at = (layout, id) => layout.nodes.find((d) => d.data.id === id);
const point = (layout, id) => [Math.round(at(layout, id).px), Math.round(at(layout, id).py)];

describe('tree building', () => {
  it('hangs [1] and [2] under a synthetic root labelled by the root text, and keeps an orphan as a root', () => {
    const tree = buildTree({ '[1]': { label: '' }, '[2]': { label: 'B' }, '[2.5.1]': { label: 'orphan' } }, { rootLabel: 'System' });
    expect(tree.id).toBe('__ROOT__');
    expect(tree.label).toBe('System');
    expect(tree.children.map((c) => c.id)).toEqual(['[1]', '[2]', '[2.5.1]']);
    expect(buildTree({ '[1.5]': { label: 'alone' } }).id).toBe('[1.5]');
    expect(buildTree({})).toBeNull();
  });

  it('merges normalised keys (the later wins), hangs a timeline node under its timeline, and names unknown types once each', () => {
    const unknown = [];
    const tree = buildTree(
      { '[1]': { type: 'ROOT', label: 'old' }, ' [1] ': { label: 'new', value: 'x1' }, '[1.1]': { type: 'Widget' }, '[1.2]': { type: 'Note' }, '[TL][A][3]': { label: 't' } },
      { elementDefinitions: { Note: { element_type: 'Note', name: 'Note', icon: '<svg/>' } }, onUnknownType: (t) => unknown.push(t) },
    );
    expect(tree.id).toBe('__ROOT__');
    const one = tree.children.find((c) => c.id === '[1]');
    expect([one.label, one.ce, one.type]).toEqual(['new', 'x1', 'ROOT']);
    expect(one.children.map((c) => [c.type, c.elementType])).toEqual([['UNKNOWN', 'Widget'], ['UNKNOWN', 'Note']]);
    expect(unknown).toEqual(['Widget']);
    const withTimeline = buildTree({ '[TL]': { label: 'line' }, '[TL][A][3]': { label: 't' } });
    expect(withTimeline.children.map((c) => [c.id, c.timeline, c.domain, c.addr])).toEqual([['[TL][A][3]', 'TL', 'A', '3']]);
  });

  it('writes titles and subtexts: address, kind, ce unless nn, quantity when set', () => {
    const tree = buildTree(NODES);
    const alpha = tree.children[0];
    expect(nodeSubtext(alpha)).toBe('[1.1] | Task | ce:v18 | qty:3');
    expect(nodeSubtext(tree)).toBe('[1] | Root');
    expect(nodeTitle({ id: '__ROOT__', label: '' })).toBe('System');
    expect(nodeTitle({ id: '[1]', label: '' }, (k, f) => `${k}/${f}`)).toBe('iam_no_label/No label');
    const t = buildTree({ '[1]': {}, '[2][D][4]': { type: 'Thing' } });
    expect(nodeSubtext(t.children[1])).toBe('[2] [D] [4] | Thing');
    expect([nodeTone({ type: 'QUESTION' }), nodeTone({ elementType: 'VessimarAgreementPair' }), nodeTone({ elementType: 'SelfQuestion' }), nodeTone({ type: 'TASK' })]).toEqual(['question', 'agreement', 'question', '']);
  });
});

describe('layouts', () => {
  const tree = buildTree(NODES);

  it.each([
    ['LR', (p) => p['[1.1]'][0] === 260 && p['[1.1.1]'][0] === 520 && p['[1.1]'][1] < p['[1.2]'][1]],
    ['RL', (p) => p['[1.1]'][0] === -260 && p['[1.1.1]'][0] === -520],
    ['TB', (p) => p['[1.1]'][1] === 140 && p['[1.1.1]'][1] === 280 && p['[1.1]'][0] < p['[1.2]'][0]],
    ['BT', (p) => p['[1.1]'][1] === -140 && p['[1.1.1]'][1] === -280],
    ['IL', (p) => p['[1]'].join() === '0,0' && p['[1.1]'].join() === '40,74' && p['[1.1.1]'].join() === '80,148' && p['[1.2]'].join() === '40,222' && p['[1.3]'].join() === '40,296'],
    ['HS', (p) => p['[1.1]'][0] === 260 && p['[1.2]'][0] === -260 && p['[1.3]'][0] === 260 && p['[1.1.1]'][0] === 520],
    ['CO', (p) => p['[1]'].join() === '0,0' && [['[1.1]', 220], ['[1.1.1]', 440], ['[1.3]', 220]].every(([id, r]) => Math.abs(Math.hypot(...p[id]) - r) <= 1)],
    ['VS', (p) => p['[1]'].join() === '0,0' && Math.abs(Math.hypot(...p['[1.1]']) - 200) <= 1 && Math.abs(Math.hypot(...p['[1.1.1]']) - 400) <= 1],
  ])('%s places the nodes where it should', (orientation, holds) => {
    const layout = layoutTree(tree, orientation);
    const points = Object.fromEntries(layout.nodes.map((d) => [d.data.id, point(layout, d.data.id)]));
    expect(holds(points), JSON.stringify(points)).toBe(true);
    expect(layout.links).toHaveLength(4);
  });

  it('sector layout gives the first root child the sector at the bottom (π/2) and the others their turn', () => {
    const layout = layoutTree(buildTree({ '[1]': {}, '[1.1]': {}, '[1.2]': {}, '[1.3]': {}, '[1.4]': {} }), 'VS');
    expect(layout.nodes.filter((d) => d.depth === 1).map((d) => Math.round((d.x * 180) / Math.PI))).toEqual([90, 180, 270, 360]);
  });

  it('folded nodes hide their children and count what they hide', () => {
    const layout = layoutTree(tree, 'LR', new Set(['[1.1]']));
    expect(layout.nodes.map((d) => d.data.id)).toEqual(['[1]', '[1.1]', '[1.2]', '[1.3]']);
    expect(at(layout, '[1.1]').hidden).toBe(1);
    expect([...branchIds(tree)]).toEqual(['[1]', '[1.1]']);
    expect(layoutTree(tree, 'LR', branchIds(tree)).nodes).toHaveLength(1);
  });

  it.each([
    ['LR', 'M0,0C130,0 130,-96 260,-96'],
    ['TB', 'M0,0C0,70 -260,70 -260,140'],
    ['IL', 'M0,0V74H40'],
  ])('%s draws the link to its first child as %s', (orientation, path) => {
    const layout = layoutTree(tree, orientation);
    const link = layout.links.find((l) => l.id === '[1.1]');
    expect(linkPath(orientation, link.source, link.target)).toBe(path);
  });

  it('draws a radial link through the middle radius, and follows drag offsets', () => {
    const layout = layoutTree(buildTree({ '[1]': {}, '[1.1]': {} }), 'CO');
    const link = layout.links[0];
    expect(linkPath('CO', link.source, link.target)).toMatch(/^M0,0C/);
    const moved = linkPath('IL', ...(() => { const l = layoutTree(buildTree({ '[1]': {}, '[1.1]': {} }), 'IL').links[0]; return [l.source, l.target]; })(), new Map([['[1.1]', [10, 5]]]));
    expect(moved).toBe('M0,0V79H50');
  });
});

describe('search, kind, camera and drag', () => {
  const layout = layoutTree(buildTree(NODES), 'IL');

  it('finds labels containing the trimmed lower-cased term, in tree order, and steps around', () => {
    expect(searchResults(layout.nodes, ' ALPHA ').map((d) => d.data.id)).toEqual(['[1.1]', '[1.1.1]']);
    expect(searchResults(layout.nodes, 'zzz')).toEqual([]);
    expect(searchResults(layout.nodes, '  ')).toEqual([]);
    expect([stepResult(-1, 1, 3), stepResult(2, 1, 3), stepResult(0, -1, 3), stepResult(null, -1, 3), stepResult(0, 1, 0)]).toEqual([0, 0, 2, 1, -1]);
  });

  it.each([
    [{ wizard_mode: true, iam_type: 'Timeline' }, 'iam_structure_kind_wizard', true],
    ['{"iam_type":"UserSettings"}', 'iam_structure_kind_user_settings', false],
    [{ iam_type: 'Wizard' }, 'iam_structure_kind_wizard', true],
    [{ iam_type: 'Mine' }, 'iam_structure_kind_custom', false],
    [null, 'iam_structure_kind_unknown', false],
  ])('meta data %j is kind %s (wizard: %s)', (meta, key, wizard) => {
    expect(structureKind({ element_meta_data: meta }).labelKey).toBe(key);
    expect(isWizardStructure({ element_meta_data: meta })).toBe(wizard);
  });

  it('fits one node at the largest scale, centred, and narrows the limits', () => {
    const single = layoutTree(buildTree({ '[1]': { label: 'x' } }), 'LR');
    const fit = fitTransform(single.nodes, 1000, 600);
    expect(fit.k).toBe(SCALE_MAX);
    expect([fit.x, fit.y]).toEqual([500, 300]);
    expect(fit.scaleExtent).toEqual([0.8 * SCALE_MAX, SCALE_MAX]);
    expect(fitTransform(single.nodes, 0, 600)).toBeNull();
    const wide = fitTransform(layout.nodes, 400, 400, { depth: 0 });
    expect(wide.k).toBeCloseTo((0.86 * 400) / 220);
  });

  it('weighs the pressed branch 1, its ancestors 0.5 and the rest 0.15', () => {
    const weights = dragWeights(layout.nodes, at(layout, '[1.1]'));
    expect(Object.fromEntries(weights)).toEqual({ '[1]': 0.5, '[1.1]': 1, '[1.1.1]': 1, '[1.2]': 0.15, '[1.3]': 0.15 });
  });

  it('lays out every orientation of a 500-node tree', () => {
    const nodes = { '[1]': { label: 'root' } };
    for (let i = 1; i <= 20; i++) for (let j = 1; j <= 24; j++) nodes[`[1.${i}.${j}]`] = { label: `n ${i}.${j}` };
    for (let i = 1; i <= 20; i++) nodes[`[1.${i}]`] = { label: `b ${i}` };
    const big = buildTree(nodes);
    for (const orientation of ORIENTATIONS) {
      const laid = layoutTree(big, orientation);
      expect(laid.nodes).toHaveLength(501);
      expect(laid.nodes.every((d) => Number.isFinite(d.px) && Number.isFinite(d.py))).toBe(true);
    }
  });
});
