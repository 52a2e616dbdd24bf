// Session-bound command calls: every protected command carries the reader session's token as
// "sessionToken"; a lost session is renewed once (one renewal shared by every caller that needs
// it at the same time) and the call repeated once.
import { writable, get } from 'svelte/store';
import { invoke } from './bridge.js';
import { BOOTSTRAP_ACIM_USER } from './commands.js';
import { logger } from './log.js';
import { errorMessage } from './text.js';
import { t } from '../stores/language.js';

const SESSION_FAILURES = ['session expired', 'invalid session token', 'user not authenticated'];

export function isSessionFailure(error) {
  const text = errorMessage(error).toLowerCase();
  return SESSION_FAILURES.some((needle) => text.includes(needle));
}

function createReaderSession() {
  const store = writable({ isAuthenticated: false, token: null });
  return {
    subscribe: store.subscribe,
    login(token) {
      store.set({ isAuthenticated: true, token });
    },
  };
}

export const readerSession = createReaderSession();

export function createSessionInvoke({
  invoke: call,
  getAuthState,
  recoverSession,
  updateSession,
  notAuthenticatedMessage,
  log = logger,
}) {
  let recovery = null;

  function failureLine(tag, cmd, error) {
    log.error(`[${tag}:${cmd}] ${errorMessage(error)}`);
  }

  function recover() {
    if (!recovery) {
      recovery = (async () => {
        try {
          const token = await recoverSession();
          updateSession(token);
          return token;
        } finally {
          recovery = null;
        }
      })();
    }
    return recovery;
  }

  return async function invokeWithSession(cmd, args = {}) {
    let token = getAuthState()?.token ?? null;
    if (!token) {
      const notReady = new Error(notAuthenticatedMessage());
      try {
        token = await recover();
      } catch (err) {
        failureLine('recover', cmd, err);
        throw err;
      }
      if (!token) {
        failureLine('invoke', cmd, notReady);
        throw notReady;
      }
    }
    try {
      return await call(cmd, { ...args, sessionToken: token });
    } catch (err) {
      if (!isSessionFailure(err)) {
        failureLine('invoke', cmd, err);
        throw err;
      }
    }
    // A renewal that ended while this call was on its way already replaced the token; starting
    // another one would end the session the other callers have just been given.
    const current = getAuthState()?.token ?? null;
    const fresh = current && current !== token ? current : await recover();
    try {
      return await call(cmd, { ...args, sessionToken: fresh });
    } catch (err) {
      failureLine('retry', cmd, err);
      throw err;
    }
  };
}

// One reader bootstrap on its way at a time for the whole page: every caller that needs the
// reader session meanwhile waits for that one, so the page never asks for two at once.
let pendingBootstrap = null;

function bootstrapReaderSession() {
  if (!pendingBootstrap) {
    pendingBootstrap = (async () => {
      try {
        return await invoke(BOOTSTRAP_ACIM_USER);
      } finally {
        pendingBootstrap = null;
      }
    })();
  }
  return pendingBootstrap;
}

// The reader session's wiring, for callers that need their own failure-line logger (the sign-in
// form redacts the typed password from those lines).
export const sessionInvokeOptions = {
  invoke,
  getAuthState: () => get(readerSession),
  recoverSession: () => bootstrapReaderSession(),
  updateSession: (token) => readerSession.login(token),
  notAuthenticatedMessage: () => get(t)('orl_acim_session_not_ready'),
};

const sharedInvoke = createSessionInvoke(sessionInvokeOptions);
const failureWatchers = new Set();

// Calls `watch(cmd, error)` for every failed session-bound call of the pages, after its failure
// line and before the caller sees it; returns the function that stops watching.
export function watchSessionFailures(watch) {
  failureWatchers.add(watch);
  return () => failureWatchers.delete(watch);
}

export async function invokeWithSession(cmd, args = {}) {
  try {
    return await sharedInvoke(cmd, args);
  } catch (err) {
    for (const watch of [...failureWatchers]) watch(cmd, err);
    throw err;
  }
}

export async function ensureReaderSession() {
  const state = get(readerSession);
  if (state.isAuthenticated && state.token) return state.token;
  const token = await bootstrapReaderSession();
  readerSession.login(token);
  return token;
}
