// The element action catalogue: the normal form of an action, the menu configuration and its
// defaults, the permission filter, and the resolver that builds the menu's actions for one element
// representation. Plain functions; the floating menu itself is ActionMenu.svelte.
import { elementDefinitionFor } from '../elements/elementDefinitions.js';
import { isObject } from '../elements/values.js';
import { rovingTarget } from '../roving.js';

export const DEFAULT_GROUP_ORDER = Object.freeze(['primary', 'clipboard', 'organize', 'workflow', 'share', 'more', 'destructive']);

export const DEFAULT_MENU_CONFIG = Object.freeze({
  role: 'menu',
  titleKey: 'element_actions_menu_title',
  title: 'Actions',
  animation: 'spring',
  density: 'comfortable',
  width: 'var(--ui-action-menu-width)',
  maxHeight: 'var(--ui-action-menu-max-height)',
  iconSize: 17,
  showHeader: true,
  showDescriptions: false,
  showShortcuts: true,
  showGroupSeparators: true,
  closeOnAction: true,
  allowUnhandledActions: false,
  groupOrder: DEFAULT_GROUP_ORDER,
  actionOverrides: Object.freeze({}),
});

const trimmed = (value) => (typeof value === 'string' ? value.trim() : value);

// "moveToTrash" -> "Move To Trash"
export function readableActionName(id) {
  const spaced = String(id)
    .replace(/[_-]/g, ' ')
    .replace(/([a-z0-9])([A-Z])/g, '$1 $2')
    .replace(/\s+/g, ' ')
    .trim();
  return spaced ? spaced[0].toUpperCase() + spaced.slice(1) : '';
}

// "moveToTrash" -> "move_to_trash"
export function actionSnakeCase(id) {
  return String(id)
    .replace(/([a-z0-9])([A-Z])/g, '$1_$2')
    .replace(/[^A-Za-z0-9]+/g, '_')
    .toLowerCase();
}

// Each normal-form field and the keys it is read from, first present wins.
const ALIASES = [
  ['actionId', ['actionId', 'action_id', 'id', 'action']],
  ['labelKey', ['labelKey', 'label_key']],
  ['descriptionKey', ['descriptionKey', 'description_key']],
  ['contextMenu', ['contextMenu', 'context_menu']],
  ['functionName', ['functionName', 'function_name']],
  ['requiresAuthentication', ['requiresAuthentication', 'requires_authentication']],
  ['ownerPolicy', ['ownerPolicy', 'owner_policy']],
  ['rolesAny', ['rolesAny', 'roles_any']],
  ['capabilitiesAll', ['capabilitiesAll', 'capabilities_all']],
  ['disabledReasonKey', ['disabledReasonKey', 'disabled_reason_key']],
];
const ALIAS_KEYS = new Set(ALIASES.flatMap(([, keys]) => keys));

function isNumeric(value) {
  if (typeof value === 'number') return Number.isFinite(value);
  return typeof value === 'string' && value.trim() !== '' && Number.isFinite(Number(value));
}

// The fields an action gives, under their normal-form names, texts trimmed; nothing defaulted.
// A plain text is an action id.
export function givenActionFields(input) {
  if (typeof input === 'string') return { actionId: input.trim() };
  if (!isObject(input)) return {};
  const out = {};
  for (const [key, value] of Object.entries(input)) {
    if (!ALIAS_KEYS.has(key) && value !== undefined) out[key] = trimmed(value);
  }
  for (const [field, keys] of ALIASES) {
    const key = keys.find((k) => input[k] !== undefined && input[k] !== null && !(field === 'actionId' && String(input[k]).trim() === ''));
    if (key !== undefined) out[field] = trimmed(input[key]);
  }
  if (out.actionId !== undefined) out.actionId = String(out.actionId).trim();
  if (typeof out.ownerPolicy === 'string') out.ownerPolicy = out.ownerPolicy.toLowerCase();
  for (const list of ['rolesAny', 'capabilitiesAll']) {
    if (out[list] !== undefined) out[list] = Array.isArray(out[list]) ? [...out[list]] : [];
  }
  if (out.order !== undefined && !isNumeric(out.order)) delete out.order;
  return out;
}

