// The open state of an element list's action menu: where it opened, for which row, and the actions
// resolved for that row. Only the newest opening may fill the menu, so a slow resolution for an
// earlier row never shows. `options()` answers the list's current action inputs.
import { findActionHandler, mergeMenuConfig, resolveElementActions } from './actionMenu.js';

const CLOSED = Object.freeze({ open: false, x: 0, y: 0, actions: [], details: [], loading: false, target: null, autoFocus: false, rep: null });

export function createElementActionMenu(options, log) {
  let menu = $state.raw(CLOSED);
  let request = 0;

  async function open(rep, x, y, fromKeyboard) {
    const mine = ++request;
    const o = options();
    const contextDetails = rep.elementProjection?.projectionData?.contextDetails;
    menu = {
      open: true,
      x,
      y,
      actions: [],
      details: Array.isArray(contextDetails) ? contextDetails : [],
      loading: true,
      autoFocus: fromKeyboard,
      target: { label: rep.elementDisplay?.label ?? '', topic: rep.elementTopic, id: rep.representationId },
      rep,
    };
    try {
      const actions = await resolveElementActions({
        elementRepresentation: rep,
        elementDefinitions: o.elementDefinitions,
        actionResolver: o.actionResolver,
        actionExecutor: o.actionExecutor,
        actionHandlers: o.actionHandlers,
        actionContext: o.actionContext,
        menuConfig: o.menuConfig,
      });
      if (mine !== request) return;
      menu = { ...menu, actions, loading: false };
    } catch (error) {
      if (mine !== request) return;
      log.error(`${o.t('element_actions_resolve_failed', 'Unable to load element actions.')} ${error?.message ?? error}`);
      menu = { ...menu, actions: [], loading: false };
    }
  }

  function close() {
    request += 1;
    menu = { ...menu, open: false, loading: false };
  }

  // Runs the chosen action through its handler, else the list's executor, and tells the list.
  async function run(action) {
    const o = options();
    const rep = menu.rep;
    const invocation = {
      action,
      actionId: action.actionId,
      trigger: action.trigger || 'element.action',
      invocationSource: 'context-menu',
      elementRepresentation: rep,
      element: rep?.element ?? null,
      iamNode: rep?.iamNode ?? null,
      elementProjection: rep?.elementProjection ?? null,
      elementType: rep?.elementType ?? '',
    };
    try {
      const handler = findActionHandler(action, o.actionHandlers);
      if (handler) await handler(invocation);
      else if (typeof o.actionExecutor === 'function') await o.actionExecutor(invocation);
      o.onaction?.(invocation);
      if (mergeMenuConfig(o.menuConfig).closeOnAction !== false) close();
    } catch (error) {
      log.error(`${o.t('element_actions_execute_failed', 'Unable to complete the element action.')} ${error?.message ?? error}`);
      o.onactionerror?.({ ...invocation, error });
    }
  }

  return {
    get state() {
      return menu;
    },
    open,
    close,
    run,
    // Drops a resolution still on its way (the list is going away).
    forget() {
      request += 1;
    },
  };
}
