// The settings page's rules: the language choices and the last reader location, from the shell's
// user settings map to the text the page shows.

export const LANGUAGE_STORAGE_KEY = 'solvenar_app.language';

export const LANGUAGE_OPTIONS = [
  { value: 'english', labelKey: 'settings_language_option_english_us' },
  { value: 'spanish', labelKey: 'settings_language_option_spanish_es' },
  { value: 'french', labelKey: 'settings_language_option_french_fr' },
];

export const COLOR_NOTE_MS = 1800;
export const AVATARS_CLEARED_MS = 2400;

// The user setting "LastACIMLocation" as the shell holds it (the settings map its reader loader
// keeps), else empty.
export function lastAcimLocationSetting(settings) {
  const value = settings && typeof settings === 'object' ? settings.LastACIMLocation : undefined;
  return value === null || value === undefined ? '' : String(value);
}

// An empty input reads as "not opened yet" (the caller's text); a JSON record shows its title,
// else its section id, else the input; any other text is shown unchanged.
export function lastLocationText(input, emptyText) {
  const text = String(input ?? '');
  if (text === '') return emptyText;
  let record;
  try {
    record = JSON.parse(text);
  } catch {
    return text;
  }
  if (record && typeof record === 'object') {
    for (const name of ['title', 'sectionId']) {
      const value = record[name];
      if (value !== null && value !== undefined && String(value) !== '') return String(value);
    }
  }
  return text;
}

// A control's value: the event's detail when present, else its element's, else the fallback.
export function controlValue(event, fallback) {
  // Only a component's own event carries a detail; a native input event's numeric detail is not a value.
  const custom = typeof CustomEvent !== 'undefined' && event instanceof CustomEvent;
  const detail = custom ? event.detail : undefined;
  if (detail !== null && detail !== undefined && typeof detail !== 'object') return String(detail);
  if (detail && typeof detail === 'object' && 'value' in detail && detail.value !== undefined) return String(detail.value);
  const element = event?.currentTarget ?? event?.target;
  if (element && 'value' in element && element.value !== undefined) return String(element.value);
  return fallback;
}
