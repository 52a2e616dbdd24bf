// Member pictures: the address rule every page uses, the cache version that makes every picture
// load again, and per-member overrides after an upload.
import { writable } from 'svelte/store';
import { GRAVATAR_DOMAIN } from '../config.js';

export const AVATAR_CACHE_VERSION_KEY = 'solvenar_app.profile_avatar_cache_version';
const SIZE_PARAMETERS = ['s', 'size', 'sz'];
const MIN_SIZE = 256;

function readVersion(storage) {
  try {
    return storage?.getItem(AVATAR_CACHE_VERSION_KEY) || '1';
  } catch {
    return '1';
  }
}

export const profileAvatarCacheVersion = writable(readVersion(globalThis.localStorage));
export const profileAvatarUrlOverrides = writable({});

let bumpCounter = 0;

export function bumpAvatarCacheVersion(storage = globalThis.localStorage, now = Date.now()) {
  bumpCounter += 1;
  const version = `${now.toString(36)}-${bumpCounter.toString(36)}`;
  try {
    storage?.setItem(AVATAR_CACHE_VERSION_KEY, version);
  } catch {
    // The new version still applies for this page.
  }
  profileAvatarCacheVersion.set(version);
  return version;
}

export function setAvatarOverride(memberId, address) {
  const id = String(memberId ?? '').trim();
  const url = String(address ?? '').trim();
  if (!id || !url) return;
  profileAvatarUrlOverrides.update((map) => ({ ...map, [id]: url }));
}

export function avatarUrl(address, memberId, version, overrides = {}) {
  const id = String(memberId ?? '').trim();
  const chosen = id && Object.hasOwn(overrides ?? {}, id) ? overrides[id] : address;
  const text = String(chosen ?? '').trim();
  if (!text) return '';
  let url;
  try {
    url = new URL(text);
  } catch {
    return text;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return text;
  if (url.hostname.toLowerCase().includes(GRAVATAR_DOMAIN) || url.pathname.toLowerCase().includes('avatar')) {
    for (const name of SIZE_PARAMETERS) {
      const value = url.searchParams.get(name);
      if (value !== null && /^\d+$/.test(value.trim()) && Number(value) < MIN_SIZE) url.searchParams.set(name, String(MIN_SIZE));
    }
  }
  url.searchParams.set('orl_avatar_cache', version ? String(version) : '1');
  return url.toString();
}
