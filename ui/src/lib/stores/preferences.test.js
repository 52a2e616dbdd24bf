import { describe, it, expect, beforeEach } from 'vitest';
import { get } from 'svelte/store';
import { normalizeScale, setScale, readStoredScale } from './scale.js';
import {
  autoFocusTriggerDistanceStore,
  autoFocusEdgeRevealDistanceStore,
  autoFocusActivityStore,
  migrateEdgeRevealDistance,
  loadAutoFocusPreferences,
} from './autoFocus.js';
import { avatarUrl, bumpAvatarCacheVersion, profileAvatarCacheVersion } from './avatar.js';
import { t, loadLanguage, currentLanguage, resolveLanguage, format, followLanguage } from './language.js';

function memoryStorage(initial = {}) {
  const data = new Map(Object.entries(initial));
  return {
    data,
    getItem: (key) => (data.has(key) ? data.get(key) : null),
    setItem: (key, value) => data.set(key, String(value)),
    removeItem: (key) => data.delete(key),
  };
}

function fakeRoot() {
  const props = {};
  const attrs = {};
  return { props, attrs, style: { setProperty: (k, v) => (props[k] = v) }, setAttribute: (k, v) => (attrs[k] = v) };
}

describe('interface scale', () => {
  it.each([
    ['abc', 1],
    ['3', 2],
    ['0.5', 0.75],
    ['0.8', 0.8],
    ['1.25', 1.25],
    [undefined, 1],
  ])('%j gives %j', (text, scale) => expect(normalizeScale(text)).toBe(scale));

  it('setting writes all four tokens and stores the value; a missing key reads as 1', () => {
    const storage = memoryStorage();
    const root = fakeRoot();
    expect(readStoredScale(storage)).toBe(1);
    expect(setScale('1.5', { storage, root })).toBe(1.5);
    expect(root.props).toEqual({ '--ui-scale': '1.5', '--ui-font-scale': '1.5', '--ui-control-scale': '1.5', '--ui-density-scale': '1.5' });
    expect(storage.data.get('fellgrove_ui_scale')).toBe('1.5');
    const broken = { getItem: () => { throw new Error('denied'); } };
    expect(readStoredScale(broken)).toBe(1);
  });
});

describe('auto focus preferences', () => {
  it.each([
    ['12.6', 13],
    ['-4', 5],
    ['', 5],
    ['x', 5],
    [null, 5],
    ['64', 64],
    ['90', 64],
  ])('trigger distance %j loads as %j', (text, value) => {
    autoFocusTriggerDistanceStore.load(text);
    expect(get(autoFocusTriggerDistanceStore)).toBe(value);
  });

  it('an edge reveal of 500 loads as 128; the switch is on only for "true"', () => {
    autoFocusEdgeRevealDistanceStore.load('500');
    expect(get(autoFocusEdgeRevealDistanceStore)).toBe(128);
    autoFocusActivityStore.load(' TRUE ');
    expect(get(autoFocusActivityStore)).toBe(true);
    autoFocusActivityStore.load('yes');
    expect(get(autoFocusActivityStore)).toBe(false);
  });

  it('an old stored 64 becomes 5 once, and a later 64 stays 64', () => {
    const storage = memoryStorage({ AutoFocusEdgeRevealDistance: '64' });
    loadAutoFocusPreferences(storage);
    expect(get(autoFocusEdgeRevealDistanceStore)).toBe(5);
    expect(storage.data.get('AutoFocusEdgeRevealDistance')).toBe('5');
    expect(storage.data.get('orl.autoFocusEdgeRevealDistanceDefaultMigrated')).toBe('true');
    storage.setItem('AutoFocusEdgeRevealDistance', '64');
    expect(migrateEdgeRevealDistance(storage)).toBe('64');
    loadAutoFocusPreferences(storage);
    expect(get(autoFocusEdgeRevealDistanceStore)).toBe(64);
  });
});

describe('member pictures', () => {
  it.each([
    ['https://secure.gravatar.com/avatar/abc?s=96', '1', 'https://secure.gravatar.com/avatar/abc?s=256&orl_avatar_cache=1'],
    ['https://secure.gravatar.com/avatar/abc?s=512', '7', 'https://secure.gravatar.com/avatar/abc?s=512&orl_avatar_cache=7'],
    ['https://site.example/uploads/avatars/me.png?size=48&sz=300', '', 'https://site.example/uploads/avatars/me.png?size=256&sz=300&orl_avatar_cache=1'],
    ['https://site.example/photo.png?s=10', 'v', 'https://site.example/photo.png?s=10&orl_avatar_cache=v'],
    ['data:image/png;base64,AAAA', '1', 'data:image/png;base64,AAAA'],
    ['  ', '1', ''],
  ])('%j with version %j shows %j', (address, version, expected) => {
    expect(avatarUrl(address, '', version, {})).toBe(expected);
  });

  it('an override for the member wins over the given address', () => {
    expect(avatarUrl('https://a.example/x.png', ' 7 ', '2', { 7: 'https://b.example/y.png' })).toBe('https://b.example/y.png?orl_avatar_cache=2');
  });

  it('bumping the cache version stores a new base-36 version', () => {
    const storage = memoryStorage();
    const version = bumpAvatarCacheVersion(storage, 36 ** 3);
    expect(version).toMatch(/^1000-[0-9a-z]+$/);
    expect(storage.data.get('solvenar_app.profile_avatar_cache_version')).toBe(version);
    expect(get(profileAvatarCacheVersion)).toBe(version);
  });
});

describe('translation', () => {
  beforeEach(() => loadLanguage('english'));

  it('looks keys up, else gives the fallback, else the key', () => {
    expect(get(t)('orl_nav_home')).toBe('Home');
    expect(get(t)('no_such_key')).toBe('no_such_key');
    expect(get(t)('no_such_key', 'Fallback')).toBe('Fallback');
  });

  it('resolves locale codes and falls back to English for a language without tables', async () => {
    expect(resolveLanguage('fr-FR')).toBe('french');
    expect(resolveLanguage('')).toBe('english');
    expect(resolveLanguage('klingon')).toBe('klingon');
    await loadLanguage('klingon');
    expect(get(currentLanguage)).toBe('english');
    expect(get(t)('app_title')).toBe('Solvenar App');
  });

  it('keeps the document\'s language on the interface language, from the start and on every change', async () => {
    const attributes = {};
    const root = { setAttribute: (name, value) => (attributes[name] = value) };
    const stop = followLanguage(root);
    expect(attributes.lang).toBe('en');
    const seen = [];
    for (const code of ['french', 'es-ES', 'klingon', 'fr-FR', 'english']) {
      await loadLanguage(code);
      seen.push(attributes.lang);
    }
    expect(seen).toEqual(['fr', 'es', 'en', 'fr', 'en']);
    stop();
    await loadLanguage('spanish');
    expect(attributes.lang).toBe('en');
  });

  it('fills placeholders after the lookup', () => {
    expect(format('Week {week} of 75', { week: 3 })).toBe('Week 3 of 75');
    expect(format('{missing} stays', {})).toBe('{missing} stays');
  });
});
