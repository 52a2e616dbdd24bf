// The view-settings record the list reports (version 2) and the shapes of stored settings it reads.
import { asText, isObject } from './values.js';
import { columnsInput, normalizeColumn, uniqueIds } from './columns.js';
import { sameData } from '../sameData.js';

export const VIEW_SETTINGS_VERSION = 2;

export const VIEW_SETTING_DEFAULTS = Object.freeze({
  instanceNumber: 1,
  instanceKey: '',
  perspective: 'list',
  defaultPerspective: 'list',
  columnsMode: 'append',
  mode: 'standard',
  density: 'comfortable',
  showHeader: true,
  showHierarchy: true,
  showContextPane: true,
  showOwnerAvatar: true,
  showRowControls: true,
  showPerspectiveSelector: true,
  showStructureSelector: false,
  overscan: 6,
  motion: 'auto',
  physicsMode: false,
  physicsRestitution: 0.725,
  physicsFloorRestitution: 0.525,
  physicsTopAirRows: 0.35,
  physicsCollisionGap: 4,
});

// Stored settings as [key, value] entries: a list of pairs or of {key|name|id, value|settingValue}
// items, an object with such a `settings` list, or a plain map.
export function viewSettingEntries(viewSettings) {
  const list = Array.isArray(viewSettings) ? viewSettings : isObject(viewSettings) && Array.isArray(viewSettings.settings) ? viewSettings.settings : null;
  if (!list) return isObject(viewSettings) ? Object.entries(viewSettings) : [];
  const entries = [];
  for (const entry of list) {
    if (Array.isArray(entry) && entry.length >= 1) entries.push([asText(entry[0]), entry[1]]);
    else if (isObject(entry)) {
      const key = asText(entry.key ?? entry.name ?? entry.id);
      entries.push([key, entry.value !== undefined ? entry.value : entry.settingValue]);
    }
  }
  return entries;
}

// The first stored value under `key`, else `fallback`.
export function readViewSetting(viewSettings, key, fallback = undefined) {
  const found = viewSettingEntries(viewSettings).find(([k]) => k === key);
  return found ? found[1] : fallback;
}

export function hasViewSetting(viewSettings, key) {
  return viewSettingEntries(viewSettings).some(([k]) => k === key);
}

const number = (value, fallback) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);
const bool = (value, fallback) => (value === undefined ? fallback : Boolean(value));
const textOr = (value, fallback) => asText(value) || fallback;

function columnSetting(column) {
  const record = normalizeColumn(column);
  return typeof record.value === 'function' ? { ...record, value: record.id } : record;
}

// The record for a list's inputs. `summary` is the source summary (may be null), `source` the source.
export function buildViewSettingsRecord(inputs = {}, { summary = null, source = null, now = new Date() } = {}) {
  const d = VIEW_SETTING_DEFAULTS;
  const columns = columnsInput(inputs.columns, inputs.columnsMode);
  const allIds = uniqueIds(columns.items.map((c, i) => normalizeColumn(c, i).id));
  const order = uniqueIds(inputs.columnOrder);
  const visible = uniqueIds(inputs.visibleColumnIds);
  const instanceNumber = number(inputs.instanceNumber, 0) || 1;
  const instanceKey = asText(inputs.instanceKey);
  const values = [
    ['instanceNumber', instanceNumber],
    ['instanceKey', instanceKey],
    ['sourceKind', asText(source?.kind) || 'elements'],
    ['perspective', textOr(inputs.perspective, 'list')],
    ['defaultPerspective', textOr(inputs.defaultPerspective, 'list')],
    ['structureId', asText(summary?.structureId) || asText(source?.structureId)],
    ['structureLabel', asText(summary?.label) || asText(source?.structureLabel)],
    ['startAddress', asText(summary?.startAddress) || asText(source?.startAddress)],
    ['columns', columns.items.map(columnSetting)],
    ['columnsMode', columns.mode === 'replace' ? 'replace' : 'append'],
    ['visibleColumnIds', visible.length ? visible : order.length ? order : allIds],
    ['columnOrder', order.length ? order : allIds],
    ['mode', textOr(inputs.mode, d.mode)],
    ['density', textOr(inputs.density, d.density)],
    ...['showHeader', 'showHierarchy', 'showContextPane', 'showOwnerAvatar', 'showRowControls', 'showPerspectiveSelector', 'showStructureSelector'].map((key) => [key, bool(inputs[key], d[key])]),
    ['overscan', Math.max(0, number(inputs.overscan, d.overscan))],
    ['motion', inputs.motion === undefined ? d.motion : inputs.motion],
    ['physicsMode', bool(inputs.physicsMode, d.physicsMode)],
    ...['physicsRestitution', 'physicsFloorRestitution', 'physicsTopAirRows', 'physicsCollisionGap'].map((key) => [key, inputs[key] === undefined ? d[key] : number(inputs[key], 0)]),
  ];
  return {
    version: VIEW_SETTINGS_VERSION,
    instanceNumber,
    instanceKey,
    updatedAt: now.toISOString(),
    settings: values.map(([key, value]) => ({ key, value })),
  };
}

export function viewSettingsValues(record) {
  return Object.fromEntries((record?.settings ?? []).map(({ key, value }) => [key, value]));
}

// Whether two records hold the same settings: everything but the time stamp, setting by setting.
export function sameViewSettings(a, b) {
  if (!a || !b) return a === b;
  if (a.version !== b.version || a.instanceNumber !== b.instanceNumber || a.instanceKey !== b.instanceKey) return false;
  return a.settings.length === b.settings.length && a.settings.every(({ key, value }, i) => b.settings[i].key === key && sameData(value, b.settings[i].value));
}
