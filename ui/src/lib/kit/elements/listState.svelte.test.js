import { describe, it, expect, vi, afterEach } from 'vitest';
import { ColumnChoice, ListFolds, ListPopovers, PhysicsChoice } from './listChoices.svelte.js';
import { ListSelection } from './listSelection.svelte.js';
import { RowSettling } from './rowSettling.svelte.js';
import { steadyData } from '../steadyData.svelte.js';
import { defaultTuning } from '../motion/physicsMotion.js';

const branch = (key) => ({ hierarchyKey: key, hasChildren: true });

describe('the list\'s folds and popovers', () => {
  it('keep the folds for new data of the same structure and drop them for another structure', () => {
    const given = $state({ structureKey: 'IAM-1', source: 1 });
    // A new object whenever any input changes, as the list's inputs are.
    const inputs = $derived({ ...given });
    const folds = new ListFolds(() => inputs.structureKey);
    folds.toggle(branch('[1.2]'));
    folds.toggle(branch('[1]'));
    folds.toggle({ hierarchyKey: '[1.3]', hasChildren: false });
    expect([...folds.collapsed]).toEqual(['[1.2]', '[1]']);
    given.source = 2;
    expect([...folds.collapsed]).toEqual(['[1.2]', '[1]']);
    folds.toggle(branch('[1]'));
    expect([...folds.collapsed]).toEqual(['[1.2]']);
    given.structureKey = 'IAM-2';
    expect([...folds.collapsed]).toEqual([]);
  });

  it('open one popover at a time, and close the structure popover for another structure', () => {
    const inputs = $state({ structureKey: 'IAM-1' });
    const popovers = new ListPopovers(() => inputs.structureKey);
    popovers.toggleStructure();
    expect([popovers.settingsOpen, popovers.structureOpen]).toEqual([false, true]);
    popovers.toggleSettings();
    expect([popovers.settingsOpen, popovers.structureOpen]).toEqual([true, false]);
    popovers.toggleStructure();
    popovers.settingsOpen = true;
    inputs.structureKey = 'IAM-2';
    expect([popovers.settingsOpen, popovers.structureOpen]).toEqual([true, false]);
    popovers.close();
    expect([popovers.settingsOpen, popovers.structureOpen]).toEqual([false, false]);
  });
});

describe('the member\'s column and physics choices', () => {
  it('keep the chosen columns while the same settings come again, and reseed when they change', () => {
    const inputs = $state({ baseIds: ['a', 'b', 'c'], order: null, visible: null });
    const choice = new ColumnChoice({ baseIds: () => inputs.baseIds, order: () => inputs.order, visible: () => inputs.visible });
    choice.move('c', -1);
    choice.toggle('a');
    expect([choice.order, choice.visible]).toEqual([['a', 'c', 'b'], ['b', 'c']]);
    inputs.baseIds = ['a', 'b', 'c'];
    expect([choice.order, choice.visible]).toEqual([['a', 'c', 'b'], ['b', 'c']]);
    inputs.order = ['b'];
    expect([choice.order, choice.visible]).toEqual([['b', 'a', 'c'], ['a', 'b', 'c']]);
    inputs.order.push('c');
    expect(choice.order).toEqual(['b', 'c', 'a']);
  });

  it('keep the physics switch and tuning while other inputs change, and follow their own inputs', () => {
    const given = $state({ physicsMode: false, physicsRestitution: 0.5, density: 'compact' });
    const inputs = $derived({ ...given });
    const physics = new PhysicsChoice({ mode: () => inputs.physicsMode, tuning: () => ({ physicsRestitution: inputs.physicsRestitution }) });
    physics.on = true;
    physics.tune('physicsRestitution', 0.9);
    given.density = 'spacious';
    expect([physics.on, physics.tuning.physicsRestitution]).toEqual([true, 0.9]);
    given.physicsRestitution = 0.25;
    expect([physics.on, physics.tuning.physicsRestitution]).toEqual([true, 0.25]);
    given.physicsMode = true;
    physics.on = false;
    given.physicsMode = false;
    expect(physics.on).toBe(false);
    given.physicsMode = true;
    expect(physics.on).toBe(true);
    physics.resetTuning();
    expect(physics.tuning).toEqual(defaultTuning());
  });

  it('copy data steadily: equal data keeps the copy, a change in place makes a new one', () => {
    const inputs = $state({ list: ['a'] });
    const copy = steadyData(() => ({ list: inputs.list }));
    const first = copy();
    inputs.list = ['a'];
    expect(copy()).toBe(first);
    inputs.list.push('b');
    expect(copy()).toEqual({ list: ['a', 'b'] });
    expect(first).toEqual({ list: ['a'] });
  });
});

describe('multiple selection in the list', () => {
  it.each([
    ['any id while no selectable list is given', null, [true, true]],
    ['no id of an empty selectable list', [], [false, false]],
    ['only the listed ids', ['r2'], [false, true]],
  ])('ticks %s', (_name, selectable, answers) => {
    const selection = new ListSelection({ mode: () => 'Multiple', selected: () => [], selectable: () => selectable });
    expect(selection.multiple).toBe(true);
    expect(['r1', 'r2'].map((id) => selection.canTick(id))).toEqual(answers);
  });

  it('keeps the ticked ids in the order they were ticked', () => {
    const ids = $state({ selected: ['r3', 'r1'] });
    const selection = new ListSelection({ mode: () => 'none', selected: () => ids.selected, selectable: () => null });
    expect(selection.multiple).toBe(false);
    expect(selection.toggled('r2', true)).toEqual(['r3', 'r1', 'r2']);
    expect(selection.toggled('r3', false)).toEqual(['r1']);
    ids.selected = selection.toggled('r2', true);
    expect([selection.isTicked('r2'), selection.isTicked('r4')]).toEqual([true, false]);
  });
});

describe('the settle of the list\'s rows', () => {
  afterEach(() => vi.useRealTimers());

  it('marks new rows for 420 ms, starts again for other rows, and not while they stand still', () => {
    vi.useFakeTimers();
    const settling = new RowSettling();
    settling.see('3|a|c', true);
    vi.advanceTimersByTime(300);
    settling.see('3|a|c', true);
    vi.advanceTimersByTime(119);
    expect(settling.active).toBe(true);
    vi.advanceTimersByTime(1);
    expect(settling.active).toBe(false);
    settling.see('2|a|b', true);
    vi.advanceTimersByTime(300);
    settling.see('3|a|c', true);
    vi.advanceTimersByTime(300);
    expect(settling.active).toBe(true);
    settling.stop();
    expect(settling.active).toBe(false);
    settling.see('4|a|d', false);
    settling.see('4|a|d', true);
    expect(settling.active).toBe(false);
    settling.destroy();
  });
});
