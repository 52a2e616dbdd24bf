// The Journal tab's rules: the twelve feelings and their comma text, the entry list changes after
// a save, an edit or a delete, and the entry action menu.
import { REPORT_ACTION } from '../moderation.js';

export const FEELINGS = Object.freeze([
  { id: 'happy', emoji: '\u{1F60A}', labelKey: 'orl_journey_emotion_happy' },
  { id: 'grateful', emoji: '\u{1F64F}', labelKey: 'orl_journey_emotion_grateful' },
  { id: 'curious', emoji: '\u{1F914}', labelKey: 'orl_journey_emotion_curious' },
  { id: 'joyful', emoji: '\u{1F604}', labelKey: 'orl_journey_emotion_joyful' },
  { id: 'neutral', emoji: '\u{1F610}', labelKey: 'orl_journey_emotion_neutral' },
  { id: 'peaceful', emoji: '\u{1F60C}', labelKey: 'orl_journey_emotion_peaceful' },
  { id: 'inspired', emoji: '\u2728', labelKey: 'orl_journey_emotion_inspired' },
  { id: 'connected', emoji: '\u{1F91D}', labelKey: 'orl_journey_emotion_connected' },
  { id: 'angry', emoji: '\u{1F620}', labelKey: 'orl_journey_emotion_angry' },
  { id: 'triggered', emoji: '\u26A1', labelKey: 'orl_journey_emotion_triggered' },
  { id: 'confused', emoji: '\u{1F615}', labelKey: 'orl_journey_emotion_confused' },
  { id: 'hopeful', emoji: '\u{1F305}', labelKey: 'orl_journey_emotion_hopeful' },
]);

const FEELING_BY_ID = new Map(FEELINGS.map((feeling) => [feeling.id, feeling]));

function emotionIds(text) {
  const ids = [];
  for (const piece of String(text ?? '').split(',')) {
    const id = piece.trim();
    if (FEELING_BY_ID.has(id) && !ids.includes(id)) ids.push(id);
  }
  return ids;
}

export function normaliseEmotions(text) {
  return emotionIds(text).join(',');
}

export function hasEmotion(text, id) {
  return emotionIds(text).includes(id);
}

export function toggleEmotion(text, id) {
  const ids = emotionIds(text);
  const next = ids.includes(id) ? ids.filter((other) => other !== id) : FEELING_BY_ID.has(id) ? [...ids, id] : ids;
  return next.join(',');
}

// The label keys of the chosen feelings, in order.
export function emotionLabels(text) {
  return emotionIds(text).map((id) => FEELING_BY_ID.get(id).labelKey);
}

export const isBlankText = (text) => String(text ?? '').trim() === '';

// A new entry needs written reflection or a voice note.
export function needsReflection(body, audioDataUrl) {
  return isBlankText(body) && isBlankText(audioDataUrl);
}

const entriesOf = (weekView) => (Array.isArray(weekView?.journalEntries) ? weekView.journalEntries : []);

export function withEntryAdded(weekView, entry) {
  return { ...weekView, journalEntries: [entry, ...entriesOf(weekView).filter((other) => other.id !== entry.id)] };
}

export function entryWithId(weekView, id) {
  return entriesOf(weekView).find((entry) => entry.id === id) ?? null;
}

export function withEntryReplaced(weekView, entry) {
  return { ...weekView, journalEntries: entriesOf(weekView).map((other) => (other.id === entry.id ? entry : other)) };
}

export function withEntryRemoved(weekView, entryId) {
  return { ...weekView, journalEntries: entriesOf(weekView).filter((entry) => entry.id !== entryId) };
}

export function journalEntryActions(entry, { reportInFlight }) {
  const actions = [{ ...REPORT_ACTION, enabled: !reportInFlight }];
  if (entry?.canEdit === true) {
    actions.push(
      { actionId: 'update', name: '', labelKey: 'element_action_update', icon: 'edit', group: 'primary' },
      { actionId: 'delete', name: '', labelKey: 'element_action_delete', icon: 'trash-2', group: 'destructive', tone: 'destructive' },
    );
  }
  return actions;
}
