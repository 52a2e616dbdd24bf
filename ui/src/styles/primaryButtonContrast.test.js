// The primary button's label stays readable (4.5:1) on its fill in every theme, at rest and under
// the pointer, computed from the style sheets themselves: the theme's blocks in cascade order, the
// theme's own colours as the theme store writes them, and the kit's button rules. A gradient fill
// is sampled along its whole length, which a checker in the browser cannot measure.
import { describe, it, expect } from 'vitest';
import fs from 'node:fs';
import { THEMES, hexToRgbTriple } from '../lib/stores/themes.js';

const read = (name) => fs.readFileSync(new URL(`./${name}`, import.meta.url), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');
const SHEETS = ['tokens.css', 'themes.css'].map(read).join('\n');
const KIT = read('kit.css');

const rules = (css) => [...css.matchAll(/([^{}]+)\{([^{}]*)\}/g)].map(([, selector, body]) => ({
  selectors: selector.split(',').map((s) => s.trim()),
  declarations: [...body.matchAll(/([\w-]+)\s*:\s*([^;]+);?/g)].map(([, name, value]) => [name, value.trim()]),
}));
const declarationsOf = (css, selector) =>
  Object.fromEntries(rules(css).filter((rule) => rule.selectors.includes(selector)).flatMap((rule) => rule.declarations));

// The custom properties on the document root with `theme` applied: the blocks that match it, the
// later ones winning (their selectors weigh the same), then the inline colours.
function propertiesOf(theme) {
  const matching = [':root', `[data-theme=${theme.type}]`, `[data-theme-id=${theme.id}]`];
  const properties = {};
  for (const rule of rules(SHEETS)) {
    if (rule.selectors.some((selector) => matching.includes(selector))) Object.assign(properties, Object.fromEntries(rule.declarations));
  }
  for (const [name, color] of Object.entries(theme.colors)) {
    properties[`--${name}`] = color;
    properties[`--${name}-rgb`] = hexToRgbTriple(color);
  }
  properties['--ui-accent'] = theme.colors.primary;
  return properties;
}

// Substitutes var() references; a property that is unset or `initial` takes the reference's fallback.
function substitute(value, properties, depth = 0) {
  if (depth > 20) throw new Error(`a var() cycle in ${value}`);
  const at = value.indexOf('var(');
  if (at < 0) return value;
  let end = at + 4;
  for (let open = 1; open; end += 1) open += value[end] === '(' ? 1 : value[end] === ')' ? -1 : 0;
  const inner = value.slice(at + 4, end - 1);
  const comma = inner.indexOf(',');
  const name = (comma < 0 ? inner : inner.slice(0, comma)).trim();
  const own = properties[name];
  const replacement = own !== undefined && own !== 'initial' ? own : comma < 0 ? undefined : inner.slice(comma + 1).trim();
  if (replacement === undefined) throw new Error(`${name} is not set`);
  return substitute(value.slice(0, at) + substitute(replacement, properties, depth + 1) + value.slice(end), properties, depth + 1);
}

// A colour as [r, g, b] (0-255): hexadecimal, rgb() with an alpha of 1, or color-mix() in sRGB.
function colorOf(text) {
  const value = text.trim();
  const hex = hexToRgbTriple(value);
  if (hex && value.startsWith('#')) return hex.split(', ').map(Number);
  const rgb = /^rgba?\(([^)]*)\)$/.exec(value);
  if (rgb) {
    const [r, g, b, a = 1] = rgb[1].split(',').map(Number);
    if (a !== 1) throw new Error(`a translucent colour is not a fill: ${value}`);
    return [r, g, b];
  }
  const mix = /^color-mix\(in srgb,\s*(.+)\)$/.exec(value);
  if (mix) {
    const [first, second] = splitTopLevel(mix[1]).map((part) => /^(.*?)(?:\s+([\d.]+)%)?$/.exec(part.trim()));
    const share = first[2] !== undefined ? Number(first[2]) / 100 : second[2] !== undefined ? 1 - Number(second[2]) / 100 : 0.5;
    const [a, b] = [colorOf(first[1]), colorOf(second[1])];
    return a.map((channel, i) => channel * share + b[i] * (1 - share));
  }
  if (value === 'white') return [255, 255, 255];
  throw new Error(`not a colour this test reads: ${value}`);
}

function splitTopLevel(text) {
  const parts = [''];
  let depth = 0;
  for (const char of text) {
    if (char === ',' && depth === 0) parts.push('');
    else parts[parts.length - 1] += char;
    depth += char === '(' ? 1 : char === ')' ? -1 : 0;
  }
  return parts;
}

// Every colour a fill shows: a plain colour, or a linear gradient sampled between its stops (its
// colours blend in sRGB, as the browser draws it), stops included.
function fillColors(value) {
  const gradient = /^linear-gradient\((.*)\)$/.exec(value.trim());
  if (!gradient) return [colorOf(value)];
  const stops = splitTopLevel(gradient[1]).slice(1).map((stop) => colorOf(stop.trim().replace(/\s+[\d.]+%$/, '')));
  const samples = [];
  for (let i = 0; i + 1 < stops.length; i += 1) {
    for (let step = 0; step <= 20; step += 1) samples.push(stops[i].map((channel, c) => channel + (stops[i + 1][c] - channel) * (step / 20)));
  }
  return samples;
}

// brightness(x) scales each channel of the label and the fill alike.
const brightened = (color, factor) => color.map((channel) => Math.min(255, channel * factor));

const luminance = (color) => {
  const [r, g, b] = color.map((channel) => {
    const c = channel / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
};
const contrast = (a, b) => {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
};

const button = declarationsOf(KIT, '.btn.variant-primary');
const hover = declarationsOf(KIT, '.btn.variant-primary:hover:not(:disabled)');

// The least contrast of the label on its fill in `theme`, at rest and under the pointer.
function leastContrast(theme) {
  const properties = propertiesOf(theme);
  const label = colorOf(substitute(button.color, properties));
  const fill = fillColors(substitute(button.background, properties));
  const factor = Number(/^brightness\(([\d.]+)\)$/.exec(substitute(hover.filter, properties))?.[1]);
  expect(factor, `${theme.id}: the hover filter is a brightness`).toBeGreaterThan(0);
  const least = (label, fill) => Math.min(...fill.map((color) => contrast(label, color)));
  return {
    rest: least(label, fill),
    hover: least(brightened(label, factor), fill.map((color) => brightened(color, factor))),
  };
}

describe('the primary button label', () => {
  it.each(THEMES.map((theme) => [theme.id, theme]))('reads at 4.5:1 or more on its fill in %s, at rest and under the pointer', (_, theme) => {
    const { rest, hover } = leastContrast(theme);
    expect(rest).toBeGreaterThanOrEqual(4.5);
    expect(hover).toBeGreaterThanOrEqual(4.5);
  });

  it('is measured on the gradient of the Orlendel theme, whose white label would read at about 2.4:1', () => {
    const orlendel = THEMES.find((theme) => theme.id === 'orlendel');
    const gradient = fillColors(substitute(button.background, propertiesOf(orlendel)));
    expect(gradient.length).toBeGreaterThan(3);
    expect(Math.min(...gradient.map((color) => contrast([255, 255, 255], color)))).toBeLessThan(2.5);
  });
});
