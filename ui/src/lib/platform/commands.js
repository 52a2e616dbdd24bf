// The names of the back end's commands and events, one constant each. The command constants are
// generated from the back end's command registry (commands.generated.js, refreshed by
// scripts/refresh-commands and checked by the test suite), joined by those that the registry
// does not hold yet (pendingCommands.js). The event names are the back end's own.

export * from './commands.generated.js';
export * from './pendingCommands.js';

export const EVENT_SYSTEM_LOG = 'system_log';
export const EVENT_ENGINE_INIT_STEP = 'engine_init_step';
export const EVENT_ENGINE_INIT_ELEMENT = 'engine_init_element';
