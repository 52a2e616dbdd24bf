import { describe, it, expect } from 'vitest';
import { render } from 'svelte/server';
import StructureGrid from './StructureGrid.svelte';
import TextInputField from '../TextInputField.svelte';
import CheckboxField from '../CheckboxField.svelte';
import { structureKind, structureGridRow, structureGridScale } from './structureGrid.js';

const html = (component, props = {}) => render(component, { props }).body.replace(/<!--[^>]*-->/g, '');

describe('structure grid', () => {
  it.each([
    ['{"iam_type":"Timeline"}', 'timeline', 'iam_structure_kind_timeline'],
    ['Timeline', 'timeline', 'iam_structure_kind_timeline'],
    ['{"foo":1}', 'custom', 'iam_structure_kind_custom'],
    ['', 'unknown', 'iam_structure_kind_unknown'],
    ['{"wizard_mode":true,"iam_type":"UserIAM"}', 'wizard', 'iam_structure_kind_wizard'],
    [{ iam_type: 'MaterialColorPalette' }, 'palette', 'iam_structure_kind_palette'],
  ])('metadata %j is the %s kind', (meta, tone, key) => {
    expect(structureKind({ element_meta_data: meta })).toMatchObject({ kindTone: tone, kindLabelKey: key });
  });

  it('reads rows: a node count given as text is 0, the id is the second label when it differs', () => {
    expect(structureGridRow({ structure_id: ' s1 ', element_topic: 'Plan', node_count: '12', is_undeletable: true })).toMatchObject({
      structureId: 's1', displayLabel: 'Plan', secondaryLabel: 's1', nodeCount: 0, isUndeletable: true,
    });
    expect(structureGridRow({ structure_id: 's2', node_count: 3 })).toMatchObject({ displayLabel: 's2', secondaryLabel: '', nodeCount: 3 });
  });

  it('scales with its width and turns compact below 220 pixels', () => {
    expect(structureGridScale(280)).toMatchObject({ scale: 1, toolbarIcon: 15, lockIcon: 12, compact: false });
    expect(structureGridScale(100)).toMatchObject({ scale: 0.72, toolbarIcon: 12, lockIcon: 10, compact: true });
    expect(structureGridScale(undefined).scale).toBe(1);
  });

  it('shows no toolbar buttons without mutations, even when rename and delete are allowed', () => {
    const structures = [{ structure_id: 'a', element_topic: 'A', is_undeletable: true }];
    const locked = html(StructureGrid, { structures, canRenameSelected: true, canDeleteSelected: true, selectedStructureId: 'a' });
    expect(locked).not.toMatch(/class="structure-grid-tool[ "]/);
    expect(locked).toContain('aria-pressed="true"');
    expect(locked).toContain('title="iam_structure_undeletable"');
    const open = html(StructureGrid, { structures, allowMutations: true, canRenameSelected: true });
    expect(open.match(/class="structure-grid-tool[ "]/g)).toHaveLength(3);
    expect(open).toMatch(/aria-label="iam_structure_delete"[^>]*disabled/);
    expect(html(StructureGrid, { loading: true })).toContain('iam_loading_structures');
    expect(html(StructureGrid, {})).toContain('iam_no_structures_found');
  });
});

describe('form kit', () => {
  const attributes = { step: 1, min: 2, max: 3, maxLength: 9, autocomplete: 'off', inputMode: 'numeric', ariaExpanded: true, role: 'combobox' };
  it.each([
    ['password', ['maxlength="9"', 'autocomplete="off"'], ['step=', 'role=']],
    ['email', [], ['step=', 'maxlength=', 'role=', 'autocomplete=']],
    ['search', [], ['step=', 'role=']],
    ['url', [], ['step=', 'role=']],
    ['tel', [], ['step=', 'role=']],
    ['number', ['step="1"', 'min="2"', 'max="3"'], ['role=', 'autocomplete=']],
    ['date', ['step="1"', 'min="2"', 'max="3"'], ['role=']],
    ['time', ['step="1"', 'min="2"'], ['role=']],
    ['datetime-local', ['step="1"', 'max="3"'], ['role=']],
    ['month', ['min="2"', 'max="3"'], ['step=', 'role=']],
    ['text', ['inputmode="numeric"', 'aria-expanded="true"', 'role="combobox"', 'autocomplete="off"'], ['step=', 'maxlength=']],
  ])('a %s input takes its own attributes', (type, present, absent) => {
    const out = html(TextInputField, { type, ...attributes });
    for (const text of present) expect(out).toContain(text);
    for (const text of absent) expect(out).not.toContain(text);
  });

  it('check boxes and inputs without ids share one growing counter', () => {
    const box = /id="(ui-checkbox-(\d+))"/.exec(html(CheckboxField, { label: 'A' }));
    const input = /id="(ui-input-(\d+))"/.exec(html(TextInputField, {}));
    expect(Number(input[2])).toBeGreaterThan(Number(box[2]));
  });
});
