// The log bridge: every page log line goes to the back end's log through frontend_log (which
// writes it behind "[UI] " and echoes it as a "system_log" event), error lines also show an
// error toast, and back-end error lines arriving as "system_log" show one too.
import { savedConsole } from './console.js';
import { invoke, listen } from './bridge.js';
import { FRONTEND_LOG, EVENT_SYSTEM_LOG } from './commands.js';
import { showErrorToast, replaceErrorToasts } from './toasts.js';
import { joinArgs, valueText } from './text.js';

export function sendFrontendLog(level, message, toastText = message) {
  if (level === 'error') showErrorToast(toastText);
  return invoke(FRONTEND_LOG, { level, message }).then(
    () => undefined,
    () => {
      // Never sent again: a failing frontend_log must not loop through the console patch.
      const write = level === 'error' ? savedConsole.error : level === 'warning' ? savedConsole.warn : savedConsole.log;
      write(`[SystemLog/${level}]`, message);
    },
  );
}

export function createLogger(scope = '') {
  const prefix = scope ? `[${scope}] ` : '';
  return {
    info: (value) => sendFrontendLog('info', prefix + valueText(value)),
    warn: (value) => sendFrontendLog('warning', prefix + valueText(value)),
    error: (value) => sendFrontendLog('error', prefix + valueText(value)),
    // `replaces` is the failure whose raw toasts the message replaces; it defaults to `error`,
    // and differs where the logged detail is a record around the failure (the sign-in form's).
    presentError(message, error = null, replaces = error) {
      const text = valueText(message ?? '').trim();
      if (!text) return;
      if (replaces !== null && replaces !== undefined) replaceErrorToasts(valueText(replaces));
      const detail = error === null || error === undefined ? '' : valueText(error).trim();
      const line = prefix + text + (detail && detail !== text ? `: ${detail}` : '');
      sendFrontendLog('error', line, text);
    },
  };
}

export const logger = createLogger();

export function presentError(message, error = null, replaces = error) {
  logger.presentError(message, error, replaces);
}

const installed = { console: false, handlers: false, systemLog: false };

export function installLogBridge(win = globalThis) {
  if (!installed.handlers && typeof win.addEventListener === 'function') {
    installed.handlers = true;
    win.addEventListener('error', (event) => {
      const text = event?.error ? valueText(event.error) : event?.message || 'Unhandled frontend error';
      sendFrontendLog('error', `[unhandled-error] ${text}`);
    });
    win.addEventListener('unhandledrejection', (event) => {
      sendFrontendLog('error', `[unhandled-rejection] ${valueText(event?.reason)}`);
    });
  }
  if (!installed.systemLog) {
    installed.systemLog = true;
    listen(EVENT_SYSTEM_LOG, (event) => {
      const payload = event?.payload;
      if (String(payload?.level ?? '').toLowerCase() === 'error') showErrorToast(payload?.message ?? '');
    }).catch((err) => savedConsole.error('[SystemLog] Failed to install error toast bridge', err));
  }
  if (!installed.console) {
    installed.console = true;
    const target = globalThis.console;
    const patch = (name, level) => {
      target[name] = (...args) => {
        savedConsole[name](...args);
        sendFrontendLog(level, joinArgs(args));
      };
    };
    patch('log', 'info');
    patch('info', 'info');
    patch('warn', 'warning');
    patch('error', 'error');
  }
}
