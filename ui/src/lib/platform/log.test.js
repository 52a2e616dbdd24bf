import { describe, it, expect, vi, beforeEach } from 'vitest';

const invoke = vi.fn();
vi.mock('./bridge.js', () => ({ invoke: (...args) => invoke(...args), listen: vi.fn(async () => () => {}) }));

const { savedConsole } = await import('./console.js');
const { sendFrontendLog, createLogger } = await import('./log.js');
const { resetToastsForTests, toasts } = await import('./toasts.js');
const { get } = await import('svelte/store');

describe('log bridge', () => {
  beforeEach(() => {
    invoke.mockReset();
    resetToastsForTests();
  });

  it('sends page lines to frontend_log at their level', async () => {
    invoke.mockResolvedValue(null);
    await createLogger('Feed').warn('slow reply');
    expect(invoke).toHaveBeenCalledWith('frontend_log', { level: 'warning', message: '[Feed] slow reply' });
  });

  it('writes to the saved console behind the SystemLog tag when frontend_log fails', async () => {
    invoke.mockRejectedValue('Command frontend_log not allowed by ACL');
    const warn = vi.spyOn(savedConsole, 'warn').mockImplementation(() => {});
    await sendFrontendLog('warning', 'disk nearly full');
    expect(warn).toHaveBeenCalledWith('[SystemLog/warning]', 'disk nearly full');
    expect(invoke).toHaveBeenCalledTimes(1);
    warn.mockRestore();
  });

  it('presentError logs the message with the cause and toasts the message alone', async () => {
    invoke.mockResolvedValue(null);
    createLogger('Account').presentError('Photo could not be updated. Please try again.', 'Storage error: disk full');
    expect(invoke).toHaveBeenCalledWith('frontend_log', {
      level: 'error',
      message: '[Account] Photo could not be updated. Please try again.: Storage error: disk full',
    });
    expect(get(toasts).map((t) => t.message)).toEqual(['Photo could not be updated. Please try again.']);
  });

  it('presentError replaces the raw toast of the failure it is given apart from a detail record', async () => {
    invoke.mockResolvedValue(null);
    const raw = 'Security error: Orlendel member login returned HTTP 401 Unauthorized: {"code":"incorrect_password"}';
    createLogger().error(`[invoke:authenticate_wordpress_member] ${raw}`);
    createLogger().presentError('The username/email or password is incorrect.', { cause: raw, passwordInput: {} }, raw);
    expect(get(toasts).map((t) => t.message)).toEqual(['The username/email or password is incorrect.']);
  });

  it('presentError with a blank message does nothing', () => {
    createLogger().presentError('   ', 'cause');
    expect(invoke).not.toHaveBeenCalled();
  });
});
