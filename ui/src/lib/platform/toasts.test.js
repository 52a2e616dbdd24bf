import { describe, it, expect, beforeEach, afterEach, vi } from 'vitest';
import { get } from 'svelte/store';
import {
  toasts,
  showToast,
  dismissToast,
  showErrorToast,
  replaceErrorToasts,
  isCommandFailureLine,
  errorSignature,
  signaturesAlike,
  resetToastsForTests,
} from './toasts.js';

const errorToasts = () => get(toasts).filter((toast) => toast.kind === 'error');

describe('toasts', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    resetToastsForTests();
  });
  afterEach(() => vi.useRealTimers());

  it('an info toast lasts 3,500 ms, an error toast 5,000 ms, and a zero duration until dismissed', () => {
    const info = showToast({ message: 'Saved' });
    const error = showToast({ message: 'Failed', kind: 'error' });
    const sticky = showToast({ message: 'Stays', duration_ms: 0 });
    expect([info, error, sticky]).toEqual([1, 2, 3]);
    vi.advanceTimersByTime(3499);
    expect(get(toasts).map((t) => t.id)).toEqual([1, 2, 3]);
    vi.advanceTimersByTime(1);
    expect(get(toasts).map((t) => t.id)).toEqual([2, 3]);
    vi.advanceTimersByTime(1500);
    expect(get(toasts).map((t) => t.id)).toEqual([3]);
    vi.advanceTimersByTime(60000);
    dismissToast(3);
    expect(get(toasts)).toEqual([]);
  });

  it('the same error within 5,000 ms shows once; after 5,000 ms it shows again', () => {
    expect(showErrorToast('Feed could not load: HTTP 500')).toBe(1);
    vi.advanceTimersByTime(4999);
    expect(showErrorToast('Feed could not load: HTTP 500')).toBeNull();
    expect(errorToasts()).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(errorToasts()).toHaveLength(0);
    expect(showErrorToast('Feed could not load: HTTP 500')).toBe(2);
  });

  it('the back end echo behind "[UI] " is absorbed; short signatures match only when equal', () => {
    showErrorToast('[Journal] Journal failed to load: timeout');
    showErrorToast('[UI] [Journal] Journal failed to load: timeout');
    expect(errorToasts()).toHaveLength(1);
    showErrorToast('oops');
    showErrorToast('oops again');
    expect(errorToasts()).toHaveLength(3);
  });

  it.each([
    ['[invoke:load_seralune_feed] Security error: Orlendel request failed: HTTP 502'],
    ['[RETRY:load_seralune_week] Session expired'],
    ['[recover:load_seralune] Internal error: connection refused'],
    ['[UI] [invoke:load_seralune_feed] Security error: Orlendel request failed: HTTP 502'],
    ["Load Seralune week 16 failed in 408.875 ms: Internal error: Orlendel WordPress request 'wordpress/orlendel-journey-week' failed"],
    ['Boot sequence failed in 12.000 ms due to emit error: the page is gone'],
  ])('a failed command\'s own line %j goes to the log only; the page reports the failure', (line) => {
    expect(isCommandFailureLine(line)).toBe(true);
    expect(showErrorToast(line)).toBeNull();
    expect(showErrorToast('This week could not be opened.')).not.toBeNull();
    expect(errorToasts().map((t) => t.message)).toEqual(['This week could not be opened.']);
  });

  it('a page line that only quotes a failure is no command line', () => {
    expect(isCommandFailureLine('Seralune week failed to load: Internal error: HTTP 503')).toBe(false);
    expect(isCommandFailureLine('The upload failed in the middle: 12 ms late')).toBe(false);
  });

  it('a page message replaces an earlier toast of the failure it explains', () => {
    showErrorToast('[Journal] Journal failed to load: Security error: HTTP 502');
    replaceErrorToasts('Journal failed to load: Security error: HTTP 502');
    expect(errorToasts()).toHaveLength(0);
    showErrorToast('The Seralune feed could not be loaded.');
    expect(errorToasts().map((t) => t.message)).toEqual(['The Seralune feed could not be loaded.']);
  });

  it('a replaced failure absorbs its lines that arrive after the page message, for 5,000 ms', () => {
    const raw = 'Security error: Orlendel request failed: HTTP 502';
    showErrorToast(`[invoke:authenticate_saved_wordpress_member] ${raw}`);
    replaceErrorToasts(raw);
    showErrorToast('The Orlendel site could not verify your sign-in right now.');
    showErrorToast(`Authenticate saved Solvenar App WordPress member failed in 139.896 ms: ${raw}`);
    showErrorToast(`[UI] [invoke:authenticate_saved_wordpress_member] ${raw}`);
    expect(errorToasts().map((t) => t.message)).toEqual(['The Orlendel site could not verify your sign-in right now.']);
    vi.advanceTimersByTime(5000);
    expect(showErrorToast(raw)).not.toBeNull();
  });

  it('a replacement without a raw toast yet still absorbs the late timing line', () => {
    replaceErrorToasts('Internal error: connection refused by the Orlendel site');
    expect(showErrorToast('Save Solvenar App WordPress credentials failed in 2.010 ms: Internal error: connection refused by the Orlendel site')).toBeNull();
    expect(errorToasts()).toEqual([]);
  });

  it.each([
    ['an e-mail address', 'Login for ada@example.org was refused by the site', 'Login for [redacted-email] was refused by the site'],
    ['a long token', 'Nonce 0123456789abcdef0123456789 was refused', 'Nonce [redacted-token] was refused'],
  ])('a failure naming %s is alike to the back end line that redacts it', (_, own, logged) => {
    expect(signaturesAlike(errorSignature(`[invoke:x] ${own}`), errorSignature(`X failed in 1.000 ms: ${logged}`))).toBe(true);
    expect(errorSignature('short a@b.c')).toBe('short [redacted-email]');
  });

  it('blank texts show nothing', () => {
    expect(showErrorToast('[UI]   ')).toBeNull();
    expect(get(toasts)).toEqual([]);
  });

  it.each([
    ['[UI] [invoke:load_seralune] Command load_seralune not allowed by ACL', 'acl:load_seralune'],
    ['[RETRY:Get_User_Settings] command Get_User_Settings NOT ALLOWED BY ACL', 'acl:get_user_settings'],
    ['[a] [b]  Error:   Something   Broke\nstack line', 'something broke'],
    ['Error: 429 {"error":{"code":"insufficient_quota"}}', 'provider:insufficient_quota'],
    ['rate_limit_exceeded and credit_balance_exhausted', 'provider:credit_balance_exhausted'],
  ])('the signature of %j is %j', (text, signature) => {
    expect(errorSignature(text)).toBe(signature);
  });

  it('two errors naming the same provider code are alike', () => {
    expect(signaturesAlike(errorSignature('AI failed: insufficient_quota'), errorSignature('x insufficient_quota y'))).toBe(true);
  });
});
