import { describe, it, expect } from 'vitest';
import { foldByEntry, menuAt, menuEntries } from './iamMenu.js';

const tx = (key, fallback) => fallback;
const ids = (entries) => entries.map((e) => (e.separator ? '|' : `${e.id}${e.disabled ? '!' : ''}`));
const parent = { data: { id: '[1]' } };
const node = (extra = {}) => ({ data: { id: '[1].[2]' }, parent, ...extra });
parent.children = [node(), { data: { id: '[1].[3]' } }];

describe('the IAM node menu', () => {
  it.each([
    ['a leaf outside edit mode', node(), '[1].[2]', {}, ['none!']],
    ['a branch', node({ children: [{}] }), '[1].[2]', {}, ['fold']],
    ['a folded branch', node({ hidden: 3 }), '[1].[2]', {}, ['unfold', 'unfold-siblings']],
    ['a leaf in edit mode', node(), '[1].[2]', { editMode: true, allowMutations: true }, ['|', 'edit', 'child', 'sibling', 'delete']],
    ['edit mode without changes allowed', node(), '[1].[2]', { editMode: true }, []],
    ['the synthetic root in edit mode', node({ children: [{}] }), 'root', { editMode: true, allowMutations: true }, ['fold']],
    ['the only node of a structure', node(), '[1]', { editMode: true, allowMutations: true, lastNode: true }, ['|', 'edit', 'child', 'sibling', 'delete!']],
  ])('offers for %s', (_name, d, key, flags, expected) => {
    expect(ids(menuEntries(d, key, { editMode: false, allowMutations: false, lastNode: false, rootKey: 'root', tx, ...flags }))).toEqual(expected);
  });

  it('opens at the pointer inside the canvas box', () => {
    expect(menuAt('[1]', { clientX: 130, clientY: 90 }, { left: 100, top: 40, width: 600, height: 400 })).toEqual({ key: '[1]', x: 30, y: 50, width: 600, height: 400 });
  });

  it.each([
    ['fold', new Set(), ['[1].[2]'], true],
    ['unfold', new Set(['[1].[2]', '[1].[3]']), ['[1].[3]'], true],
    ['unfold-siblings', new Set(['[1].[2]', '[1].[3]', '[9]']), ['[9]'], true],
    ['edit', new Set(['[1].[2]']), ['[1].[2]'], false],
  ])('folds by the %s entry', (id, folded, after, handled) => {
    expect(foldByEntry(id, node(), '[1].[2]', folded)).toBe(handled);
    expect([...folded]).toEqual(after);
  });
});
