// A record's number as the pages read it: a finite number, else 0.
export function numberOr0(value) {
  const number = Number(value);
  return Number.isFinite(number) ? number : 0;
}

const PLURAL_LOCALES = { english: 'en', spanish: 'es', french: 'fr' };

// A count with its noun in the language's grammatical number: the key's "_one" text where the
// language reads the count as singular (1, and in French also 0), else the key's own text.
export function countText(translate, language, key, count) {
  const singular = new Intl.PluralRules(PLURAL_LOCALES[language] ?? 'en').select(Number(count)) === 'one';
  const one = singular ? translate(`${key}_one`, '') : '';
  const text = one && one !== `${key}_one` ? one : translate(key);
  return text.replace('{count}', String(count));
}
