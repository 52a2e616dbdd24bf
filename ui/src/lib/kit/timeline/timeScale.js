// The timeline's measures: seconds since 1970 UTC (negative before), calendar years of 365.25
// days, the view's limits, zoom presets, time-travel jumps, framing, the scale names and the texts
// of the heads-up display, tooltips and countdowns. Texts come from the caller's translator.
import { format } from '../../stores/language.js';

export const SECOND = 1;
export const MINUTE = 60;
export const HOUR = 3600;
export const DAY = 86400;
export const YEAR = 31557600;

export const MIN_SECONDS_PER_PIXEL = 1e-5;
export const MAX_SECONDS_PER_PIXEL = 1e9 * YEAR;
export const TIME_LIMIT = 9.2e18;

export const yearToSeconds = (year) => (year - 1970) * YEAR;
export const secondsToYear = (seconds) => 1970 + seconds / YEAR;
export const nowSeconds = (clock = Date.now()) => clock / 1000;

const clamp = (value, low, high) => Math.min(high, Math.max(low, value));

// Seconds per pixel allowed for a time frame ({start, end} in seconds, either may be null).
export function zoomLimits(frame, width) {
  let max = MAX_SECONDS_PER_PIXEL;
  if (frame && frame.start !== null && frame.end !== null && width > 0) {
    max = Math.min(max, ((frame.end - frame.start) * 1.16) / width);
  }
  return { min: MIN_SECONDS_PER_PIXEL, max: Math.max(MIN_SECONDS_PER_PIXEL, max) };
}

export const clampSecondsPerPixel = (spp, frame, width) => {
  const { min, max } = zoomLimits(frame, width);
  return clamp(spp, min, max);
};

// The centre kept so that the view does not leave the frame plus its margin (8 % of the frame on
// each side when both bounds are set); a view wider than that is centred on the frame.
export function clampCentre(centre, halfSpan, frame) {
  let value = clamp(centre, -TIME_LIMIT, TIME_LIMIT);
  if (!frame) return value;
  const { start, end } = frame;
  if (start !== null && end !== null) {
    const margin = (end - start) * 0.08;
    const low = start - margin + halfSpan;
    const high = end + margin - halfSpan;
    return low > high ? (start + end) / 2 : clamp(value, low, high);
  }
  if (start !== null) value = Math.max(value, start + halfSpan);
  if (end !== null) value = Math.min(value, end - halfSpan);
  return value;
}

// The typed minimum and maximum years as a frame of seconds; blank or non-numbers are open ends.
export function timeFrame(minYearInput, maxYearInput) {
  const read = (text) => {
    const trimmed = String(text ?? '').trim();
    if (!trimmed) return null;
    const number = Number(trimmed);
    return Number.isFinite(number) ? yearToSeconds(number) : null;
  };
  const a = read(minYearInput);
  const b = read(maxYearInput);
  if (a === null && b === null) return null;
  if (a !== null && b !== null) return { start: Math.min(a, b), end: Math.max(a, b) };
  return { start: a, end: b };
}

export const insideFrame = (seconds, frame) => !frame || ((frame.start === null || seconds >= frame.start) && (frame.end === null || seconds <= frame.end));

export const ZOOM_PRESETS = Object.freeze({
  epoch: 10000 * YEAR,
  human: YEAR,
  micro: 0.001,
});

export const JUMP_PRESETS = Object.freeze({
  start: { elementId: 'EVT-BigBang', centre: yearToSeconds(-13.8e9), span: 1e9 * YEAR },
  iceage: { elementId: 'EVT-LastGlacialMaximum', centre: yearToSeconds(-20000), span: 8000 * YEAR },
  pyramids: { elementId: 'EVT-Pyramids', centre: yearToSeconds(-2550), span: 600 * YEAR },
  zero: { elementId: 'EVT-CommonEraStart', centre: yearToSeconds(1), span: 400 * YEAR },
  medieval: { elementId: 'EVT-MagnaCarta', centre: yearToSeconds(1215), span: 300 * YEAR },
  industrial: { elementId: 'FRM-IndustrialRevolution', centre: yearToSeconds(1800), span: 220 * YEAR },
  y2k: { elementId: 'EVT-Y2K', centre: Date.UTC(2000, 0, 1) / 1000, span: 8 * YEAR },
  future: { elementId: 'EVT-LunarBase2045', centre: yearToSeconds(2050), span: 20 * YEAR },
});

