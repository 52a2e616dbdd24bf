import { describe, it, expect, vi } from 'vitest';
import { createSessionInvoke, isSessionFailure } from './session.js';

// A back end whose session is `current`; every bootstrap hands out a new token and ends the old.
function fakeBackend({ bootstrapDelay = 5, reply = (cmd, args) => `${cmd}:${args.sessionToken}` } = {}) {
  const state = { token: null, current: null, bootstraps: 0, calls: [], lines: [] };
  const session = { value: { isAuthenticated: false, token: null } };
  const call = vi.fn(async (cmd, args) => {
    state.calls.push({ cmd, token: args.sessionToken });
    await new Promise((resolve) => setTimeout(resolve, 1));
    if (args.sessionToken !== state.current) throw 'Security error: Invalid session token';
    return reply(cmd, args);
  });
  const invokeWithSession = createSessionInvoke({
    invoke: call,
    getAuthState: () => session.value,
    recoverSession: async () => {
      state.bootstraps += 1;
      await new Promise((resolve) => setTimeout(resolve, bootstrapDelay));
      state.current = `token-${state.bootstraps}`;
      return state.current;
    },
    updateSession: (token) => {
      session.value = { isAuthenticated: true, token };
    },
    notAuthenticatedMessage: () => 'The ACIM reader session is not ready yet.',
    log: { error: (line) => state.lines.push(line) },
  });
  return { state, session, call, invokeWithSession };
}

describe('session-bound calls', () => {
  it('ten calls before any token exists share one bootstrap', async () => {
    const { state, invokeWithSession } = fakeBackend();
    const results = await Promise.all(Array.from({ length: 10 }, (_, i) => invokeWithSession(`cmd_${i}`)));
    expect(state.bootstraps).toBe(1);
    expect(results[3]).toBe('cmd_3:token-1');
    expect(state.lines).toEqual([]);
  });

  it('an expired session is renewed once and the call repeated once', async () => {
    const { state, session, invokeWithSession } = fakeBackend();
    session.value = { isAuthenticated: true, token: 'stale' };
    state.current = 'other';
    await expect(invokeWithSession('get_user_settings', { x: 1 })).resolves.toBe('get_user_settings:token-1');
    expect(state.bootstraps).toBe(1);
    expect(state.calls.map((c) => c.token)).toEqual(['stale', 'token-1']);
  });

  it('concurrent session failures share one renewal and each retries once', async () => {
    const { state, session, invokeWithSession } = fakeBackend({ bootstrapDelay: 20 });
    session.value = { isAuthenticated: true, token: 'stale' };
    state.current = 'gone';
    const results = await Promise.all(Array.from({ length: 5 }, () => invokeWithSession('load_seralune')));
    expect(state.bootstraps).toBe(1);
    expect(new Set(results)).toEqual(new Set(['load_seralune:token-1']));
    expect(state.calls).toHaveLength(10);
  });

  it('a call that fails after another caller already renewed retries with the new token', async () => {
    const { state, session, invokeWithSession } = fakeBackend({ bootstrapDelay: 1 });
    session.value = { isAuthenticated: true, token: 'stale' };
    state.current = 'gone';
    await invokeWithSession('first');
    // Pretend a reply for the old token arrives only now.
    session.value = { isAuthenticated: true, token: 'token-1' };
    const late = createSessionInvoke({
      invoke: async (cmd, args) => {
        if (args.sessionToken === 'stale') {
          throw 'Session expired. Please log in again.';
        }
        return args.sessionToken;
      },
      getAuthState: (() => {
        let first = true;
        return () => {
          if (first) {
            first = false;
            return { isAuthenticated: true, token: 'stale' };
          }
          return session.value;
        };
      })(),
      recoverSession: vi.fn(async () => 'token-99'),
      updateSession: () => {},
      notAuthenticatedMessage: () => '',
      log: { error: () => {} },
    });
    await expect(late('second')).resolves.toBe('token-1');
    expect(state.bootstraps).toBe(1);
  });

  it('a failing retry fails with one retry line and no third attempt', async () => {
    const lines = [];
    const call = vi
      .fn()
      .mockRejectedValueOnce('Session expired. Please log in again.')
      .mockRejectedValueOnce('Security error: Invalid session token');
    const invokeWithSession = createSessionInvoke({
      invoke: call,
      getAuthState: () => ({ isAuthenticated: true, token: 'old' }),
      recoverSession: async () => 'new',
      updateSession: () => {},
      notAuthenticatedMessage: () => '',
      log: { error: (line) => lines.push(line) },
    });
    await expect(invokeWithSession('load_acim_catalog')).rejects.toBe('Security error: Invalid session token');
    expect(call).toHaveBeenCalledTimes(2);
    expect(lines).toEqual(['[retry:load_acim_catalog] Security error: Invalid session token']);
  });

  it('an error that names no session condition is not retried', async () => {
    const lines = [];
    const call = vi.fn().mockRejectedValue('Security error: Orlendel member login failed: HTTP 500');
    const recoverSession = vi.fn();
    const invokeWithSession = createSessionInvoke({
      invoke: call,
      getAuthState: () => ({ isAuthenticated: true, token: 't' }),
      recoverSession,
      updateSession: () => {},
      notAuthenticatedMessage: () => '',
      log: { error: (line) => lines.push(line) },
    });
    await expect(invokeWithSession('load_seralune_feed')).rejects.toMatch(/HTTP 500/);
    expect(call).toHaveBeenCalledTimes(1);
    expect(recoverSession).not.toHaveBeenCalled();
    expect(lines).toEqual(['[invoke:load_seralune_feed] Security error: Orlendel member login failed: HTTP 500']);
  });

  it('a failing first bootstrap fails with a recover line; an empty token with the not-ready text', async () => {
    const lines = [];
    const options = {
      invoke: vi.fn(),
      getAuthState: () => ({ isAuthenticated: false, token: null }),
      updateSession: () => {},
      notAuthenticatedMessage: () => 'The ACIM reader session is not ready yet.',
      log: { error: (line) => lines.push(line) },
    };
    const failing = createSessionInvoke({ ...options, recoverSession: async () => Promise.reject('Storage error: locked') });
    await expect(failing('get_user_settings')).rejects.toBe('Storage error: locked');
    const empty = createSessionInvoke({ ...options, recoverSession: async () => '' });
    await expect(empty('get_user_settings')).rejects.toThrow('The ACIM reader session is not ready yet.');
    expect(lines).toEqual([
      '[recover:get_user_settings] Storage error: locked',
      '[invoke:get_user_settings] The ACIM reader session is not ready yet.',
    ]);
    expect(options.invoke).not.toHaveBeenCalled();
  });

  it.each([
    ['Session expired. Please log in again.', true],
    ['Security error: Invalid session token', true],
    [new Error('Security error: User not authenticated'), true],
    [{ code: 'USER NOT AUTHENTICATED' }, true],
    ['Validation error: WordPress password is required', false],
  ])('recognises %j as a lost session: %s', (error, expected) => {
    expect(isSessionFailure(error)).toBe(expected);
  });
});
