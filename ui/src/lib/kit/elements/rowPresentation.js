// Row presentation: the controls (colour swatch, image thumbnail, response totals), the line clamp,
// the row height and the tone the list computes for every representation.
import { asText, isObject, isPositiveNumber } from './values.js';
import { definitionAttributeNames, elementDefinitionFor } from './elementDefinitions.js';

export const DENSITY_ROW_HEIGHTS = Object.freeze({ compact: 40, comfortable: 50, spacious: 62 });
export const LINE_HEIGHT_STEP = 18;
export const IMAGE_ROW_HEIGHT = 72;

export function densityRowHeight(density) {
  return Object.hasOwn(DENSITY_ROW_HEIGHTS, density) ? DENSITY_ROW_HEIGHTS[density] : DENSITY_ROW_HEIGHTS.comfortable;
}

const COLOR_KEYS = ['HEX', 'Hex', 'hex', 'Color', 'color', 'Colour', 'colour', 'RGB', 'rgb'];
const IMAGE_KEYS = ['SourceURL', 'sourceUrl', 'sourceURL', 'ThumbnailURL', 'thumbnailUrl', 'ImageURL', 'imageUrl', 'PreviewURL', 'previewUrl', 'url', 'URL'];
const TEXT_KEYS = ['Statement', 'statement', 'StatementText', 'statementText', 'Text', 'text', 'Content', 'content', 'Description', 'description'];
const TOTALS_KEYS = ['ResponseTotals', 'responseTotals', 'response_totals', 'ResponseCounts', 'responseCounts', 'response_counts'];
const COUNT_KEYS = {
  green: ['green', 'Green', 'greenResponses', 'GreenResponses', 'green_count', 'GreenCount'],
  yellow: ['yellow', 'Yellow', 'yellowResponses', 'YellowResponses', 'yellow_count', 'YellowCount'],
  red: ['red', 'Red', 'redResponses', 'RedResponses', 'red_count', 'RedCount'],
};
const ALL_COUNT_KEYS = Object.values(COUNT_KEYS).flat();
const IMAGE_URL = /^https?:\/\/[^\s]+\.(?:jpe?g|png|gif|webp|svg)(?:\?[^\s]*)?$/i;

// The first non-empty text under `keys` in the layered data (later layers win).
function firstText(layers, keys) {
  for (const key of keys) {
    for (let i = layers.length - 1; i >= 0; i--) {
      const layer = layers[i];
      if (!Object.hasOwn(layer, key)) continue;
      const text = asText(layer[key]);
      if (text) return text;
      break;
    }
  }
  return '';
}

// The value of `key` in the layered data (later layers win), undefined when absent.
function layered(layers, key) {
  for (let i = layers.length - 1; i >= 0; i--) if (Object.hasOwn(layers[i], key)) return layers[i][key];
  return undefined;
}

