// The translation store: the active language's merged tables and the lookup t(key, fallback).
import { writable, derived, get } from 'svelte/store';
import englishShared from '../i18n/english.shared.json';
import englishProduct from '../i18n/english.product.json';
import spanishShared from '../i18n/spanish.shared.json';
import spanishProduct from '../i18n/spanish.product.json';
import frenchShared from '../i18n/french.shared.json';
import frenchProduct from '../i18n/french.product.json';

// Language name -> its pair of tables.
export const languageTables = {
  english: { shared: englishShared, product: englishProduct },
  spanish: { shared: spanishShared, product: spanishProduct },
  french: { shared: frenchShared, product: frenchProduct },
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
    const tables = Object.hasOwn(languageTables, name) ? languageTables[name] : null;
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

// The document's language for an interface language: a screen reader speaks the page's text by
// it. Dates and numbers keep the system's locale, which their formatting reads, not this.
const DOCUMENT_CODES = { english: 'en', spanish: 'es', french: 'fr' };

export function documentLanguage(name) {
  return DOCUMENT_CODES[name] ?? DOCUMENT_CODES.english;
}

// Keeps `root`'s lang attribute on the interface language from now on; gives the function that
// stops following it.
export function followLanguage(root) {
  return currentLanguage.subscribe((name) => root.setAttribute('lang', documentLanguage(name)));
}

// Fills "{name}" placeholders after the lookup.
export function format(text, values = {}) {
  return String(text).replace(/\{([a-z_]+)\}/g, (whole, name) => (name in values ? String(values[name]) : whole));
}

export function translate(key, fallback = '') {
  return get(t)(key, fallback);
}

loadLanguage('english');
