// The structure grid's rules: the kind of a structure from its metadata, the grid rows and the
// scale the grid takes from its own width.
import { asText, isObject, jsonObject } from './values.js';

export const STRUCTURE_KINDS = Object.freeze({
  Wizard: { labelKey: 'iam_structure_kind_wizard', tone: 'wizard' },
  UserIAM: { labelKey: 'iam_structure_kind_user', tone: 'user' },
  Timeline: { labelKey: 'iam_structure_kind_timeline', tone: 'timeline' },
  SystemSettings: { labelKey: 'iam_structure_kind_system', tone: 'system' },
  UserSettings: { labelKey: 'iam_structure_kind_user_settings', tone: 'settings' },
  MaterialColorPalette: { labelKey: 'iam_structure_kind_palette', tone: 'palette' },
});

export function structureKind(structure) {
  const raw = structure?.element_meta_data ?? structure?.elementMetaData ?? '';
  const text = typeof raw === 'string' ? raw.trim() : isObject(raw) ? JSON.stringify(raw) : '';
  const meta = jsonObject(raw, null);
  if (meta && (meta.wizard_mode === true || meta.is_wizard === true)) {
    const value = asText(meta.iam_type) || text || 'Wizard';
    return { kindValue: value, kindLabelKey: STRUCTURE_KINDS.Wizard.labelKey, kindTone: STRUCTURE_KINDS.Wizard.tone };
  }
  const value = (meta && typeof meta.iam_type === 'string' && meta.iam_type.trim()) || text;
  if (!value) return { kindValue: '', kindLabelKey: 'iam_structure_kind_unknown', kindTone: 'unknown' };
  const known = Object.hasOwn(STRUCTURE_KINDS, value) ? STRUCTURE_KINDS[value] : null;
  return { kindValue: value, kindLabelKey: known?.labelKey ?? 'iam_structure_kind_custom', kindTone: known?.tone ?? 'custom' };
}

export function structureGridRow(structure) {
  const structureId = asText(structure?.structure_id);
  const displayLabel = asText(structure?.element_topic) || structureId;
  return {
    structureId,
    displayLabel,
    secondaryLabel: structureId !== displayLabel ? structureId : '',
    nodeCount: typeof structure?.node_count === 'number' && Number.isFinite(structure.node_count) ? structure.node_count : 0,
    ...structureKind(structure),
    isUndeletable: structure?.is_undeletable === true,
    isRenamable: structure?.is_renamable === true,
    isDeletable: structure?.is_deletable === true,
  };
}

export function structureGridScale(width) {
  const w = typeof width === 'number' && Number.isFinite(width) ? width : 280;
  const scale = 0.72 + 0.28 * Math.min(1, Math.max(0, (w - 180) / 100));
  return {
    scale,
    toolbarIcon: Math.max(12, Math.round(15 * scale)),
    lockIcon: Math.max(10, Math.round(12 * scale)),
    compact: w < 220,
  };
}