// A colour kept as "#" and 3 or 6 hex digits, or three numbers as rgb(); else ''.
export function presentationColor(value) {
  const text = asText(value);
  if (/^#(?:[0-9a-f]{3}|[0-9a-f]{6})$/i.test(text)) return text;
  if (/^\d{1,3}\s*,\s*\d{1,3}\s*,\s*\d{1,3}$/.test(text)) return `rgb(${text})`;
  return '';
}

// Only web and image data addresses become picture sources.
export function isSafeImageSource(src) {
  return /^https?:\/\//i.test(src) || /^data:image\//i.test(src);
}

function countOf(read, keys) {
  const key = keys.find((k) => read(k) !== undefined && read(k) !== null);
  if (key === undefined) return 0;
  const raw = read(key);
  const value = typeof raw === 'string' && raw.trim() !== '' ? Number(raw) : raw;
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;
}

const holdsCount = (read) => ALL_COUNT_KEYS.some((k) => read(k) !== undefined && read(k) !== null);

// Totals from the first totals object that holds a count, else from the data itself.
export function responseTotals(data, layers = [data]) {
  const fromData = (k) => layered(layers, k);
  const key = TOTALS_KEYS.find((k) => {
    const value = fromData(k);
    return isObject(value) && holdsCount((c) => value[c]);
  });
  const read = key ? (c) => fromData(key)[c] : fromData;
  if (!key && !holdsCount(read)) return null;
  const green = countOf(read, COUNT_KEYS.green);
  const yellow = countOf(read, COUNT_KEYS.yellow);
  const red = countOf(read, COUNT_KEYS.red);
  return { green, yellow, red, label: `Green ${green}, Yellow ${yellow}, Red ${red}` };
}

function rendererFor(type, rowRenderers) {
  if (!isObject(rowRenderers) || !type) return null;
  const key = [type, type.toLowerCase(), type.toUpperCase()].find((k) => Object.hasOwn(rowRenderers, k));
  return key === undefined ? null : rowRenderers[key];
}

function defaultTone(type) {
  const lower = type.toLowerCase();
  if (lower === 'question' || lower.endsWith('question')) return 'question';
  if (lower.startsWith('vessimar') && lower.includes('agreement')) return 'agreement';
  return '';
}

const clamp = (value, low, high) => Math.min(high, Math.max(low, value));
const EMPTY = Object.freeze({});
const NO_CONTROLS = Object.freeze([]);

// A presenter for one list: what depends only on the element type is worked out once per type.
export function createRowPresenter({ density = 'comfortable', elementDefinitions = {}, rowRenderers = {} } = {}) {
  const byType = new Map();
  const base = densityRowHeight(density);
  const context = { elementDefinitions, rowRenderers, density };

  function typeFacts(type, projectionType) {
    let forType = byType.get(type);
    if (!forType) byType.set(type, (forType = new Map()));
    let facts = forType.get(projectionType);
    if (facts) return facts;
    const lowerType = type.toLowerCase();
    const attributes = definitionAttributeNames(elementDefinitionFor(elementDefinitions, type)).map((n) => n.toLowerCase());
    const hasAttribute = (keys) => keys.some((k) => attributes.includes(k.toLowerCase()));
    facts = {
      lowerType,
      renderer: rendererFor(type || projectionType, rowRenderers),
      colorType: lowerType === 'color' || lowerType === 'clr' || hasAttribute(COLOR_KEYS),
      imageType: lowerType.includes('image') || hasAttribute(IMAGE_KEYS),
      statement: lowerType.includes('statement') || attributes.some((a) => a.includes('statement')),
      tone: defaultTone(type),
    };
    forType.set(projectionType, facts);
    return facts;
  }

  return function present(representation) {
    const projection = representation.elementProjection;
    const layers = [
      isObject(representation.iamNode) ? representation.iamNode : EMPTY,
      isObject(representation.elementData) ? representation.elementData : EMPTY,
      isObject(projection?.projectionData) ? projection.projectionData : EMPTY,
    ];
    const type = representation.elementType || '';
    const facts = typeFacts(type, projection?.projectionType ?? '');
    const found = facts.renderer;
    const renderer = typeof found === 'function' ? found(representation, context) || EMPTY : isObject(found) ? found : EMPTY;
    const label = representation.elementDisplay?.label ?? '';
    let controls = NO_CONTROLS;
    const add = (control) => (controls === NO_CONTROLS ? (controls = [control]) : controls.push(control));

    if (facts.colorType) {
      const color = presentationColor(firstText(layers, COLOR_KEYS));
      if (color) add({ id: `color:${color.slice(0, 64)}`, kind: 'color', value: color, label: label || type });
    }
    const image = firstText(layers, IMAGE_KEYS);
    let hasImage = false;
    if (image) {
      const mime = asText(layered(layers, 'MimeType') ?? layered(layers, 'mimeType')).toLowerCase();
      hasImage = facts.imageType || mime.startsWith('image/') || /^data:image\//i.test(image) || IMAGE_URL.test(image);
      if (hasImage) add({ id: `image:${image.slice(0, 64)}`, kind: 'image', src: image, label });
    }
    const totals = responseTotals(layers[1], layers);
    if (totals) add({ id: 'response-totals', kind: 'responseTotals', ...totals });
    if (Array.isArray(renderer.controls)) for (const control of renderer.controls) if (isObject(control) && control.kind) add(control);

    const text = firstText(layers, TEXT_KEYS) || label || representation.elementTopic || representation.representationId || '';
    const length = text.length <= 80 ? text.trim().length : text.replace(/\s+/g, ' ').trim().length;
    const lines = clamp(Math.ceil(length / 80), 1, facts.statement ? 7 : 2);
    const lineClamp = clamp(Number.isFinite(renderer.lineClamp) ? Math.round(renderer.lineClamp) : lines, 1, 7);
    const given = isPositiveNumber(renderer.height) ? renderer.height : isPositiveNumber(representation.elementDisplay?.rowHeight) ? representation.elementDisplay.rowHeight : null;
    const rowHeight = given ?? Math.max(base, base + LINE_HEIGHT_STEP * (lineClamp - 1), hasImage ? IMAGE_ROW_HEIGHT : 0);
    return {
      controls,
      lineClamp,
      rowHeight,
      multiline: lineClamp > 1,
      tone: asText(renderer.tone) || asText(projection?.semanticTone) || facts.tone,
    };
  };
}

export function rowPresentation(representation, options = {}) {
  return createRowPresenter(options)(representation);
}
