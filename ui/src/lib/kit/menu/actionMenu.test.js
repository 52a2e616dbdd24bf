import { describe, it, expect } from 'vitest';
import {
  normalizeAction,
  gatherActions,
  mergeMenuConfig,
  passesPermissions,
  findActionHandler,
  groupActions,
  resolveElementActions,
  normalizeDetails,
  placeMenu,
  lengthInPixels,
  nextMenuIndex,
  DEFAULT_GROUP_ORDER,
} from './actionMenu.js';

const ids = (actions) => actions.map((a) => a.actionId);

describe('action normal form', () => {
  it('a plain text becomes an action with derived name, keys and defaults', () => {
    const action = normalizeAction('moveToTrash', 2);
    expect(action).toMatchObject({
      actionId: 'moveToTrash',
      name: 'Move To Trash',
      labelKey: 'element_action_move_to_trash',
      descriptionKey: 'element_action_move_to_trash_description',
      icon: 'circle',
      group: 'more',
      tone: 'default',
      order: 502,
      scope: 'element',
      contextMenu: true,
      trigger: 'element.action',
      requiresAuthentication: true,
      ownerPolicy: 'any',
      rolesAny: [],
      capabilitiesAll: [],
      enabled: true,
      shortcut: '',
    });
  });

  it.each([
    [{ action_id: ' copy-to clipboard ' }, 'copy-to clipboard', 'Copy to clipboard', 'element_action_copy_to_clipboard'],
    [{ id: 'add_node2Fast', label_key: ' custom.key ' }, 'add_node2Fast', 'Add node2 Fast', 'custom.key'],
    [{ action: 'x', actionId: '  ' }, 'x', 'X', 'element_action_x'],
  ])('reads %j by its aliases', (input, actionId, name, labelKey) => {
    expect(normalizeAction(input)).toMatchObject({ actionId, name, labelKey });
  });

  it('drops actions without id, keeps extra fields, trims texts and lower-cases the owner policy', () => {
    expect(normalizeAction({ name: 'No id' })).toBeNull();
    expect(normalizeAction('   ')).toBeNull();
    const action = normalizeAction({ id: 'a', owner_policy: ' OWNER ', extra: 7, icon: ' trash-2 ', enabled: 0, order: '12', roles_any: ['x'] });
    expect(action).toMatchObject({ ownerPolicy: 'owner', extra: 7, icon: 'trash-2', enabled: true, order: 12, rolesAny: ['x'] });
    expect(normalizeAction({ id: 'a', enabled: false, order: 'soon' }, 1)).toMatchObject({ enabled: false, order: 501 });
  });

  it('a later action with a known id refines the earlier one field by field', () => {
    const actions = gatherActions([{ id: 'read', icon: 'eye', group: 'primary' }, 'share'], { actions: [{ id: 'read', label_key: 'mine' }, { noId: true }] });
    expect(ids(actions)).toEqual(['read', 'share']);
    expect(actions[0]).toMatchObject({ icon: 'eye', group: 'primary', labelKey: 'mine', order: 500 });
    expect(actions[1].order).toBe(501);
  });
});

describe('menu configuration', () => {
  it('lays the caller over the defaults, taking group order only as a list and overrides only as an object', () => {
    const config = mergeMenuConfig({ iconSize: 20, groupOrder: [' b ', '', 'a'], actionOverrides: ['nope'], showHeader: false });
    expect(config).toMatchObject({ iconSize: 20, groupOrder: ['b', 'a'], actionOverrides: {}, showHeader: false, role: 'menu', closeOnAction: true });
    expect(mergeMenuConfig({ groupOrder: 'primary' }).groupOrder).toEqual(DEFAULT_GROUP_ORDER);
    expect(mergeMenuConfig(null)).toMatchObject({ titleKey: 'element_actions_menu_title', title: 'Actions', animation: 'spring', iconSize: 17 });
  });
});

describe('permission filter', () => {
  const rep = { elementOwnerId: 'U1' };
  it.each([
    ['no context lets everything pass', {}, null, {}, true],
    ['authentication required without an actor', {}, {}, {}, false],
    ['explicit authentication without an actor', {}, { authenticated: true }, {}, true],
    ['owner policy for the owner (any case)', { ownerPolicy: 'owner' }, { actorId: 'u1' }, rep, true],
    ['owner policy with no owner known', { ownerPolicy: 'owner' }, { actorId: 'U1' }, {}, false],
    ['non-owner policy for the owner', { ownerPolicy: 'non-owner' }, { actor_id: 'U1' }, rep, false],
    ['non_owner policy for someone else', { ownerPolicy: 'non_owner' }, { actorId: 'U2' }, rep, true],
    ['context owner wins over the representation', { ownerPolicy: 'owner' }, { actorId: 'U2', owner_id: 'U2' }, rep, true],
    ['roles: one of them suffices', { rolesAny: [' Admin ', 'editor'] }, { actorId: 'U', roles: ['ADMIN'] }, {}, true],
    ['roles: none matches', { rolesAny: ['admin'] }, { actorId: 'U', roles: ['member'] }, {}, false],
    ['capabilities: all needed', { capabilitiesAll: ['read', 'write'] }, { actorId: 'U', capabilities: ['READ'] }, {}, false],
    ['capabilities: all present', { capabilitiesAll: ['read', 'write'] }, { actorId: 'U', capabilities: ['write', 'read '] }, {}, true],
    ['no authentication needed', { requiresAuthentication: false }, { authenticated: false }, {}, true],
  ])('%s', (_, fields, context, representation, expected) => {
    expect(passesPermissions(normalizeAction({ id: 'a', ...fields }), context, representation)).toBe(expected);
  });
});

