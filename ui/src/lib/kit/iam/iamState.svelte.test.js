import { describe, it, expect, vi, afterEach } from 'vitest';
import { IamSearch } from './iamSearch.svelte.js';
import { IamWizardTrail } from './iamWizardTrail.svelte.js';
import { initialViewMode, viewModes } from './iamView.svelte.js';
import { IamStructureActions } from './iamStructureActions.svelte.js';
import { IamStructures } from './iamStructures.svelte.js';
import { IamEditor, SAVE_DELAY_MS } from './iamEditor.svelte.js';

const laid = (...labels) => labels.map(([id, label]) => ({ data: { id, label } }));
const tx = (key, fallback) => fallback;
const wizard = { structure_id: 'W', element_meta_data: { wizard_mode: true } };
const plain = { structure_id: 'P', element_topic: 'Plain', is_renamable: true, is_deletable: true };

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the visualizer\'s search', () => {
  const tree = laid(['[1]', 'Alpha'], ['[1.1]', 'Beta'], ['[1.2]', 'alphabet'], ['[1.3]', 'Gamma']);

  it('starts at the first result in tree order and steps around both ways', () => {
    const search = new IamSearch();
    search.text = ' ALPHA ';
    expect(search.run(tree).data.id).toBe('[1]');
    expect(search.step(1).data.id).toBe('[1.2]');
    expect(search.step(1).data.id).toBe('[1]');
    expect(search.step(-1).data.id).toBe('[1.2]');
    expect([...search.matches()]).toEqual(['[1]', '[1.2]']);
  });

  it('keeps the current result over a new drawing where it is still found, else goes back to the first', () => {
    const search = new IamSearch();
    search.text = 'a';
    search.run(tree);
    search.step(2);
    expect(search.current.data.id).toBe('[1.2]');
    search.refresh(laid(['[1]', 'Alpha'], ['[1.2]', 'alphabet']));
    expect([search.index, search.current.data.id]).toEqual([1, '[1.2]']);
    search.refresh(laid(['[1]', 'Alpha'], ['[1.3]', 'Gamma']));
    expect(search.current.data.id).toBe('[1]');
    search.refresh(laid(['[1.1]', 'Zed']));
    expect([search.index, search.current]).toEqual([-1, null]);
  });

  it('finds nothing and steps nowhere without a text, and a drawing leaves an empty search alone', () => {
    const search = new IamSearch();
    search.text = '   ';
    expect(search.run(tree)).toBe(null);
    expect(search.step(1)).toBe(null);
    search.refresh(tree);
    expect(search.results).toEqual([]);
    search.text = 'beta';
    search.run(tree);
    search.clear();
    expect([search.text, search.results, search.current, search.active]).toEqual(['', [], null, false]);
  });
});

describe('the wizard\'s trail', () => {
  it('marks the current node, the visited ones and the rest inactive, and the links between them', () => {
    const trail = new IamWizardTrail();
    trail.follow({ currentNodeKey: '[1.2]', visitedNodeKeys: ['[1]', '[1.2]'] });
    expect(['[1]', '[1.2]', '[1.1]'].map((id) => trail.nodeMark(id))).toEqual(['visited', 'current', 'inactive']);
    expect(trail.linkMarks('[1]', '[1.2]')).toEqual({ visited: true, current: true });
    expect(trail.linkMarks('[1]', '[1.1]')).toEqual({ visited: false, current: false });
    trail.follow({ currentNodeKey: '[1.2.1]' });
    expect([trail.nodeMark('[1]'), trail.nodeMark('[1.2.1]')]).toEqual(['inactive', 'current']);
    const round = trail.round;
    trail.restart();
    expect(trail.round).toBe(round + 1);
  });
});

describe('the view modes of a structure', () => {
  it.each([
    [plain, {}, ['graph'], 'graph'],
    [wizard, {}, ['graph', 'wizard'], 'wizard'],
    [wizard, { initialViewMode: 'graph' }, ['graph', 'wizard'], 'graph'],
    [wizard, { wizardOnly: true, initialViewMode: 'graph' }, ['wizard'], 'wizard'],
    [plain, { initialViewMode: 'wizard' }, ['graph'], 'graph'],
    [null, {}, ['graph'], 'graph'],
  ])('%o with %o offers %o and opens in %s', (structure, options, modes, mode) => {
    expect(viewModes(structure, options.wizardOnly)).toEqual(modes);
    expect(initialViewMode(structure, options)).toBe(mode);
  });
});