// The span an element of no length is framed with, by how far its year lies from the present.
export function defaultFrameSpan(seconds, now = nowSeconds()) {
  const distance = Math.abs(secondsToYear(seconds) - secondsToYear(now));
  const steps = [[1e9, 5e8], [1e7, 5e7], [1e6, 5e6], [1e5, 5e5], [1e4, 5e4], [1000, 5000], [200, 500], [20, 80], [2, 8]];
  for (const [from, years] of steps) if (distance >= from) return years * YEAR;
  return 60 * DAY;
}

// Centre and seconds per pixel that frame an element across `width` pixels.
export function frameElement(element, width, { minSpan = null, margin = 0.5, now = nowSeconds() } = {}) {
  const length = Math.max(0, element.time_end - element.time_start);
  const floor = minSpan ?? (length > 0 ? length : defaultFrameSpan(element.time_start, now));
  const span = Math.max(floor, length * (1 + 2 * margin));
  return { centre: element.time_start + length / 2, secondsPerPixel: span / Math.max(1, width) };
}

const SCALES = [
  [1e9 * YEAR, '✨', 'cosmic'],
  [1e6 * YEAR, '☄️', 'geologic'],
  [1e4 * YEAR, '🌍', 'epoch'],
  [100 * YEAR, '🏛️', 'era'],
  [2 * YEAR, '📅', 'years'],
  [2 * DAY, '🌅', 'days'],
  [2 * HOUR, '⏰', 'hours'],
  [2 * MINUTE, '⏱️', 'minutes'],
  [2, '🕑', 'seconds'],
  [0.002, '⚡', 'millis'],
];

export function scaleName(span) {
  for (const [from, symbol, name] of SCALES) if (span >= from) return { symbol, name, key: `timeline_scale_label_${name}` };
  return { symbol: '🔬', name: 'micro', key: 'timeline_scale_label_micro' };
}

const round = (value, digits) => Number(value.toFixed(digits));

export function visibleSpanText(span, t, following = false) {
  const years = span / YEAR;
  let key;
  let count;
  if (years >= 1e9) [key, count] = ['timeline_scale_visible_billion_years', (years / 1e9).toFixed(1)];
  else if (years >= 1e6) [key, count] = ['timeline_scale_visible_million_years', (years / 1e6).toFixed(1)];
  else if (years >= 1000) [key, count] = ['timeline_scale_visible_k_years', Math.round(years / 1000)];
  else if (years >= 2) [key, count] = ['timeline_scale_visible_years', Math.round(years)];
  else if (span >= 60 * DAY) [key, count] = ['timeline_scale_visible_months', Math.round(span / DAY / 30)];
  else if (span >= 2 * DAY) [key, count] = ['timeline_scale_visible_days', Math.round(span / DAY)];
  else if (span >= 2 * HOUR) [key, count] = ['timeline_scale_visible_hours', Math.round(span / HOUR)];
  else if (span >= 2 * MINUTE) [key, count] = ['timeline_scale_visible_minutes', Math.round(span / MINUTE)];
  else if (span >= 2) [key, count] = ['timeline_scale_visible_seconds', span.toFixed(1)];
  else if (span >= 0.002) [key, count] = ['timeline_scale_visible_ms', (span * 1000).toFixed(1)];
  else [key, count] = ['timeline_scale_visible_us', (span * 1e6).toFixed(1)];
  const text = format(t(key), { count });
  return following ? `${text} ${t('timeline_hud_locked_to_now')}` : text;
}

export function nowDriftText(secondsPerPixel, t) {
  const perSecond = 1 / secondsPerPixel;
  if (perSecond < 0.02) return format(t('timeline_hud_now_drift_compressed'), { count: perSecond.toFixed(4) });
  const value = perSecond < 1 ? perSecond.toFixed(2) : perSecond < 100 ? perSecond.toFixed(1) : String(Math.round(perSecond));
  return format(t('timeline_hud_now_drift'), { count: value });
}

export const inViewText = (count, t) => format(t(count === 1 ? 'timeline_hud_in_view_one' : 'timeline_hud_in_view'), { count });

