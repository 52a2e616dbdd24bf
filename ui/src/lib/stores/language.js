// The translation store: the active language's merged tables and the lookup t(key, fallback).
import { writable, derived, get } from 'svelte/store';
import englishShared from '../i18n/english.shared.json';
import englishProduct from '../i18n/english.product.json';

// Language name -> its pair of tables. The Spanish and French tables join this registry.
export const languageTables = {
  english: { shared: englishShared, product: englishProduct },
};

const CODES = { 'en-US': 'english', 'es-ES': 'spanish', 'fr-FR': 'french' };

export function resolveLanguage(code) {
  const text = String(code ?? '');
  if (!text) return 'english';
  return CODES[text] ?? text;
}

function merged(tables) {
  return { ...(tables.shared?.strings ?? {}), ...(tables.product?.strings ?? {}) };
}

export const currentLanguage = writable('english');
export const dictionary = writable({});
export const isLoading = writable(false);

export const t = derived(dictionary, (dict) => (key, fallback = '') => {
  const text = dict[key];
  if (typeof text === 'string' && text !== '') return text;
  return fallback || key;
});

export async function loadLanguage(code) {
  isLoading.set(true);
  try {
    const name = resolveLanguage(code);
    const tables = languageTables[name];
    if (!tables) {
      dictionary.set(merged(languageTables.english));
      currentLanguage.set('english');
    } else {
      dictionary.set(merged(tables));
      currentLanguage.set(name);
    }
  } finally {
    isLoading.set(false);
  }
}

// Fills "{name}" placeholders after the lookup.
export function format(text, values = {}) {
  return String(text).replace(/\{([a-z_]+)\}/g, (whole, name) => (name in values ? String(values[name]) : whole));
}

export function translate(key, fallback = '') {
  return get(t)(key, fallback);
}

loadLanguage('english');