describe('the structure dialog and deletion', () => {
  it('refuses a name of spaces and closes a rename to the same name, both without a call', async () => {
    const actions = new IamStructureActions();
    const create = vi.fn();
    const rename = vi.fn();
    actions.open('create', plain);
    actions.dialog.name = '   ';
    await actions.submit({ structure: plain, create, rename, tx });
    expect([actions.dialog.mode, actions.dialog.error]).toEqual(['create', 'Enter a name for the structure.']);
    actions.open('rename', plain);
    expect(actions.dialog.name).toBe('Plain');
    actions.dialog.name = ' Plain ';
    await actions.submit({ structure: plain, create, rename, tx });
    expect(actions.dialog.mode).toBe(null);
    expect(create).not.toHaveBeenCalled();
    expect(rename).not.toHaveBeenCalled();
  });

  it('opens a rename only for a structure that may be renamed', () => {
    const actions = new IamStructureActions();
    actions.open('rename', { ...plain, is_renamable: false });
    expect(actions.dialog.mode).toBe(null);
  });

  it('keeps the dialog with the name and the call\'s message, or the fallback, when the call fails', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const actions = new IamStructureActions();
    actions.open('create', plain);
    actions.dialog.name = 'Next';
    await actions.submit({ structure: plain, create: async () => Promise.reject(new Error('Name taken')), tx });
    expect(actions.dialog).toEqual({ mode: 'create', name: 'Next', error: 'Name taken', submitting: false });
    actions.open('rename', plain);
    actions.dialog.name = 'Other';
    await actions.submit({ structure: plain, rename: async () => Promise.reject(new Error('')), tx });
    expect(actions.dialog.error).toBe('Could not rename the structure.');
  });

  it('closes the dialog before what follows a successful call, and is busy only while the call runs', async () => {
    const actions = new IamStructureActions();
    actions.open('create', plain);
    actions.dialog.name = ' New one ';
    const seen = [];
    let answer;
    const create = (name) => {
      seen.push([name, actions.dialog.submitting]);
      return new Promise((resolve) => (answer = resolve));
    };
    const submitted = actions.submit({ structure: plain, create, tx });
    answer(() => seen.push(actions.dialog.mode));
    await submitted;
    expect(seen).toEqual([['New one', true], null]);
    expect(actions.dialog.submitting).toBe(false);
  });

  it('deletes only a deletable structure the member agrees to delete, and shows a failure', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const actions = new IamStructureActions();
    const remove = vi.fn(async () => {});
    await actions.remove({ structure: { ...plain, is_deletable: false }, confirm: () => true, remove, tx });
    const confirm = vi.fn(() => false);
    await actions.remove({ structure: plain, confirm, remove, tx });
    expect(confirm).toHaveBeenCalledWith('Delete Plain?');
    expect(remove).not.toHaveBeenCalled();
    await actions.remove({ structure: plain, confirm: () => true, remove: async () => Promise.reject(new Error('')), tx });
    expect([actions.actionError, actions.deleting]).toEqual(['Could not delete the structure.', false]);
    await actions.remove({ structure: plain, confirm: () => true, remove, tx });
    expect(remove).toHaveBeenCalledWith('Plain');
    expect(actions.actionError).toBe('');
  });
});

describe('the structures offered', () => {
  it('put an assistant\'s structure over the one of its id, keeping its other fields, or first', () => {
    const structures = new IamStructures();
    structures.list = [{ structure_id: 'A', element_topic: 'A', extra: 1 }, { structure_id: 'B' }];
    structures.upsert({ structure_id: 'B', element_topic: 'Grown' });
    structures.upsert({ structure_id: 'C', element_topic: 'New' });
    expect(structures.list).toEqual([{ structure_id: 'C', element_topic: 'New' }, { structure_id: 'A', element_topic: 'A', extra: 1 }, { structure_id: 'B', element_topic: 'Grown' }]);
    structures.upsert({ structure_id: 'A', element_topic: 'A2' });
    expect(structures.find('A')).toEqual({ structure_id: 'A', element_topic: 'A2', extra: 1 });
  });

  it('keep a failed load\'s error until a load succeeds, and take a reply that is no list as none', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const structures = new IamStructures();
    const take = vi.fn();
    await structures.load(async () => Promise.reject(new Error('offline')), take);
    expect([structures.loadError, structures.loading, take.mock.calls.length]).toEqual(['offline', false, 0]);
    await structures.load(async () => ({ not: 'a list' }), take);
    expect([structures.loadError, take.mock.calls[0][0]]).toEqual(['', []]);
  });
});

