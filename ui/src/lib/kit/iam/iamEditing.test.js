import { describe, it, expect } from 'vitest';
import {
  BUILT_IN_DEFINITIONS,
  attributeType,
  isDateTimeAttribute,
  displayValue,
  convertValue,
  editorForm,
  changeFormType,
  applyForm,
  newChildKey,
  newSiblingKey,
  keysToDelete,
  deleteConfirmText,
  selectableTypes,
  normalizeDockSettings,
  readDockSettings,
  storeDockSettings,
  localDateTimeText,
} from './iamEditing.js';

const A = (name, attribute_type, extra = {}) => ({ name, attribute_type, ...extra });
const START = Math.floor(new Date(2026, 2, 4, 9, 30).getTime() / 1000);

describe('attribute types', () => {
  it('read the type lower-cased, string when absent, numeric as number; date-times by type or name', () => {
    expect([attributeType({}), attributeType(A('x', 'Numeric')), attributeType(A('x', 'INTEGER'))]).toEqual(['string', 'number', 'integer']);
    expect([isDateTimeAttribute(A('x', 'timestamp')), isDateTimeAttribute(A('DueAt')), isDateTimeAttribute(A('due', 'string'))]).toEqual([true, true, false]);
  });

  it('give the kinds their built-in attributes, EVENT with Start and Finish first', () => {
    expect(BUILT_IN_DEFINITIONS.EVENT.attributes.map((a) => a.name)).toEqual(['Start', 'Finish', 'quantity', 'relationships', 'dependencies']);
    expect(BUILT_IN_DEFINITIONS.TASK.attributes.map((a) => a.attribute_type)).toEqual(['integer', 'array', 'array']);
    expect(BUILT_IN_DEFINITIONS.UNKNOWN).toBeUndefined();
  });
});

describe('the inspector form', () => {
  it.each([
    [A('Start', 'datetime'), START, localDateTimeText(START)],
    [A('Start', 'datetime'), '2026-01-02T03:04:05Z', '2026-01-02T03:04'],
    [A('Start', 'datetime'), 'soon', ''],
    [A('Start', 'datetime'), -5, ''],
    [A('flag', 'boolean'), 'true', true],
    [A('flag', 'boolean'), undefined, false],
    [A('n', 'integer'), 4, '4'],
    [A('n', 'number'), undefined, ''],
    [A('list', 'array'), ['a', 1], '[\n  "a",\n  1\n]'],
    [A('obj', 'object'), '{"a":1}', '{"a":1}'],
    [A('name', 'string', { default_value: 'dflt' }), undefined, 'dflt'],
  ])('%j shows %j as %j', (attribute, value, shown) => expect(displayValue(attribute, value)).toEqual(shown));

  it.each([
    [A('Start', 'datetime'), localDateTimeText(START), { value: START }],
    [A('Start', 'datetime'), '', { value: undefined }],
    [A('Start', 'datetime'), 'tomorrow', { error: 'Invalid date/time for Start' }],
    [A('Start', 'datetime'), '2026-02-30T10:00', { error: 'Invalid date/time for Start' }],
    [A('flag', 'boolean'), true, { value: true }],
    [A('flag', 'boolean'), 'no', { value: false }],
    [A('quantity', 'integer'), '12.7', { value: 12 }],
    [A('quantity', 'integer'), 'x', { error: 'Expected an integer for quantity' }],
    [A('quantity', 'integer'), ' ', { value: undefined }],
    [A('w', 'number'), '2.5', { value: 2.5 }],
    [A('w', 'number'), '2,5', { error: 'Expected a number for w' }],
    [A('r', 'array'), '["a"]', { value: ['a'] }],
    [A('r', 'array'), '{}', { error: 'Expected a JSON array for r' }],
    [A('o', 'object'), '[]', { error: 'Expected a JSON object for o' }],
    [A('o', 'object'), 'null', { error: 'Expected a JSON object for o' }],
    [A('o', 'object'), '  ', { value: undefined }],
    [A('b', 'binary'), 'AAEC', { value: 'AAEC' }],
    [A('s'), '  keep  ', { value: '  keep  ' }],
    [A('s'), '   ', { value: undefined }],
  ])('%j converts %j to %j', (attribute, input, result) => expect(convertValue(attribute, input)).toEqual(result));

  it('reports the JSON parser message for a broken object', () => {
    expect(convertValue(A('o', 'object'), '{').error).toMatch(/JSON|Expected|Unexpected/);
  });

  const DEFS = { Note: { element_type: 'Note', name: 'Note', label_key: 'title', attributes: [{ name: 'title' }, A('body', 'string'), A('quantity', 'integer')] } };

  it('fills the form from the node, keeps shared values on a type change, and applies with conversions', () => {
    const node = { elementType: 'TASK', label: 'Plan', ce: 'v1', quantity: 3, relationships: ['a'] };
    const form = editorForm(node, DEFS);
    expect(form).toMatchObject({ label: 'Plan', selectedType: 'TASK', ce: 'v1', values: { quantity: '3', relationships: '[\n  "a"\n]', dependencies: '' } });
    const changed = changeFormType({ ...form, values: { ...form.values, quantity: '7' } }, node, DEFS, 'Note');
    expect(changed.values).toEqual({ body: '', quantity: '7' });
    const applied = applyForm(node, { ...changed, label: ' Plan B ', ce: '' }, DEFS);
    expect(applied.node).toEqual({ elementType: 'Note', label: 'Plan B', title: 'Plan B', quantity: 7 });
  });

  it('keeps the node when an attribute does not convert and returns the errors', () => {
    const node = { elementType: 'EVENT', label: 'Launch' };
    const form = editorForm(node, {});
    const result = applyForm(node, { ...form, values: { ...form.values, Start: 'x', quantity: 'many' } }, {});
    expect(result).toEqual({ errors: { Start: 'Invalid date/time for Start', quantity: 'Expected an integer for quantity' } });
    expect(applyForm(node, { ...form, values: { ...form.values, Start: localDateTimeText(START) } }, {}).node).toEqual({ elementType: 'EVENT', label: 'Launch', Start: START });
  });

  it('lists the generic kinds not defined, then the definitions except IAMStructure, filtered', () => {
    const entries = selectableTypes({ ...DEFS, IAMStructure: { element_type: 'IAMStructure', name: 'Structure' }, TASK: { element_type: 'TASK', name: 'My task' } }, '');
    expect(entries.filter((e) => e.kind === 'element').map((e) => e.value)).toEqual(['TASK', 'Note']);
    expect(entries.some((e) => e.kind === 'generic' && e.value === 'TASK')).toBe(false);
    expect(selectableTypes(DEFS, 'goa').map((e) => e.value)).toEqual(['GOAL']);
  });
});

