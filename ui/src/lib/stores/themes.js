// The theme table, in the order the settings page lists it. `light` is the fallback for an
// unknown id; `orlendel` is the product's default, applied at the first start.
export const THEMES = [
  { id: 'light', name: 'Pearl', type: 'light', colors: { primary: '#2563EB', secondary: '#7C3AED', tertiary: '#0D9488' } },
  { id: 'dark', name: 'Cosmos', type: 'dark', colors: { primary: '#60A5FA', secondary: '#A78BFA', tertiary: '#34D399' } },
  { id: 'gold-light', name: 'Sunset', type: 'light', colors: { primary: '#B45309', secondary: '#9A3412', tertiary: '#CA8A04' } },
  { id: 'gold-dark', name: 'Ember', type: 'dark', colors: { primary: '#FCD34D', secondary: '#FB923C', tertiary: '#F472B6' } },
  { id: 'ocean', name: 'Ocean', type: 'dark', colors: { primary: '#38BDF8', secondary: '#818CF8', tertiary: '#34D399' } },
  { id: 'forest', name: 'Forest', type: 'dark', colors: { primary: '#4ADE80', secondary: '#22D3EE', tertiary: '#A3E635' } },
  { id: 'rose', name: 'Rose', type: 'light', colors: { primary: '#BE185D', secondary: '#7E22CE', tertiary: '#0E7490' } },
  { id: 'lavender', name: 'Lavender', type: 'light', colors: { primary: '#6D28D9', secondary: '#2563EB', tertiary: '#A21CAF' } },
  { id: 'slate', name: 'Slate', type: 'dark', colors: { primary: '#6366F1', secondary: '#8B5CF6', tertiary: '#06B6D4' } },
  { id: 'orlendel', name: 'Orlendel', type: 'light', colors: { primary: '#6F95DB', secondary: '#B7A6E0', tertiary: '#A8DEE7' } },
];

export const FALLBACK_THEME = 'light';
export const DEFAULT_THEME = 'orlendel';

export function resolveThemeId(value) {
  if (typeof value !== 'string' || !value.trim()) return null;
  if (THEMES.some((theme) => theme.id === value)) return value;
  const lower = value.toLowerCase();
  return THEMES.find((theme) => theme.id.toLowerCase() === lower)?.id ?? null;
}

export function themeRow(id) {
  return THEMES.find((theme) => theme.id === id) ?? THEMES.find((theme) => theme.id === FALLBACK_THEME);
}

// "#abc" -> "170, 187, 204"; "#6F95DB" -> "111, 149, 219"; anything else -> null.
export function hexToRgbTriple(color) {
  const match = /^#?([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(String(color ?? '').trim());
  if (!match) return null;
  let hex = match[1];
  if (hex.length === 3) hex = [...hex].map((digit) => digit + digit).join('');
  return [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(', ');
}
