// The element forms' shared rules: local date and time fields to seconds since 1970, the "Now"
// fields, the duration line and the records the four forms deliver.
import { DAY, HOUR, MINUTE, YEAR } from '../timeScale.js';

export const GRANULARITIES = Object.freeze(['Second', 'Minute', 'Hour', 'Day', 'Week', 'Month', 'Quarter', 'Year', 'Decade', 'Century', 'Millennium', 'Era', 'Epoch', 'Eon']);

// "YYYY-MM-DD" and "HH:MM:SS" read as a local date and time with their full year; null without a
// whole date.
export function localSeconds(dateText, timeText = '') {
  const parts = String(dateText ?? '').trim().split('-').filter((p) => p !== '');
  if (parts.length < 3) return null;
  const negative = String(dateText).trim().startsWith('-');
  const [year, month, day] = parts.slice(-3).map(Number);
  const [hours = 0, minutes = 0, seconds = 0] = String(timeText ?? '').split(':').map((p) => Number(p) || 0);
  if (![year, month, day].every(Number.isFinite)) return null;
  const date = new Date(2000, 0, 1, 0, 0, 0, 0);
  date.setFullYear(negative ? -year : year, month - 1, day);
  date.setHours(hours, minutes, seconds, 0);
  const time = date.getTime();
  return Number.isFinite(time) ? time / 1000 : null;
}

const pad = (value, width = 2) => String(value).padStart(width, '0');

// The current local date and time as field values, `aheadSeconds` in the future.
export function nowFields(aheadSeconds = 0, clock = Date.now()) {
  const date = new Date(clock + aheadSeconds * 1000);
  return {
    date: `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`,
    time: `${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}`,
  };
}

export function durationSeconds(start, end) {
  if (start === null || end === null) return 0;
  return Math.max(0, end - start);
}

// "3y 12d", "2d 3h", "4h 5m", "6m 7s", "8s".
export function durationShort(seconds) {
  const s = Math.max(0, seconds);
  if (s >= YEAR) return `${Math.floor(s / YEAR)}y ${Math.floor((s % YEAR) / DAY)}d`;
  if (s >= DAY) return `${Math.floor(s / DAY)}d ${Math.floor((s % DAY) / HOUR)}h`;
  if (s >= HOUR) return `${Math.floor(s / HOUR)}h ${Math.floor((s % HOUR) / MINUTE)}m`;
  if (s >= MINUTE) return `${Math.floor(s / MINUTE)}m ${Math.floor(s % MINUTE)}s`;
  return `${Math.floor(s)}s`;
}

const blank = (text) => String(text ?? '').trim() === '';

export function eventRecord(fields) {
  const startSec = localSeconds(fields.startDate, fields.startTime);
  const finish = localSeconds(fields.finishDate, fields.finishTime);
  const finishSec = finish ?? startSec;
  return {
    valid: !blank(fields.label) && startSec !== null,
    record: { element_type: 'Event', label: fields.label.trim(), description: fields.description ?? '', category: fields.category ?? '', startSec, finishSec, durationSec: durationSeconds(startSec, finishSec) },
  };
}

export function momentRecord(fields) {
  const momentSec = localSeconds(fields.date, fields.time);
  return { valid: !blank(fields.label) && momentSec !== null, record: { element_type: 'Moment', label: fields.label.trim(), description: fields.description ?? '', category: fields.category ?? '', momentSec } };
}

export function frameRecord(fields) {
  const startSec = localSeconds(fields.startDate, fields.startTime);
  const endSec = localSeconds(fields.endDate, fields.endTime);
  return {
    valid: !blank(fields.label) && startSec !== null && endSec !== null,
    record: { element_type: 'Frame', label: fields.label.trim(), description: fields.description ?? '', category: fields.category ?? '', startSec, endSec, granularity: fields.granularity ?? '', durationSec: durationSeconds(startSec, endSec) },
  };
}

export function alarmRecord(fields) {
  const triggerAt = localSeconds(fields.date, fields.time);
  return { valid: !blank(fields.label) && triggerAt !== null, record: { element_type: 'Alarm', label: fields.label.trim(), description: fields.description ?? '', triggerAt, payload: fields.payload ?? '' } };
}