// The visualizer as the editor sees it: the nodes as text, the selection, and timers.
function fakeHost(nodes) {
  let json = JSON.stringify(nodes);
  let selected = null;
  return {
    json: () => json,
    setJson: (text) => (json = text),
    nodes: () => JSON.parse(json),
    render: vi.fn(),
    select: (key) => (selected = key),
    selected: () => selected,
    nodeById: () => null,
    isFolded: () => false,
    unfold: vi.fn(),
    centre: vi.fn(),
    focusLabel: vi.fn(),
    focusInline: vi.fn(),
    remark: vi.fn(),
    later: (fn, ms) => setTimeout(fn, ms),
    confirm: () => true,
    definitions: () => ({}),
    canSave: () => true,
    persist: vi.fn(async () => () => {}),
  };
}

describe('the edit mode', () => {
  const root = { '[1]': { elementType: 'ROOT', label: 'Root' } };

  it('saves once, SAVE_DELAY_MS after the last change, the nodes as they then are', async () => {
    vi.useFakeTimers();
    const host = fakeHost(root);
    const editor = new IamEditor(host);
    editor.enter();
    editor.changeNodes({ ...root, '[1.1]': { label: 'One' } });
    vi.advanceTimersByTime(SAVE_DELAY_MS - 500);
    editor.changeNodes({ ...root, '[1.1]': { label: 'Two' } });
    vi.advanceTimersByTime(SAVE_DELAY_MS - 1);
    expect(host.persist).not.toHaveBeenCalled();
    expect(editor.dirty).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(host.persist.mock.calls).toEqual([[{ ...root, '[1.1]': { label: 'Two' } }]]);
    expect(editor.dirty).toBe(false);
  });

  it('puts the nodes back and drops the pending save when the edit is discarded', () => {
    vi.useFakeTimers();
    const host = fakeHost(root);
    const editor = new IamEditor(host);
    editor.enter();
    editor.changeNodes({});
    editor.leave({ discard: true });
    vi.advanceTimersByTime(SAVE_DELAY_MS * 2);
    expect(JSON.parse(host.json())).toEqual(root);
    expect(host.persist).not.toHaveBeenCalled();
    expect([editor.active, editor.dirty]).toEqual([false, false]);
  });

  it('keeps the save\'s error and the edit dirty when saving fails', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const host = fakeHost(root);
    host.persist = async () => Promise.reject(new Error(''));
    const editor = new IamEditor(host);
    editor.enter();
    editor.changeNodes(root);
    await editor.persist();
    expect([editor.saveError, editor.dirty, editor.saving]).toEqual(['Save failed', true, false]);
  });

  it('drops a new node left without a label and goes back to its parent; a labelled one gets a sibling', () => {
    vi.useFakeTimers();
    const host = fakeHost(root);
    const editor = new IamEditor(host);
    editor.enter();
    editor.addNode('[1]', 'child');
    vi.advanceTimersByTime(200);
    expect(editor.inline).toEqual({ key: '[1.1]', text: '' });
    editor.confirmInline();
    expect(Object.keys(host.nodes())).toEqual(['[1]']);
    expect([editor.inspectorKey, editor.inline]).toEqual(['[1]', null]);
    editor.addNode('[1]', 'child');
    vi.advanceTimersByTime(200);
    editor.inlineTyped(' Child ');
    expect(editor.form.label).toBe(' Child ');
    editor.confirmInline();
    expect(host.nodes()['[1.1]'].label).toBe('Child');
    expect(host.selected()).toBe('[1.2]');
    vi.advanceTimersByTime(200);
    expect(editor.inline).toEqual({ key: '[1.2]', text: '' });
    // An existing node keeps its place with any text, even none.
    editor.cancelInline();
    editor.openInline('[1]');
    editor.inlineTyped('');
    editor.confirmInline();
    expect(host.nodes()['[1]']).toEqual({ elementType: 'ROOT', label: '' });
  });

  it('gives a structure created empty its root and opens the root\'s editor', () => {
    vi.useFakeTimers();
    const host = fakeHost({});
    const editor = new IamEditor(host);
    editor.enter({ created: true });
    expect([host.nodes(), editor.firstNode]).toEqual([{ '[1]': { elementType: 'ROOT', label: '' } }, true]);
    vi.advanceTimersByTime(300);
    expect(host.centre).toHaveBeenCalledWith('[1]', { force: true });
    expect(editor.inspectorKey).toBe('[1]');
  });
});
