// The four element forms as data: each field with its id (the form's prefix, "-" and the field's
// name), label key, default and checks; TimelineElementForm.svelte draws any of them.
import { GRANULARITIES, alarmRecord, eventRecord, frameRecord, momentRecord } from './timelineForms.js';

const label = (placeholderKey, extra = {}) => ({ name: 'label', id: 'label', kind: 'text', labelKey: 'form_label_label', required: true, placeholderKey, ...extra });
const date = (name, id, labelKey, timeField, extra = {}) => ({ name, id, kind: 'date', labelKey, now: timeField, ...extra });
const time = (name, id, labelKey, initial, extra = {}) => ({ name, id, kind: 'time', labelKey, initial, ...extra });
const category = (placeholderKey) => ({ name: 'category', id: 'category', kind: 'text', labelKey: 'form_label_category', placeholderKey });
const description = (placeholderKey, extra = {}) => ({ name: 'description', id: 'description', kind: 'textarea', labelKey: 'form_label_description', placeholderKey, ...extra });

export const EVENT_FORM = Object.freeze({
  prefix: 'evt',
  glyph: 'calendar',
  titleKey: 'form_title_new_event',
  badgeKey: 'ui_badge_evt',
  submitKey: 'form_button_create_event',
  duration: true,
  fields: [
    label('form_placeholder_event_name'),
    date('startDate', 'start-date', 'form_label_start_date', 'startTime', { required: true }),
    time('startTime', 'start-time', 'form_label_start_time', '00:00:00'),
    date('finishDate', 'finish-date', 'form_label_finish_date', 'finishTime'),
    time('finishTime', 'finish-time', 'form_label_finish_time', '00:00:00'),
    category('form_placeholder_category_event'),
    description('form_placeholder_desc_event'),
  ],
  build: eventRecord,
});

export const MOMENT_FORM = Object.freeze({
  prefix: 'mom',
  glyph: 'dot',
  titleKey: 'form_title_new_moment',
  badgeKey: 'ui_badge_mom',
  submitKey: 'form_button_create_moment',
  fields: [
    label('form_placeholder_moment_name'),
    date('date', 'date', 'form_label_date', 'time', { required: true }),
    time('time', 'time', 'form_label_time', '00:00:00'),
    category('form_placeholder_category_moment'),
    description('form_placeholder_desc_moment'),
  ],
  build: momentRecord,
});

export const FRAME_FORM = Object.freeze({
  prefix: 'frm',
  glyph: 'square',
  titleKey: 'form_title_new_frame',
  badgeKey: 'ui_badge_frm',
  submitKey: 'form_button_create_frame',
  duration: true,
  fields: [
    label('form_placeholder_frame_name'),
    date('startDate', 'start-date', 'form_label_start_date', 'startTime', { required: true }),
    time('startTime', 'start-time', 'form_label_start_time', '00:00:00'),
    date('endDate', 'end-date', 'form_label_end_date', 'endTime', { required: true }),
    time('endTime', 'end-time', 'form_label_end_time', '23:59:59'),
    { name: 'granularity', id: 'granularity', kind: 'select', labelKey: 'form_label_granularity', noneKey: 'form_select_granularity_default', choices: GRANULARITIES },
    category('form_placeholder_category_frame'),
    description('form_placeholder_desc_frame'),
  ],
  build: frameRecord,
});

export const ALARM_FORM = Object.freeze({
  prefix: 'alm',
  glyph: 'alarm-clock',
  titleKey: 'timeline_form_alarm',
  titleFallback: 'New Alarm',
  badgeKey: 'ui_badge_alm',
  badgeFallback: 'ALM',
  submitKey: 'button_save',
  submitFallback: 'Save',
  nowAheadSeconds: 15,
  fields: [
    label('alarm_form_label_placeholder', { labelKey: 'alarm_form_title', labelFallback: 'Alarm Label', placeholderFallback: 'Wake Up' }),
    date('date', 'date', 'form_label_date', 'time', { required: true, labelFallback: 'Date' }),
    time('time', 'time', 'form_label_time', '00:00:00', { labelFallback: 'Time' }),
    { name: 'payload', id: 'payload', kind: 'text', labelKey: 'alarm_form_payload', labelFallback: 'Payload (routing)', placeholderKey: 'alarm_form_payload_placeholder', placeholderFallback: 'SYS.ALERT' },
    description('alarm_form_description_placeholder', { labelKey: 'alarm_form_description', labelFallback: 'Description', placeholderFallback: 'Optional description' }),
  ],
  build: alarmRecord,
});

// The fields' starting values, with `initialData` laid over them.
export function initialValues(definition, initialData = {}) {
  const values = {};
  for (const field of definition.fields) values[field.name] = field.initial ?? '';
  for (const [key, value] of Object.entries(initialData ?? {})) if (key in values && value !== undefined && value !== null) values[key] = String(value);
  return values;
}
