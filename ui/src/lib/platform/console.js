// The console functions as the page found them, captured when the page's script starts and before
// the log bridge replaces them. Import this module first.
const c = globalThis.console;

export const savedConsole = {
  log: c.log.bind(c),
  info: (c.info ?? c.log).bind(c),
  warn: c.warn.bind(c),
  error: c.error.bind(c),
};
