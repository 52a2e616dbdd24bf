// The theme store: the current theme id, its type and its three colours, kept in local storage
// under "theme" and applied to the document root as attributes and custom properties.
import { writable, get } from 'svelte/store';
import { THEMES, FALLBACK_THEME, resolveThemeId, themeRow, hexToRgbTriple } from './themes.js';

export const THEME_STORAGE_KEY = 'theme';
const COLOR_NAMES = ['primary', 'secondary', 'tertiary'];

function readStorage(storage, key) {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function createThemeStore({ storage, root, prefersDark = () => false, win } = {}) {
  const stored = resolveThemeId(readStorage(storage, THEME_STORAGE_KEY));
  const initial = stored ?? (prefersDark() ? 'dark' : 'light');
  const id = writable(initial);
  const type = writable(themeRow(initial).type);
  const colors = writable({ ...themeRow(initial).colors });

  function setColors(partial = {}) {
    const next = { ...get(colors), ...partial };
    colors.set(next);
    for (const name of COLOR_NAMES) {
      if (!(name in next) || next[name] === undefined) continue;
      root?.style.setProperty(`--${name}`, next[name]);
      const triple = hexToRgbTriple(next[name]);
      if (triple) root?.style.setProperty(`--${name}-rgb`, triple);
    }
    if (next.primary !== undefined) root?.style.setProperty('--ui-accent', next.primary);
  }

  function apply(themeId) {
    const row = themeRow(themeId);
    type.set(row.type);
    root?.setAttribute('data-theme', row.type);
    root?.setAttribute('data-theme-id', row.id);
    setColors({ ...row.colors });
  }

  function set(value) {
    const resolved = resolveThemeId(value) ?? FALLBACK_THEME;
    if (get(id) !== resolved) id.set(resolved);
    try {
      storage?.setItem(THEME_STORAGE_KEY, resolved);
    } catch {
      // The theme still applies for this page.
    }
    apply(resolved);
  }

  win?.addEventListener?.('storage', (event) => {
    if (event.key !== THEME_STORAGE_KEY) return;
    const resolved = resolveThemeId(event.newValue);
    if (!resolved) return;
    id.set(resolved);
    apply(resolved);
  });

  return {
    subscribe: id.subscribe,
    type: { subscribe: type.subscribe },
    colors: { subscribe: colors.subscribe },
    set,
    init: () => set(get(id)),
    setColors,
    resetColors: () => setColors({ ...themeRow(get(id)).colors }),
    get current() {
      return get(id);
    },
    options: THEMES.map((row) => ({ value: row.id, label: row.name })),
  };
}

const browser = typeof window !== 'undefined';

export const theme = createThemeStore(
  browser
    ? {
        storage: window.localStorage,
        root: document.documentElement,
        prefersDark: () => window.matchMedia?.('(prefers-color-scheme: dark)').matches ?? false,
        win: window,
      }
    : {},
);

export function hasStoredTheme(storage = browser ? window.localStorage : null) {
  return readStorage(storage, THEME_STORAGE_KEY) !== null;
}
