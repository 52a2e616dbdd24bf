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

function firstText(data, keys) {
  for (const key of keys) {
    const text = asText(data[key]);
    if (text) return text;
  }
  return '';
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

function countOf(source, keys) {
  const key = keys.find((k) => source[k] !== undefined && source[k] !== null);
  if (key === undefined) return 0;
  const value = typeof source[key] === 'string' && source[key].trim() !== '' ? Number(source[key]) : source[key];
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;
}

const holdsCount = (value) => isObject(value) && ALL_COUNT_KEYS.some((k) => value[k] !== undefined && value[k] !== null);

export function responseTotals(data) {
  const key = TOTALS_KEYS.find((k) => holdsCount(data[k]));
  const source = key ? data[key] : holdsCount(data) ? data : null;
  if (!source) return null;
  const green = countOf(source, COUNT_KEYS.green);
  const yellow = countOf(source, COUNT_KEYS.yellow);
  const red = countOf(source, COUNT_KEYS.red);
  return { green, yellow, red, label: `Green ${green}, Yellow ${yellow}, Red ${red}` };
}

function rowRenderer(representation, rowRenderers, context) {
  if (!isObject(rowRenderers)) return {};
  const type = representation.elementType || representation.elementProjection?.projectionType || '';
  if (!type) return {};
  const key = [type, type.toLowerCase(), type.toUpperCase()].find((k) => Object.hasOwn(rowRenderers, k));
  if (key === undefined) return {};
  const renderer = rowRenderers[key];
  if (typeof renderer === 'function') return renderer(representation, context) || {};
  return isObject(renderer) ? renderer : {};
}

function defaultTone(type) {
  const lower = type.toLowerCase();
  if (lower === 'question' || lower.endsWith('question')) return 'question';
  if (lower.startsWith('vessimar') && lower.includes('agreement')) return 'agreement';
  return '';
}

const clamp = (value, low, high) => Math.min(high, Math.max(low, value));

export function rowPresentation(representation, { density = 'comfortable', elementDefinitions = {}, rowRenderers = {} } = {}) {
  const data = {
    ...(isObject(representation.iamNode) ? representation.iamNode : {}),
    ...(isObject(representation.elementData) ? representation.elementData : {}),
    ...(isObject(representation.elementProjection?.projectionData) ? representation.elementProjection.projectionData : {}),
  };
  const renderer = rowRenderer(representation, rowRenderers, { elementDefinitions, rowRenderers, density });
  const type = representation.elementType || '';
  const lowerType = type.toLowerCase();
  const attributes = definitionAttributeNames(elementDefinitionFor(elementDefinitions, type)).map((n) => n.toLowerCase());
  const hasAttribute = (keys) => keys.some((k) => attributes.includes(k.toLowerCase()));
  const label = representation.elementDisplay?.label ?? '';
  const controls = [];

  const color = presentationColor(firstText(data, COLOR_KEYS));
  if (color && (lowerType === 'color' || lowerType === 'clr' || hasAttribute(COLOR_KEYS))) {
    controls.push({ id: `color:${color.slice(0, 64)}`, kind: 'color', value: color, label: label || type });
  }

  const image = firstText(data, IMAGE_KEYS);
  const mime = asText(data.MimeType ?? data.mimeType).toLowerCase();
  const imageLike = lowerType.includes('image') || mime.startsWith('image/') || /^data:image\//i.test(image) || IMAGE_URL.test(image) || hasAttribute(IMAGE_KEYS);
  const hasImage = Boolean(image) && imageLike;
  if (hasImage) controls.push({ id: `image:${image.slice(0, 64)}`, kind: 'image', src: image, label });

  const totals = responseTotals(data);
  if (totals) controls.push({ id: 'response-totals', kind: 'responseTotals', ...totals });

  for (const control of Array.isArray(renderer.controls) ? renderer.controls : []) {
    if (isObject(control) && control.kind) controls.push(control);
  }

  const text = firstText(data, TEXT_KEYS) || label || representation.elementTopic || representation.representationId || '';
  const statement = lowerType.includes('statement') || attributes.some((a) => a.includes('statement'));
  const collapsed = text.replace(/\s+/g, ' ').trim();
  const lines = clamp(Math.ceil(collapsed.length / 80), 1, statement ? 7 : 2);
  const lineClamp = clamp(Number.isFinite(renderer.lineClamp) ? Math.round(renderer.lineClamp) : lines, 1, 7);

  const base = densityRowHeight(density);
  const given = [renderer.height, representation.elementDisplay?.rowHeight].find(isPositiveNumber);
  const rowHeight = given ?? Math.max(base, base + LINE_HEIGHT_STEP * (lineClamp - 1), hasImage ? IMAGE_ROW_HEIGHT : 0);

  return {
    controls,
    lineClamp,
    rowHeight,
    multiline: lineClamp > 1,
    tone: asText(renderer.tone) || asText(representation.elementProjection?.semanticTone) || defaultTone(type),
  };
}