const text = (value, fallback) => (typeof value === 'string' && value !== '' ? value : fallback);

// Fills the defaults of the normal form; `position` is the action's place among the distinct
// actions gathered so far (its default order is 500 plus that place). Null without an id.
export function completeAction(fields, position = 0) {
  const actionId = String(fields.actionId ?? '').trim();
  if (!actionId) return null;
  const labelKey = text(fields.labelKey, `element_action_${actionSnakeCase(actionId)}`);
  return {
    ...fields,
    actionId,
    name: text(fields.name, readableActionName(actionId)),
    labelKey,
    description: text(fields.description, ''),
    descriptionKey: text(fields.descriptionKey, `${labelKey}_description`),
    icon: text(fields.icon, 'circle'),
    group: text(fields.group, 'more'),
    tone: text(fields.tone, 'default'),
    order: isNumeric(fields.order) ? Number(fields.order) : 500 + position,
    scope: text(fields.scope, 'element'),
    contextMenu: fields.contextMenu !== false,
    trigger: text(fields.trigger, 'element.action'),
    functionName: text(fields.functionName, ''),
    command: text(fields.command, ''),
    handler: typeof fields.handler === 'function' ? fields.handler : text(fields.handler, ''),
    requiresAuthentication: fields.requiresAuthentication !== false,
    ownerPolicy: text(fields.ownerPolicy, 'any'),
    rolesAny: fields.rolesAny ?? [],
    capabilitiesAll: fields.capabilitiesAll ?? [],
    enabled: fields.enabled !== false,
    disabledReasonKey: text(fields.disabledReasonKey, ''),
    shortcut: text(fields.shortcut, ''),
  };
}

export function normalizeAction(input, position = 0) {
  return completeAction(givenActionFields(input), position);
}

// Actions may come as a list or as an object with an `actions` list.
function actionList(value) {
  if (Array.isArray(value)) return value;
  if (isObject(value) && Array.isArray(value.actions)) return value.actions;
  return [];
}

// Gathers actions by id, in first-seen order; a later action with a known id is laid field by
// field over the earlier one. Actions without an id are dropped.
export function gatherActions(...sources) {
  const byId = new Map();
  for (const source of sources) {
    for (const item of actionList(source)) {
      const fields = givenActionFields(item);
      if (!fields.actionId) continue;
      const earlier = byId.get(fields.actionId);
      if (earlier) earlier.fields = { ...earlier.fields, ...fields };
      else byId.set(fields.actionId, { fields, position: byId.size });
    }
  }
  return [...byId.values()].map(({ fields, position }) => completeAction(fields, position));
}

export function mergeMenuConfig(config) {
  const given = isObject(config) ? config : {};
  const merged = { ...DEFAULT_MENU_CONFIG, ...given };
  merged.groupOrder = Array.isArray(given.groupOrder)
    ? given.groupOrder.map((g) => String(g ?? '').trim()).filter(Boolean)
    : DEFAULT_GROUP_ORDER;
  merged.actionOverrides = isObject(given.actionOverrides) ? given.actionOverrides : {};
  return merged;
}

const lowerList = (list) => (Array.isArray(list) ? list.map((v) => String(v ?? '').trim().toLowerCase()) : []);

export function passesPermissions(action, context, representation) {
  if (!isObject(context)) return true;
  const actor = String(context.actorId ?? context.actor_id ?? '').trim();
  const owner = String(context.ownerId ?? context.owner_id ?? representation?.elementOwnerId ?? '').trim();
  const authenticated = context.authenticated !== undefined ? Boolean(context.authenticated) : actor !== '';
  if (action.requiresAuthentication && !authenticated) return false;
  const isOwner = actor !== '' && owner !== '' && actor.toLowerCase() === owner.toLowerCase();
  if (action.ownerPolicy === 'owner' && !isOwner) return false;
  if ((action.ownerPolicy === 'non_owner' || action.ownerPolicy === 'non-owner') && isOwner) return false;
  const roles = new Set(lowerList(context.roles));
  const wanted = lowerList(action.rolesAny);
  if (wanted.length && !wanted.some((role) => roles.has(role))) return false;
  const capabilities = new Set(lowerList(context.capabilities));
  return lowerList(action.capabilitiesAll).every((capability) => capabilities.has(capability));
}

