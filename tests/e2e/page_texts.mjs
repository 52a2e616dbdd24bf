// What a page's texts may not show: a raw translation key, an unfilled placeholder, and in a
// language other than English an English text where that language's table has its own. The
// language tables are read as the page reads them: the shared table under the product's.
import fs from 'node:fs';
import path from 'node:path';

const LANGUAGES = ['english', 'spanish', 'french'];
const PLACEHOLDER = /\{[a-z_]+\}/g;
const HAS_PLACEHOLDER = /\{[a-z_]+\}/;
const KEY_SHAPE = /^(app|orl|settings|ui|shared|session|ai|timeline|alarm|button|iam|question|elements?|screenshot)_[a-z0-9_]+$/;
// A text pattern is only worth comparing when its fixed words say something on their own.
const MIN_PATTERN_LETTERS = 4;

const normal = (text) => String(text).replace(/\s+/g, ' ').trim();

// Language name -> the merged dictionary {key: text}.
export function tablesOf(i18nDir) {
  const read = (name) => JSON.parse(fs.readFileSync(path.join(i18nDir, `${name}.json`), 'utf8')).strings ?? {};
  return Object.fromEntries(LANGUAGES.map((language) => [language, { ...read(`${language}.shared`), ...read(`${language}.product`) }]));
}

const escapeRegex = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
// What a placeholder stands for: a number, or any text for the names, titles, dates and places.
const NUMBER_PLACEHOLDERS = new Set(['week', 'count', 'current', 'total', 'lesson', 'minutes', 'seconds', 'version', 'paths', 'resources', 'complete']);
function patternOf(text) {
  const value = normal(text);
  const literal = value.split(PLACEHOLDER).join('');
  if ((literal.match(/\p{L}/gu) ?? []).length < MIN_PATTERN_LETTERS) return null;
  const source = value.split(/(\{[a-z_]+\})/).map((part, i) => {
    if (i % 2 === 0) return escapeRegex(part);
    return NUMBER_PLACEHOLDERS.has(part.slice(1, -1)) ? '[\\d.,]+' : '.+?';
  }).join('');
  return new RegExp(`^${source}$`, 'su');
}

const indexes = new WeakMap();
function indexOf(tables) {
  if (indexes.has(tables)) return indexes.get(tables);
  const english = tables.english;
  const byText = new Map();
  const patterns = [];
  for (const [key, text] of Object.entries(english)) {
    const value = normal(text);
    if (!value) continue;
    if (!byText.has(value)) byText.set(value, []);
    byText.get(value).push(key);
    const pattern = HAS_PLACEHOLDER.test(value) ? patternOf(value) : null;
    if (pattern) patterns.push({ key, pattern });
  }
  const keys = new Set(LANGUAGES.flatMap((language) => Object.keys(tables[language])));
  const own = Object.fromEntries(LANGUAGES.map((language) => [language, new Set(Object.values(tables[language]).map(normal))]));
  const ownPatterns = Object.fromEntries(LANGUAGES.map((language) => [language, new Map(
    patterns.map(({ key }) => [key, tables[language][key] ? patternOf(tables[language][key]) : null]))]));
  const index = { byText, patterns, keys, own, ownPatterns };
  indexes.set(tables, index);
  return index;
}

// The faults among `texts` (visible texts of one page) in `language`, each as one line.
export function textFaults(texts, tables, language) {
  const { byText, patterns, keys, own, ownPatterns } = indexOf(tables);
  const table = tables[language];
  const faults = [];
  for (const raw of texts) {
    const text = normal(raw);
    if (!text) continue;
    if (keys.has(text) || KEY_SHAPE.test(text)) {
      faults.push(`raw key: ${text}`);
      continue;
    }
    const unfilled = text.match(PLACEHOLDER);
    if (unfilled) {
      faults.push(`unfilled ${unfilled.join(' ')}: ${text}`);
      continue;
    }
    if (language === 'english' || own[language].has(text)) continue;
    const keysOfText = byText.get(text);
    const untranslated = keysOfText?.find((key) => normal(table[key] ?? '') !== text);
    if (untranslated) {
      faults.push(`English text (${untranslated}): ${text}`);
      continue;
    }
    const english = patterns.find(({ key, pattern }) => pattern.test(text) && normal(table[key] ?? '') !== normal(tables.english[key])
                                                          && !ownPatterns[language].get(key)?.test(text));
    if (english) faults.push(`English text (${english.key}): ${text}`);
  }
  return faults;
}
