import { describe, it, expect, vi } from 'vitest';
import { render } from 'svelte/server';
import SettingsPage from './SettingsPage.svelte';
import ShellPage from '../shell/ShellPage.svelte';
import { loadLanguage } from '../stores/language.js';
import { passwordDiagnostics, needsWhitespaceWarning, redactedCause, signIn, createSignInCalls, SignInFailure } from './memberLogin.js';
import { memberId, displayName, initials, avatarFileProblem, base64Part, AVATAR_MAX_BYTES } from './accountView.js';
import { lastLocationText, lastAcimLocationSetting, controlValue } from './settingsView.js';
import { GATEWAYS, isGatewayEnabled, PRODUCT_VERSION } from './homeView.js';
import { createSessionInvoke } from '../platform/session.js';

describe('password diagnostics', () => {
  it.each([
    ['secret', { characterCount: 6, utf8ByteCount: 6, hasSurroundingWhitespace: false, hasInvisibleCharacters: false }],
    ['secret ', { characterCount: 7, utf8ByteCount: 7, hasSurroundingWhitespace: true, hasInvisibleCharacters: false }],
    ['sé\u00A0cr', { characterCount: 5, utf8ByteCount: 7, hasSurroundingWhitespace: false, hasInvisibleCharacters: true }],
    ['ab\u200Bc', { characterCount: 4, utf8ByteCount: 6, hasSurroundingWhitespace: false, hasInvisibleCharacters: true }],
    ['😀x', { characterCount: 2, utf8ByteCount: 5, hasSurroundingWhitespace: false, hasInvisibleCharacters: false }],
  ])('describes %j without holding it', (password, expected) => {
    const diagnostics = passwordDiagnostics(password);
    expect(diagnostics).toEqual(expected);
    expect(JSON.stringify(diagnostics)).not.toContain(password);
    expect(needsWhitespaceWarning(password)).toBe(expected.hasSurroundingWhitespace || expected.hasInvisibleCharacters);
  });

  it('redacts every occurrence of the typed password from the cause', () => {
    expect(redactedCause({ message: 'bad hunter2 for hunter2' }, 'hunter2')).toBe('bad [redacted] for [redacted]');
    expect(redactedCause({ error: 'HTTP 503' }, 'x')).toBe('HTTP 503');
    expect(redactedCause('plain text', '')).toBe('plain text');
    expect(redactedCause({ authenticated: false }, 'pw')).toBe('Unknown sign-in failure');
  });
});

describe('sign-in sequence', () => {
  const ok = { authenticated: true, user: { id: 7 } };

  it('saves the credentials after the partner accepted them, with the password as typed', async () => {
    const save = vi.fn().mockResolvedValue(null);
    const reply = await signIn('ada ', ' pw ', { authenticate: vi.fn().mockResolvedValue(ok), save });
    expect(reply).toBe(ok);
    expect(save).toHaveBeenCalledWith('ada ', ' pw ');
  });

  it.each([
    ['a refusal without a message', { value: { authenticated: false } }, 'orl_account_wp_error'],
    ['a refusal naming a wrong password', { value: { authenticated: false, message: 'incorrect_password' } }, 'orl_member_login_invalid_credentials'],
    ['a thrown HTTP 429', { error: 'Partner error: HTTP 429' }, 'orl_member_login_security_blocked'],
  ])('classifies %s and saves nothing', async (_, outcome, key) => {
    const authenticate = 'error' in outcome ? vi.fn().mockRejectedValue(outcome.error) : vi.fn().mockResolvedValue(outcome.value);
    const save = vi.fn();
    const failure = await signIn('ada', 'pw', { authenticate, save }).catch((err) => err);
    expect(failure).toBeInstanceOf(SignInFailure);
    expect(failure.key).toBe(key);
    expect(save).not.toHaveBeenCalled();
  });

  it('classifies a failed save like a failed sign-in', async () => {
    const failure = await signIn('ada', 'pw', { authenticate: vi.fn().mockResolvedValue(ok), save: vi.fn().mockRejectedValue('request timed out') }).catch((err) => err);
    expect(failure.key).toBe('orl_member_login_service_unavailable');
  });

  it('keeps the typed password out of the command failure lines', async () => {
    const lines = [];
    const logger = { error: (line) => lines.push(line), warn: () => {}, info: () => {} };
    const base = {
      invoke: vi.fn().mockRejectedValue('rejected password s3cret!'),
      getAuthState: () => ({ token: 't' }),
      recoverSession: vi.fn(),
      updateSession: vi.fn(),
      notAuthenticatedMessage: () => 'not ready',
    };
    const commands = { AUTHENTICATE_WORDPRESS_MEMBER: 'authenticate_wordpress_member', SAVE_WORDPRESS_MEMBER_CREDENTIALS: 'save' };
    const calls = createSignInCalls('s3cret!', { createSessionInvoke, base, logger, commands });
    await expect(calls.authenticate('ada', 's3cret!')).rejects.toBe('rejected password s3cret!');
    expect(base.invoke).toHaveBeenCalledWith('authenticate_wordpress_member', { login: 'ada', password: 's3cret!', sessionToken: 't' });
    expect(lines).toEqual(['[invoke:authenticate_wordpress_member] rejected password [redacted]']);
  });
});