// The first function in the handler map under the action's id, handler, function name or command.
export function findActionHandler(action, handlers) {
  if (!action || !isObject(handlers)) return null;
  for (const key of [action.actionId, action.handler, action.functionName, action.command]) {
    if (typeof key !== 'string' || !key) continue;
    if (Object.hasOwn(handlers, key) && typeof handlers[key] === 'function') return handlers[key];
  }
  return null;
}

// Consecutive actions of one group form a group, in list order.
export function groupActions(actions) {
  const groups = [];
  for (const action of actions ?? []) {
    const last = groups[groups.length - 1];
    if (last && last.group === action.group) last.actions.push(action);
    else groups.push({ group: action.group, actions: [action] });
  }
  return groups;
}

const collator = new Intl.Collator(undefined);

export async function resolveElementActions({
  elementRepresentation,
  elementDefinitions = {},
  actionResolver = null,
  actionExecutor = null,
  actionHandlers = {},
  actionContext = null,
  menuConfig = {},
} = {}) {
  const config = mergeMenuConfig(menuConfig);
  const representation = elementRepresentation ?? {};
  const elementType = representation.elementType ?? '';
  const definition = elementDefinitionFor(elementDefinitions, elementType);
  const fields = {
    elementRepresentation: representation,
    element: representation.element ?? null,
    iamNode: representation.iamNode ?? null,
    elementProjection: representation.elementProjection ?? null,
    elementType,
  };
  let actions = gatherActions(definition?.actions, representation.elementProjection?.elementActions);
  if (typeof actionResolver === 'function') {
    const resolved = await actionResolver({ ...fields, declaredActions: actions });
    if (resolved !== null && resolved !== undefined) actions = gatherActions(resolved);
  }
  const context = typeof actionContext === 'function' ? await actionContext(fields) : actionContext;
  const overrides = config.actionOverrides;
  const executes = typeof actionExecutor === 'function';
  actions = actions
    .map((action, index) => {
      const override = Object.hasOwn(overrides, action.actionId) ? givenActionFields(overrides[action.actionId]) : {};
      return completeAction({ ...action, ...override, actionId: action.actionId }, index);
    })
    .filter(
      (action) =>
        action.contextMenu !== false &&
        action.scope === 'element' &&
        passesPermissions(action, context, representation) &&
        (config.allowUnhandledActions === true || executes || findActionHandler(action, actionHandlers) !== null),
    );
  const rank = (group) => {
    const at = config.groupOrder.indexOf(group);
    return at === -1 ? config.groupOrder.length : at;
  };
  return actions.sort((a, b) => rank(a.group) - rank(b.group) || a.order - b.order || collator.compare(a.name, b.name));
}

// Menu details worth showing: trimmed, with a value and a label or label key.
export function normalizeDetails(details) {
  if (!Array.isArray(details)) return [];
  return details
    .filter(isObject)
    .map((d) => ({
      labelKey: String(d.labelKey ?? '').trim(),
      label: String(d.label ?? '').trim(),
      value: String(d.value ?? '').trim(),
    }))
    .filter((d) => d.value && (d.label || d.labelKey));
}

// Keeps a menu of the given size inside the window, `margin` pixels from its edges.
export function placeMenu({ x, y, width, height, viewportWidth, viewportHeight, margin = 8 }) {
  return {
    left: Math.max(margin, Math.min(x, viewportWidth - width - margin)),
    top: Math.max(margin, Math.min(y, viewportHeight - height - margin)),
  };
}

// A length token ("0.5rem", "8px") in pixels; `fallback` when it is unset or unreadable.
export function lengthInPixels(value, rootFontSize = 16, fallback = 8) {
  const match = /^\s*(-?\d*\.?\d+)\s*(px|rem|em)?\s*$/.exec(String(value ?? ''));
  if (!match) return fallback;
  const amount = Number(match[1]);
  return match[2] === 'rem' || match[2] === 'em' ? amount * rootFontSize : amount;
}

// The keyboard's next place among `count` enabled items: the arrows go round the menu.
export function nextMenuIndex(key, index, count) {
  if (count <= 0) return -1;
  return rovingTarget(key, index, count, { wrap: true }) ?? index;
}