describe('handlers and groups', () => {
  it('finds the first function under id, handler, function name, then command', () => {
    const byCommand = () => 'command';
    const byHandler = () => 'handler';
    const handlers = { a: 'not a function', h: byHandler, c: byCommand };
    expect(findActionHandler(normalizeAction({ id: 'a', handler: 'h', command: 'c' }), handlers)).toBe(byHandler);
    expect(findActionHandler(normalizeAction({ id: 'a', functionName: 'none', command: 'c' }), handlers)).toBe(byCommand);
    expect(findActionHandler(normalizeAction('zzz'), handlers)).toBeNull();
  });

  it('two actions of one group split by another form three groups', () => {
    const groups = groupActions(['a', 'b', 'c'].map((id, i) => normalizeAction({ id, group: i === 1 ? 'more' : 'primary' })));
    expect(groups.map((g) => [g.group, g.actions.length])).toEqual([['primary', 1], ['more', 1], ['primary', 1]]);
  });
});

describe('resolving the actions of a representation', () => {
  const definitions = { Note: { element_type: 'Note', actions: [{ id: 'delete', group: 'destructive' }, { id: 'read', group: 'primary' }, 'share'] } };
  const representation = {
    elementType: 'note',
    elementOwnerId: 'U1',
    elementProjection: { elementActions: { actions: [{ id: 'flag', group: 'moderation' }, { id: 'read', labelKey: 'custom_read' }] } },
  };
  const resolve = (options) => resolveElementActions({ elementRepresentation: representation, elementDefinitions: definitions, ...options });

  it('keeps only handled actions unless unhandled ones are allowed or an executor is given', async () => {
    expect(await resolve({ actionHandlers: { read: () => {} } })).toHaveLength(1);
    expect(ids(await resolve({ actionExecutor: () => {} }))).toEqual(['read', 'share', 'delete', 'flag']);
    const all = await resolve({ menuConfig: { allowUnhandledActions: true } });
    expect(ids(all)).toEqual(['read', 'share', 'delete', 'flag']);
    expect(all[0].labelKey).toBe('custom_read');
  });

  it('sorts by group order, a group outside it last, then order, then name', async () => {
    const actions = await resolve({
      actionExecutor: () => {},
      actionResolver: () => [{ id: 'zeta', group: 'more', order: 1 }, { id: 'beta', group: 'more', order: 1 }, { id: 'x', group: 'moderation' }, { id: 'gone', group: 'destructive' }],
    });
    expect(ids(actions)).toEqual(['beta', 'zeta', 'gone', 'x']);
  });

  it('a resolver answering an empty list leaves no actions; null keeps the declared ones', async () => {
    expect(await resolve({ actionExecutor: () => {}, actionResolver: async () => [] })).toEqual([]);
    let seen = null;
    const kept = await resolve({
      actionExecutor: () => {},
      actionResolver: async (args) => {
        seen = args;
        return null;
      },
    });
    expect(kept).toHaveLength(4);
    expect(ids(seen.declaredActions)).toEqual(['delete', 'read', 'share', 'flag']);
    expect(seen.elementType).toBe('note');
  });

  it('applies overrides, the context (also as a function) and drops context-menu-less or non-element actions', async () => {
    const actions = await resolve({
      actionExecutor: () => {},
      actionContext: async ({ elementType }) => ({ actorId: 'U2', roles: [elementType] }),
      menuConfig: { actionOverrides: { share: { ownerPolicy: 'owner' }, read: { context_menu: false }, delete: { scope: 'structure' } } },
    });
    expect(ids(actions)).toEqual(['flag']);
  });

  it('passes a failing resolver or context on to the caller', async () => {
    await expect(resolve({ actionResolver: () => Promise.reject(new Error('boom')) })).rejects.toThrow('boom');
    await expect(resolve({ actionContext: () => { throw new Error('ctx'); } })).rejects.toThrow('ctx');
  });
});

describe('menu placement, details and keyboard', () => {
  it('moves a menu opened at the bottom-right corner fully inside the window', () => {
    expect(placeMenu({ x: 1000, y: 700, width: 256, height: 200, viewportWidth: 1024, viewportHeight: 768 })).toEqual({ left: 760, top: 560 });
    expect(placeMenu({ x: -20, y: 3, width: 256, height: 200, viewportWidth: 1024, viewportHeight: 768, margin: 12 })).toEqual({ left: 12, top: 12 });
    expect(placeMenu({ x: 100, y: 100, width: 256, height: 200, viewportWidth: 1024, viewportHeight: 768 })).toEqual({ left: 100, top: 100 });
  });

  it('reads the spacing token in pixels, 8 when unset', () => {
    expect(lengthInPixels('.5rem', 16)).toBe(8);
    expect(lengthInPixels(' 12px ')).toBe(12);
    expect(lengthInPixels('')).toBe(8);
    expect(lengthInPixels('calc(1px)')).toBe(8);
  });

  it('shows details with a value and a label or key, trimmed', () => {
    expect(normalizeDetails([{ label: ' A ', value: ' 1 ' }, { labelKey: 'k', value: '2' }, { label: 'no value', value: ' ' }, { value: 'no label' }, null])).toEqual([
      { labelKey: '', label: 'A', value: '1' },
      { labelKey: 'k', label: '', value: '2' },
    ]);
    expect(normalizeDetails('x')).toEqual([]);
  });

  it('walks the enabled items with wrap-around, Home and End', () => {
    expect(nextMenuIndex('ArrowDown', 2, 3)).toBe(0);
    expect(nextMenuIndex('ArrowUp', 0, 3)).toBe(2);
    expect(nextMenuIndex('Home', 2, 3)).toBe(0);
    expect(nextMenuIndex('End', 0, 3)).toBe(2);
    expect(nextMenuIndex('ArrowDown', 0, 0)).toBe(-1);
  });
});
