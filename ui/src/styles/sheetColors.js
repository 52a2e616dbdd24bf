// The colours the style sheets paint, worked out without a browser, for the contrast tests: the
// theme's token blocks in cascade order with the theme's own colours as the theme store writes
// them, var() references resolved, colours mixed and layered as the browser draws them (sRGB,
// premultiplied alpha) and gradients sampled along their whole length, which a checker in the
// browser cannot measure.
import fs from 'node:fs';
import { hexToRgbTriple } from '../lib/stores/themes.js';

// A style sheet of this folder, or the <style> block of a component under src/lib, without its
// comments; a component's :global(...) selectors read as the selectors they wrap.
export function styleSheet(name) {
  const path = name.endsWith('.svelte') ? `../lib/${name}` : `./${name}`;
  let css = fs.readFileSync(new URL(path, import.meta.url), 'utf8');
  if (name.endsWith('.svelte')) css = /<style>([\s\S]*?)<\/style>/.exec(css)?.[1] ?? '';
  return css.replace(/\/\*[\s\S]*?\*\//g, '').replace(/:global\(((?:[^()]|\([^()]*\))*)\)/g, '$1');
}

const TOKEN_SHEETS = ['tokens.css', 'themes.css'].map(styleSheet).join('\n');

// Rules inside @media blocks count as well: no colour of these sheets depends on the window.
const parsed = new Map();
function rules(css) {
  if (!parsed.has(css)) {
    parsed.set(css, [...css.matchAll(/([^{}]+)\{([^{}]*)\}/g)].map(([, selector, body]) => ({
      selectors: splitTopLevel(selector),
      declarations: [...body.matchAll(/([\w-]+)\s*:\s*([^;]+);?/g)].map(([, name, value]) => [name, value.trim().replace(/\s+/g, ' ')]),
    })));
  }
  return parsed.get(css);
}

// The declarations of every rule that names `selector` exactly, the later ones winning.
export function declarationsOf(css, selector) {
  const found = rules(css).filter((rule) => rule.selectors.includes(selector));
  if (!found.length) throw new Error(`no rule for ${selector}`);
  return Object.fromEntries(found.flatMap((rule) => rule.declarations));
}

// The application's style sheets in the order index.css imports them.
export const APP_SHEETS = [...styleSheet('index.css').matchAll(/@import '\.\/([\w-]+\.css)'/g)].map(([, name]) => styleSheet(name)).join('\n');

// A selector's weight as one number: ids, then classes, attributes and pseudo-classes, then
// elements and pseudo-elements; :is() and :not() weigh their heaviest argument, :where() nothing.
export function specificity(selector) {
  let weight = 0;
  const plain = selector.replace(/:(is|not|where)\(((?:[^()]|\([^()]*\))*)\)/g, (_, kind, inner) => {
    if (kind !== 'where') weight += Math.max(...splitTopLevel(inner).map(specificity));
    return ' ';
  }).replace(/\[[^\]]*\]/g, '.attribute');
  const ids = (plain.match(/#[\w-]+/g) ?? []).length;
  const classes = (plain.match(/\.[\w-]+|(?<!:):(?!:)[\w-]+/g) ?? []).length;
  const elements = (plain.match(/(?:^|[\s>+~])[a-z][\w-]*|::[\w-]+/g) ?? []).length;
  return weight + ids * 10000 + classes * 100 + elements;
}

// What an element matched by `selectors` gets from `css`: each selector's rules, the heavier
// selector winning, then the later rule. A background colour counts as the background.
export function cascade(css, selectors) {
  const ordered = selectors
    .flatMap((selector) => rules(css).map((rule, index) => ({ rule, index, selector })).filter(({ rule }) => rule.selectors.includes(selector)))
    .sort((a, b) => specificity(a.selector) - specificity(b.selector) || a.index - b.index);
  const unmatched = selectors.filter((selector) => !ordered.some((found) => found.selector === selector));
  if (unmatched.length) throw new Error(`no rule for ${unmatched.join(', ')}`);
  const style = {};
  for (const { rule } of ordered) {
    for (const [name, value] of rule.declarations) style[name === 'background-color' ? 'background' : name] = value;
  }
  return style;
}

// The custom properties on the document root with `theme` applied: the blocks that match it, the
// later ones winning (their selectors weigh the same), then the inline colours.
export function propertiesOf(theme) {
  const matching = [':root', `[data-theme=${theme.type}]`, `[data-theme-id=${theme.id}]`];
  const properties = {};
  for (const rule of rules(TOKEN_SHEETS)) {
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
export function substitute(value, properties, depth = 0) {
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

export function splitTopLevel(text) {
  const parts = [''];
  let depth = 0;
  for (const char of text) {
    if (char === ',' && depth === 0) parts.push('');
    else parts[parts.length - 1] += char;
    depth += char === '(' ? 1 : char === ')' ? -1 : 0;
  }
  return parts.map((part) => part.trim());
}

// A share such as "62%" or "calc(.85 * 100%)", as a fraction.
function shareOf(text) {
  const product = /^calc\(\s*([\d.]+)\s*\*\s*([\d.]+)%\s*\)$/.exec(text);
  if (product) return (Number(product[1]) * Number(product[2])) / 100;
  return Number(text.replace('%', '')) / 100;
}

const premultiplied = ([r, g, b, a]) => [r * a, g * a, b * a, a];
const straight = ([r, g, b, a]) => (a === 0 ? [0, 0, 0, 0] : [r / a, g / a, b / a, a]);
const between = (from, to, share) => from.map((channel, i) => channel + (to[i] - channel) * share);

// A colour as [r, g, b, alpha] (channels 0-255, alpha 0-1): hexadecimal, rgb() or rgba(),
// `white`, `transparent`, or color-mix() in sRGB.
export function colorOf(text) {
  const value = text.trim();
  if (value === 'white') return [255, 255, 255, 1];
  if (value === 'transparent') return [0, 0, 0, 0];
  if (value.startsWith('#')) {
    const hex = hexToRgbTriple(value);
    if (hex) return [...hex.split(', ').map(Number), 1];
  }
  const rgb = /^rgba?\(([^)]*)\)$/.exec(value);
  if (rgb) {
    const [r, g, b, a = 1] = rgb[1].split(',').map(Number);
    return [r, g, b, a];
  }
  const mix = /^color-mix\(in srgb,\s*(.+)\)$/.exec(value);
  if (mix) {
    const [first, second] = splitTopLevel(mix[1]).map((part) => /^(.*?)(?:\s+((?:calc\(.*\))|[\d.]+%))?$/.exec(part));
    const share = first[2] !== undefined ? shareOf(first[2]) : second[2] !== undefined ? 1 - shareOf(second[2]) : 0.5;
    return straight(between(premultiplied(colorOf(second[1])), premultiplied(colorOf(first[1])), share));
  }
  throw new Error(`not a colour these tests read: ${value}`);
}

// Every colour one background layer shows: a plain colour, or a linear gradient sampled between
// its stops (blending in premultiplied sRGB, as the browser draws it), stops included.
function layerColors(layer) {
  const gradient = /^linear-gradient\((.*)\)$/.exec(layer);
  if (!gradient) return [colorOf(layer)];
  const parts = splitTopLevel(gradient[1]);
  if (/^(to |[\d.-]+deg)/.test(parts[0])) parts.shift();
  const stops = parts.map((stop) => premultiplied(colorOf(stop.replace(/\s+[\d.]+%$/, ''))));
  const samples = [];
  for (let i = 0; i + 1 < stops.length; i += 1) {
    for (let step = 0; step <= 20; step += 1) samples.push(straight(between(stops[i], stops[i + 1], step / 20)));
  }
  return samples;
}

const over = ([r, g, b, a], below) => below.map((channel, i) => [r, g, b][i] * a + channel * (1 - a));

// Every opaque colour that a stack of backgrounds shows: `backgrounds` are CSS background values,
// the top element's first, each a list of layers (the first on top) as CSS writes them; `bases`
// are the opaque colours under them all. Each layer is laid over every colour below it.
export function paintedColors(backgrounds, bases) {
  let below = bases.map((base) => colorOf(base).slice(0, 3));
  for (const background of [...backgrounds].reverse()) {
    for (const layer of splitTopLevel(background).reverse()) {
      const colors = layerColors(layer);
      const seen = new Map();
      for (const color of colors) {
        for (const under of below) {
          const mixed = over(color, under);
          seen.set(mixed.map((channel) => channel.toFixed(1)).join(), mixed);
        }
      }
      below = [...seen.values()];
    }
  }
  return below;
}

// brightness(x) scales each channel alike.
export const brightened = (color, factor) => color.map((channel, i) => (i < 3 ? Math.min(255, channel * factor) : channel));

const luminance = (color) => {
  const [r, g, b] = color.slice(0, 3).map((channel) => {
    const c = channel / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
};

export function contrast(a, b) {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

// The least contrast of a label on any of the colours behind it.
export const leastContrast = (label, fills) => Math.min(...fills.map((fill) => contrast(label, fill)));
