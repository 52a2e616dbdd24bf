import { describe, it, expect, vi } from 'vitest';
import { initialSteps, applyStepEvent, currentStep, progressPercent, completeBackendSteps, activateCreditStep, elementActivity } from './bootSteps.js';
import { nextPageParams, initialPageParams, isNavigable } from './navigation.js';
import { nextAutoFocus } from './autoFocusRule.js';
import { classifySignInError, isCredentialsRefusal, savedSignInFailureKey } from './signInErrors.js';
import { withTimeLimit, attachWithLimit } from './timeLimit.js';
import { createOnceLoader } from './loaders.js';
import { createPartnerWarmup } from './partnerWarmup.js';

describe('boot steps', () => {
  it('moves steps on started and completed only, and reports progress of seven', () => {
    let steps = initialSteps();
    steps = applyStepEvent(steps, { step_id: 'core', status: 'started' });
    expect(currentStep(steps).id).toBe('core');
    steps = applyStepEvent(steps, { step_id: 'core', status: 'completed' });
    steps = applyStepEvent(steps, { step_id: 'dimensions', status: 'failed' });
    steps = applyStepEvent(steps, { step_id: 'dimensions' });
    expect(currentStep(steps).id).toBe('dimensions');
    expect(progressPercent(steps)).toBe(14);
    steps = activateCreditStep(completeBackendSteps(steps));
    expect(currentStep(steps).id).toBe('quorvane_credit');
    expect(progressPercent(steps)).toBe(86);
  });

  it('shows the element label, else its type, else its id, else "Ready"', () => {
    const t = (key) => (key === 'orl_boot_activity_loaded' ? 'Ready' : key);
    expect(elementActivity({ label: 'L', element_type: 'T' }, t)).toBe('L');
    expect(elementActivity({ element_type: 'T', element_id: 'I' }, t)).toBe('T');
    expect(elementActivity({ element_id: 'I' }, t)).toBe('I');
    expect(elementActivity({}, t)).toBe('Ready');
    expect(elementActivity(null, t)).toBeNull();
  });
});

describe('navigate parameters', () => {
  it('journey-today takes the lesson number given as text and resets the rest', () => {
    const next = nextPageParams(initialPageParams(), 'journey-today', { lessonNumber: '12' });
    expect(next).toMatchObject({ lessonNumber: 12, weekNumber: 0, supportTab: '', journalEntryId: '', commentId: '', syllabusOpen: false });
  });

  it('messages keep their recipient for other pages; the feed item is only for the feed', () => {
    let params = nextPageParams(initialPageParams(), 'journey-messages', { recipientId: '42', recipientName: 'Ada', studyGroupId: 5 });
    expect(params.recipient).toEqual({ id: 42, name: 'Ada' });
    expect(params.studyGroup).toEqual({ id: '5', name: '' });
    params = nextPageParams(params, 'journey-feed', { feedItemId: 99 });
    expect(params.feedItemId).toBe('99');
    expect(params.recipient).toEqual({ id: 42, name: 'Ada' });
    params = nextPageParams(params, 'home');
    expect(params.feedItemId).toBe('');
  });

  it('pages outside the navigation set are ignored', () => {
    expect(nextPageParams(initialPageParams(), 'study')).toBeNull();
    expect(isNavigable('interview')).toBe(false);
  });
});

describe('auto focus', () => {
  const rect = { left: 0, top: 0, right: 400, bottom: 300 };
  const base = { pointerType: 'mouse', enabled: true, overChrome: false, rect, edgeReveal: 5, trigger: 5 };

  it('focuses at the trigger distance from the anchor, not before', () => {
    let state = nextAutoFocus({ focusing: false, anchor: null }, { ...base, x: 100, y: 100 });
    expect(state).toEqual({ focusing: false, anchor: { x: 100, y: 100 } });
    state = nextAutoFocus(state, { ...base, x: 104, y: 100 });
    expect(state.focusing).toBe(false);
    state = nextAutoFocus(state, { ...base, x: 103, y: 104 });
    expect(state.focusing).toBe(true);
  });

  it('ends near the edge, over the chrome, for touch and when switched off', () => {
    const focused = { focusing: true, anchor: { x: 1, y: 1 } };
    for (const input of [
      { ...base, x: 397, y: 100 },
      { ...base, x: 5, y: 100 },
      { ...base, x: 100, y: 100, overChrome: true },
      { ...base, x: 100, y: 100, pointerType: 'touch' },
      { ...base, x: 100, y: 100, enabled: false },
    ]) {
      expect(nextAutoFocus(focused, input)).toEqual({ focusing: false, anchor: null });
    }
  });

  it('a trigger distance of 0 focuses at once', () => {
    expect(nextAutoFocus({ focusing: false, anchor: null }, { ...base, trigger: 0, x: 50, y: 50 }).focusing).toBe(true);
  });
});