describe('adding and deleting', () => {
  it.each([
    [['[1]', '[1.1]', '[1.3]'], '[1]', '[1.4]'],
    [['[1]'], '[1]', '[1.1]'],
    [['[1]', '[1.2]', '[TL][A][1.7]'], '[1]', '[1.3]'],
    [['[TL][A][1]', '[TL][A][1.2]'], '[TL][A][1]', '[TL][A][1.3]'],
  ])('a child of %s among %j is %s', (keys, parent, child) => expect(newChildKey(keys, parent)).toBe(child));

  it.each([
    [['[1]', '[2]'], '[2]', '[3]'],
    [['[1]', '[1.1]', '[1.2]'], '[1.1]', '[1.3]'],
  ])('a sibling among %j of %s is %s', (keys, key, sibling) => expect(newSiblingKey(keys, key)).toBe(sibling));

  it('deletes the node and only the keys under it, and words the question', () => {
    expect(keysToDelete(['[1]', '[1.1]', '[1.1.2]', '[1.10]', '[1.2]'], '[1.1]')).toEqual(['[1.1]', '[1.1.2]']);
    expect(deleteConfirmText({ label: 'Plan' }, '[1]', true)).toBe('Delete "Plan" and all its children?');
    expect(deleteConfirmText({ label: ' ' }, '[1.2]', false)).toBe('Delete "[1.2]"?');
  });
});

describe('dock settings', () => {
  it.each([
    [null, { docked: true, position: 'right', size: 380 }],
    [{ position: 'right', size: 2000 }, { docked: true, position: 'right', size: 900 }],
    [{ position: 'middle', size: 100, docked: false }, { docked: false, position: 'right', size: 280 }],
    [{ position: 'top', size: 800.6 }, { docked: true, position: 'top', size: 720 }],
    [{ position: 'bottom', size: 300.4 }, { docked: true, position: 'bottom', size: 300 }],
  ])('%j reads as %j', (stored, settings) => expect(normalizeDockSettings(stored)).toEqual(settings));

  it('reads defaults from unreadable text and ignores a failing store', () => {
    const store = new Map([['view.panel.iam.inspector', '{oops']]);
    const storage = { getItem: (k) => store.get(k) ?? null, setItem: (k, v) => store.set(k, v) };
    expect(readDockSettings(storage)).toEqual({ docked: true, position: 'right', size: 380 });
    storeDockSettings({ docked: false, position: 'left', size: 500 }, storage);
    expect(readDockSettings(storage)).toEqual({ docked: false, position: 'left', size: 500 });
    expect(() => storeDockSettings({}, { setItem: () => { throw new Error('full'); } })).not.toThrow();
  });
});
