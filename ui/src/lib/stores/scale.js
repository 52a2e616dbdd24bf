// The interface scale: one number in 0.75..2 written into the four scale tokens.
export const SCALE_STORAGE_KEY = 'fellgrove_ui_scale';
const SCALE_TOKENS = ['--ui-scale', '--ui-font-scale', '--ui-control-scale', '--ui-density-scale'];

export function normalizeScale(value) {
  const number = typeof value === 'number' ? value : Number.parseFloat(String(value ?? ''));
  if (!Number.isFinite(number)) return 1;
  return Math.min(2, Math.max(0.75, number));
}

export function applyScale(scale, root = globalThis.document?.documentElement) {
  for (const token of SCALE_TOKENS) root?.style.setProperty(token, String(scale));
}

export function readStoredScale(storage = globalThis.localStorage) {
  try {
    const text = storage?.getItem(SCALE_STORAGE_KEY);
    return text === null || text === undefined ? 1 : normalizeScale(text);
  } catch {
    return 1;
  }
}

export function setScale(value, { storage = globalThis.localStorage, root } = {}) {
  const scale = normalizeScale(value);
  applyScale(scale, root ?? globalThis.document?.documentElement);
  try {
    storage?.setItem(SCALE_STORAGE_KEY, String(scale));
  } catch {
    // The scale still applies for this page.
  }
  return scale;
}

export function loadAndApplyScale({ storage = globalThis.localStorage, root } = {}) {
  const scale = readStoredScale(storage);
  applyScale(scale, root ?? globalThis.document?.documentElement);
  return scale;
}
