// The timeline's grid: the step between lines for a zoom level, how many lines are drawn and
// labelled, and the label of each line.
import { DAY, HOUR, MINUTE, YEAR, secondsToYear } from './timeScale.js';

// Pixels between labels; wider at coarse zoom levels and while dragging.
export function labelSpacingPixels(secondsPerPixel, dragging = false) {
  const yearsPerPixel = secondsPerPixel / YEAR;
  if (yearsPerPixel > 1e8) return 340;
  if (yearsPerPixel > 1e6) return 300;
  if (yearsPerPixel > 1e5) return 260;
  if (dragging || yearsPerPixel > 1000) return 220;
  return 150;
}

// The step in seconds for a label spacing in seconds.
export function baseGridStep(spacing) {
  let step = 1e9 * YEAR;
  for (let k = 8; k >= 0; k--) if (spacing < 10 ** (k + 1) * YEAR) step = 10 ** k * YEAR;
  if (spacing < YEAR) step = 30 * DAY;
  if (spacing < 5 * DAY) step = DAY;
  if (spacing < 6 * HOUR) step = HOUR;
  if (spacing < 5 * MINUTE) step = MINUTE;
  if (spacing < 2) step = 1;
  if (spacing < 0.5) step = 0.1;
  if (spacing < 0.05) step = 0.01;
  if (spacing < 0.005) step = 0.001;
  return step;
}

export function labelEvery(secondsPerPixel, dragging = false) {
  const yearsPerPixel = secondsPerPixel / YEAR;
  if (yearsPerPixel > 1e8) return 4;
  if (yearsPerPixel > 1e6) return 3;
  if (dragging || yearsPerPixel > 1000) return 2;
  return 1;
}

function stepKind(step) {
  if (step >= YEAR) return 'year';
  if (step >= DAY) return 'day';
  if (step >= 1) return 'time';
  return 'millis';
}

// Year numbers: "250K", "1.5M", "13.8B", and years up to 0 as "N BC".
export function yearText(year) {
  const rounded = Math.round(year);
  const bc = rounded <= 0;
  const value = bc ? Math.abs(rounded) + 1 : rounded;
  const short = (amount, unit) => `${Number.isInteger(amount) ? amount : amount.toFixed(1)}${unit}`;
  let text;
  if (value >= 1e9) text = short(Math.round((value / 1e9) * 10) / 10, 'B');
  else if (value >= 1e6) text = short(Math.round((value / 1e6) * 10) / 10, 'M');
  else if (value >= 1e5) text = short(Math.round((value / 1e3) * 10) / 10, 'K');
  else text = String(value);
  return bc ? `${text} BC` : text;
}

const pad = (value, width = 2) => String(Math.trunc(Math.abs(value))).padStart(width, '0');

export function gridLabel(seconds, step) {
  const kind = stepKind(step);
  if (kind === 'year') return yearText(secondsToYear(seconds));
  const date = new Date(seconds * 1000);
  if (Number.isNaN(date.getTime())) return yearText(secondsToYear(seconds));
  if (kind === 'day') return `${yearText(date.getUTCFullYear())}-${pad(date.getUTCMonth() + 1)}-${pad(date.getUTCDate())}`;
  if (kind === 'time') return `${pad(date.getUTCHours())}:${pad(date.getUTCMinutes())}:${pad(date.getUTCSeconds())}`;
  const within = ((seconds % 60) + 60) % 60;
  const whole = Math.floor(within + 1e-9);
  const fraction = Math.round((within - whole) * 1000);
  return `${pad(whole)}.${String(Math.min(999, fraction)).padStart(3, '0')}`;
}

// The grid lines for a view: [{seconds, x, label|null}], the step and the label font size.
export function gridLines({ centre, secondsPerPixel, width, dragging = false }) {
  const spacing = secondsPerPixel * labelSpacingPixels(secondsPerPixel, dragging);
  let step = baseGridStep(spacing);
  if (step / secondsPerPixel < 4) step *= Math.ceil((4 * secondsPerPixel) / step);
  const linePixels = step / secondsPerPixel;
  const cap = Math.min(2500, Math.max(10, Math.ceil(width / linePixels) + 8));
  const every = labelEvery(secondsPerPixel, dragging);
  const left = centre - (width / 2) * secondsPerPixel;
  // Year lines sit on whole calendar years; shorter steps on multiples of the step since 1970.
  const yearStep = step >= YEAR ? Math.round(step / YEAR) : 0;
  const firstIndex = yearStep ? Math.floor(secondsToYear(left) / yearStep) - 1 : Math.floor(left / step) - 1;
  const lines = [];
  for (let i = 0; i < cap; i++) {
    const index = firstIndex + i;
    const seconds = yearStep ? (index * yearStep - 1970) * YEAR : index * step;
    const x = (seconds - centre) / secondsPerPixel + width / 2;
    if (x > width + linePixels) break;
    if (x < -linePixels) continue;
    lines.push({ seconds, x, label: ((index % every) + every) % every === 0 ? gridLabel(seconds, step) : null });
  }
  const labelGap = linePixels * every;
  const longest = Math.max(4, ...lines.filter((l) => l.label).map((l) => l.label.length));
  const fontSize = Math.max(7, Math.min(14, Math.floor(labelGap / (longest * 0.62))));
  return { lines, step, fontSize };
}