describe('account view', () => {
  it('derives id, name and initials from the first filled field', () => {
    expect(memberId({ ID: 0, userId: 'u9' })).toBe('0');
    expect(memberId({ user_id: '', id: null })).toBe('');
    expect(displayName({ display_name: 'Grace Hopper' }, 'Orlendel member')).toBe('Grace Hopper');
    expect(displayName({ email: 'g@example.org' }, 'Orlendel member')).toBe('g@example.org');
    expect(displayName({}, 'Orlendel member')).toBe('Orlendel member');
    expect(initials('Orlendel member')).toBe('OR');
    expect(initials('é')).toBe('É');
  });

  it.each([
    [{ type: 'image/gif', size: 1_000_000 }, ''],
    [{ type: 'image/png', size: AVATAR_MAX_BYTES }, ''],
    [{ type: 'image/png', size: AVATAR_MAX_BYTES + 1 }, 'orl_account_avatar_too_large'],
    [{ type: 'application/pdf', size: 10 }, 'orl_account_avatar_invalid'],
    [{ type: '', size: 10 }, 'orl_account_avatar_invalid'],
  ])('checks the file %j', (file, problem) => {
    expect(avatarFileProblem(file)).toBe(problem);
  });

  it('takes the Base64 part after the last comma', () => {
    expect(base64Part('data:image/png;base64,QUJD')).toBe('QUJD');
    expect(base64Part('QUJD')).toBe('QUJD');
  });
});

describe('settings view', () => {
  it.each([
    ['', 'Not opened yet'],
    ['{"title":"Lesson 1","sectionId":"W-1"}', 'Lesson 1'],
    ['{"sectionId":"W-1"}', 'W-1'],
    ['{"other":1}', '{"other":1}'],
    ['not json', 'not json'],
    ['42', '42'],
  ])('shows the last reader location %j as %j', (input, text) => {
    expect(lastLocationText(input, 'Not opened yet')).toBe(text);
  });

  it.each([
    [{ LastACIMLocation: '{"title":"Lesson 1"}', Theme: 'Dark' }, '{"title":"Lesson 1"}'],
    [{ Theme: 'Dark' }, ''],
    [{ LastACIMLocation: null }, ''],
    [{}, ''],
    [null, ''],
  ])('takes the last reader location from the settings map %j', (settings, value) => {
    expect(lastAcimLocationSetting(settings)).toBe(value);
  });

  const locationField = (html) => /<input[^>]*id="orl-last-reader-location"[^>]*>/.exec(html)?.[0] ?? '';
  const LOCATION = JSON.stringify({ sectionId: 'workbook-0001', book: 'workbook', title: 'Lesson 1', lastOpenedAt: 1760000000 });

  it('shows the last reader location in a disabled field, "Not opened yet" without one', async () => {
    await loadLanguage('english');
    const opened = locationField(render(SettingsPage, { props: { lastAcimLocation: LOCATION } }).body);
    expect(opened).toContain('value="Lesson 1"');
    expect(opened).toContain('disabled');
    expect(locationField(render(SettingsPage, { props: {} }).body)).toContain('value="Not opened yet"');
  });

  it('the shell hands its last reader location to the settings page', async () => {
    await loadLanguage('english');
    const props = { activePage: 'settings', studyCatalog: { loading: false, error: '' }, navigate: () => {} };
    const shown = (extra) => locationField(render(ShellPage, { props: { ...props, ...extra } }).body);
    expect(shown({ lastAcimLocation: LOCATION })).toContain('value="Lesson 1"');
    expect(shown({})).toContain('value="Not opened yet"');
  });

  it('takes a control value from a custom event detail, else the element, never a native numeric detail', () => {
    expect(controlValue(new CustomEvent('change', { detail: 'dark' }), 'light')).toBe('dark');
    expect(controlValue({ detail: 0, target: { value: '1.25' } }, '1')).toBe('1.25');
    expect(controlValue({}, 'english')).toBe('english');
  });
});

describe('home gateways', () => {
  it('lists five cards in order with only the programme enabled', () => {
    expect(GATEWAYS.map((gateway) => gateway.id)).toEqual(['journey', 'study', 'support', 'community', 'library']);
    expect(GATEWAYS.filter((gateway) => isGatewayEnabled(gateway.id)).map((gateway) => gateway.id)).toEqual(['journey']);
    expect(PRODUCT_VERSION).toBe('1.0.4');
  });
});