const pad = (value, width = 2) => String(Math.trunc(Math.abs(value))).padStart(width, '0');
const grouped = (value) => Math.round(value).toLocaleString();
const yearLabel = (year) => (year <= 0 ? `${Math.abs(year) + 1} BC` : String(year));

// "2024 Mar 05 14:03:09.250", "13,800,000,000 BC", "~25,000 AD".
export function longDate(seconds) {
  const year = secondsToYear(seconds);
  if (!Number.isFinite(year)) return '-';
  if (year < -9999) return `${grouped(Math.abs(year))} BC`;
  if (year > 9999) return `~${grouped(year)} AD`;
  const date = new Date(seconds * 1000);
  if (Number.isNaN(date.getTime())) return '-';
  const month = date.toLocaleString(undefined, { month: 'short' });
  const time = `${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}.${pad(date.getMilliseconds(), 3)}`;
  return `${yearLabel(date.getFullYear())} ${month} ${pad(date.getDate())} ${time}`;
}

// A tooltip's date: "2024-03-05", "2 BC" style years, whole years before -10,000.
export function tooltipDate(seconds) {
  const year = secondsToYear(seconds);
  if (year < -10000) return `${grouped(Math.abs(year))} BC`;
  const date = new Date(seconds * 1000);
  if (Number.isNaN(date.getTime())) return `~${grouped(year)}`;
  return `${yearLabel(date.getFullYear())}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

export const tooltipTime = (element) =>
  element.time_end > element.time_start ? `${tooltipDate(element.time_start)}  to  ${tooltipDate(element.time_end)}` : tooltipDate(element.time_start);

export function durationText(seconds, t) {
  const s = Math.abs(seconds);
  const years = s / YEAR;
  const say = (key, count) => format(t(key), { count });
  if (years >= 1000) return say('timeline_duration_years', grouped(Math.floor(years)));
  if (years >= 2) return say('timeline_duration_years', Math.floor(years));
  if (years >= 1) return say('timeline_duration_year', 1);
  if (s >= 30 * DAY) return say('timeline_duration_months', Math.floor(s / DAY / 30));
  if (s >= 2 * DAY) return say('timeline_duration_days', Math.floor(s / DAY));
  if (s >= DAY) return say('timeline_duration_day', 1);
  if (s >= 2 * HOUR) return say('timeline_duration_hours', Math.floor(s / HOUR));
  if (s >= HOUR) return say('timeline_duration_hour', 1);
  if (s >= 2 * MINUTE) return say('timeline_duration_minutes', Math.floor(s / MINUTE));
  if (s >= MINUTE) return say('timeline_duration_minute', 1);
  return say('timeline_duration_seconds', Math.floor(s));
}

export function countdownText(element, now, t) {
  const { time_start: start, time_end: end } = element;
  const point = end <= start;
  if (now < start) return format(t('timeline_countdown_starts_in'), { duration: durationText(start - now, t) });
  if (point && Math.abs(now - start) < 1) return t('timeline_countdown_happening_now');
  if (now > end) return format(t(point ? 'timeline_countdown_occurred_ago' : 'timeline_countdown_ended_ago'), { duration: durationText(now - end, t) });
  const left = end - now;
  if (left < 1) return t('timeline_countdown_ending_now');
  return format(t('timeline_countdown_in_progress'), { elapsed: durationText(now - start, t), left: durationText(left, t) });
}

// The seconds an assistant's navigation target names: a number of seconds, a date of year, month
// and day joined by "-" (UTC midnight), an ISO time ending in "Z", or any date text read as UTC;
// null for anything else.
export function targetSeconds(value) {
  if (typeof value === 'number') return value;
  const text = String(value ?? '').trim();
  const ymd = /^(-?\d+)-(\d{1,2})-(\d{1,2})$/.exec(text);
  if (ymd) {
    const date = new Date(Date.UTC(2000, 0, 1));
    date.setUTCFullYear(Number(ymd[1]), Number(ymd[2]) - 1, Number(ymd[3]));
    return date.getTime() / 1000;
  }
  const parsed = Date.parse(text.endsWith('Z') ? text : `${text}Z`);
  return Number.isFinite(parsed) ? parsed / 1000 : Number.isFinite(Date.parse(text)) ? Date.parse(text) / 1000 : null;
}
