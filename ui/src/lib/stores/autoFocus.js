// Auto-focus preferences: the switch and the two distances, with the one-time migration of the
// edge-reveal distance's old default.
import { writable } from 'svelte/store';

export const AUTO_FOCUS_KEY = 'AutoFocusOnActivity';
export const TRIGGER_DISTANCE_KEY = 'AutoFocusTriggerDistance';
export const EDGE_REVEAL_DISTANCE_KEY = 'AutoFocusEdgeRevealDistance';
export const EDGE_REVEAL_MIGRATED_KEY = 'orl.autoFocusEdgeRevealDistanceDefaultMigrated';
const DEFAULT_DISTANCE = 5;

function createSwitchStore() {
  const store = writable(false);
  return {
    subscribe: store.subscribe,
    set: (value) => store.set(Boolean(value)),
    load: (text) => store.set(String(text ?? '').trim().toLowerCase() === 'true'),
    reset: () => store.set(false),
  };
}

export function clampDistance(value, max) {
  const number = typeof value === 'number' ? value : Number(String(value ?? '').trim() === '' ? NaN : value);
  if (!Number.isFinite(number)) return DEFAULT_DISTANCE;
  return Math.min(max, Math.max(DEFAULT_DISTANCE, Math.round(number)));
}

function createDistanceStore(max) {
  const store = writable(DEFAULT_DISTANCE);
  return {
    subscribe: store.subscribe,
    set: (value) => store.set(clampDistance(value, max)),
    load: (text) => store.set(clampDistance(text, max)),
    reset: () => store.set(DEFAULT_DISTANCE),
  };
}

export const autoFocusActivityStore = createSwitchStore();
export const autoFocusTriggerDistanceStore = createDistanceStore(64);
export const autoFocusEdgeRevealDistanceStore = createDistanceStore(128);

function read(storage, key) {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

// Returns the edge-reveal text to load: a "64" stored before the flag existed becomes 5, once.
export function migrateEdgeRevealDistance(storage) {
  const stored = String(read(storage, EDGE_REVEAL_DISTANCE_KEY) ?? '').trim();
  if (stored === '64' && read(storage, EDGE_REVEAL_MIGRATED_KEY) === null) {
    try {
      storage.setItem(EDGE_REVEAL_MIGRATED_KEY, 'true');
      storage.setItem(EDGE_REVEAL_DISTANCE_KEY, '5');
    } catch {
      // The migrated value still applies for this page.
    }
    return '5';
  }
  return stored;
}

export function loadAutoFocusPreferences(storage = globalThis.localStorage) {
  autoFocusActivityStore.load(read(storage, AUTO_FOCUS_KEY));
  autoFocusTriggerDistanceStore.load(read(storage, TRIGGER_DISTANCE_KEY));
  autoFocusEdgeRevealDistanceStore.load(migrateEdgeRevealDistance(storage));
}