describe('sign-in failure classes', () => {
  it.each([
    ['Security error: Orlendel member login failed: API endpoint returned HTTP 429', 'orl_member_login_security_blocked'],
    ['incorrect_password but Wordfence locked out', 'orl_member_login_security_blocked'],
    ['HTTP 401 incorrect_password', 'orl_member_login_invalid_credentials'],
    ['HTTP 401 rest_forbidden', 'orl_member_login_security_blocked'],
    ['API endpoint returned HTTP 503', 'orl_member_login_service_unavailable'],
    ['something else', 'orl_account_wp_error'],
  ])('%j is %s', (text, key) => expect(classifySignInError(text)).toBe(key));

  it('reads a reply message, else its error field; invalid credentials read as a stale saved sign-in', () => {
    expect(classifySignInError({ authenticated: false, message: 'invalid_username' })).toBe('orl_member_login_invalid_credentials');
    expect(classifySignInError({ error: 'network down' })).toBe('orl_member_login_service_unavailable');
    expect(classifySignInError({ authenticated: false })).toBe('orl_account_wp_error');
    expect(savedSignInFailureKey(new Error('incorrect_password'))).toBe('orl_member_login_saved_failed');
    expect(savedSignInFailureKey('timed out')).toBe('orl_member_login_service_unavailable');
  });

  it.each([
    ['Internal error: API endpoint \'wordpress/orlendel-journey-feed\' returned HTTP 401 Unauthorized: {"code":"incorrect_password"}', true],
    ['Security error: HTTP 401: {"code":"invalid_username","message":"Unknown user"}', true],
    ['HTTP 401 Unauthorized: {"code":"invalid_email"}', true],
    ['HTTP 401 Unauthorized: {"code":"rest_forbidden"}', false],
    ['HTTP 403 Forbidden: {"code":"incorrect_password"}', false],
    ['Internal error: API request failed: Connection refused', false],
  ])('%j refuses the credentials in a session: %s', (text, refused) => expect(isCredentialsRefusal(text)).toBe(refused));
});

describe('time limits and loaders', () => {
  it('a call past its limit fails with the label and " timed out"', async () => {
    vi.useFakeTimers();
    const slow = new Promise(() => {});
    const raced = withTimeLimit(slow, 12000, 'Solvenar App ACIM reader session');
    vi.advanceTimersByTime(12000);
    await expect(raced).rejects.toThrow('Solvenar App ACIM reader session timed out');
    vi.useRealTimers();
  });

  it('a listener that attaches after the limit still works, and stopping before it attached detaches it', async () => {
    vi.useFakeTimers();
    const detach = vi.fn();
    let attach;
    const stopPromise = attachWithLimit(() => new Promise((resolve) => (attach = () => resolve(detach))), 800);
    await vi.advanceTimersByTimeAsync(800);
    const stop = await stopPromise;
    stop();
    attach();
    await vi.runAllTimersAsync();
    expect(detach).toHaveBeenCalledTimes(1);
    vi.useRealTimers();
  });

  it('a loader shares its running promise, retries after a failure and stops after a success', async () => {
    const load = vi.fn().mockRejectedValueOnce(new Error('down')).mockResolvedValue(undefined);
    const run = createOnceLoader(load);
    const [a, b] = [run(), run()];
    await expect(a).rejects.toThrow('down');
    await expect(b).rejects.toThrow('down');
    await run();
    await run();
    expect(load).toHaveBeenCalledTimes(2);
  });
});

describe('the partner connection opened ahead', () => {
  it('asks once per opening with the session, and asks nothing without one', async () => {
    const call = vi.fn(() => Promise.resolve(null));
    let token = 'token-1';
    const warm = createPartnerWarmup({ call, sessionToken: () => token });
    warm();
    token = null;
    warm();
    await Promise.resolve();
    expect(call.mock.calls).toEqual([['prewarm_wordpress_connection', { sessionToken: 'token-1' }]]);
  });

  it('drops a refusal or a throw without a trace', async () => {
    const unhandled = vi.fn();
    process.on('unhandledRejection', unhandled);
    try {
      createPartnerWarmup({ call: () => Promise.reject('Command prewarm_wordpress_connection not found'), sessionToken: () => 't' })();
      createPartnerWarmup({ call: () => { throw new Error('no bridge'); }, sessionToken: () => 't' })();
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(unhandled).not.toHaveBeenCalled();
    } finally {
      process.off('unhandledRejection', unhandled);
    }
  });
});
