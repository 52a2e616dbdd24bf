// Lane packing for the timeline's boxes and for the audit panel's items.
import { YEAR } from './timeScale.js';

export const BOX_GAP = 3;

// Lanes for boxes [{x, width}] in drawing order: each takes the first lane whose last box ends
// (plus 3 pixels) before its own start (minus 3); at coarse zoom or with many boxes the lane is
// simply the running count modulo 10.
export function assignLanes(boxes, { secondsPerPixel }) {
  if (secondsPerPixel / YEAR > 5000 || boxes.length > 4000) return boxes.map((_, i) => i % 10);
  const ends = [];
  return boxes.map((box) => {
    let lane = ends.findIndex((end) => end + BOX_GAP < box.x - BOX_GAP);
    if (lane === -1) {
      lane = ends.length;
      ends.push(0);
    }
    ends[lane] = box.x + box.width;
    return lane;
  });
}

export const AUDIT = Object.freeze({ maxItems: 80, maxLanes: 5, laneGap: 54, laneTop: 18, minWidth: 84, edge: 18 });

// The audit panel: items overlapping the view (by start, then id; the first 80), each placed in one
// of at most 5 lanes; items that find no lane are counted as hidden.
export function auditLayout(items, { centre, secondsPerPixel, width }) {
  const left = centre - (width / 2) * secondsPerPixel;
  const right = centre + (width / 2) * secondsPerPixel;
  const toX = (seconds) => (seconds - left) / secondsPerPixel;
  const maxWidth = Math.max(120, Math.min(width * 0.45, 260));
  const visible = items
    .filter((item) => item.time_end >= left && item.time_start <= right)
    .sort((a, b) => a.time_start - b.time_start || String(a.element_id).localeCompare(String(b.element_id)))
    .slice(0, AUDIT.maxItems);
  const laneEnds = [];
  const placed = [];
  let hidden = 0;
  for (const item of visible) {
    const x1 = toX(item.time_start);
    const x2 = toX(item.time_end);
    let w = x2 - x1;
    let x = x1;
    if (w < 10) {
      w = Math.min(maxWidth, Math.max(AUDIT.minWidth, 36 + 7 * String(item.label ?? '').length));
      x = x1 - w / 2;
    } else w = Math.min(maxWidth, Math.max(AUDIT.minWidth, w));
    x = Math.min(width - AUDIT.edge, Math.max(-w + AUDIT.edge, x));
    let lane = laneEnds.findIndex((end) => end + 10 < x);
    if (lane === -1 && laneEnds.length < AUDIT.maxLanes) {
      lane = laneEnds.length;
      laneEnds.push(-Infinity);
    }
    if (lane === -1) {
      hidden += 1;
      continue;
    }
    laneEnds[lane] = x + w;
    const title = [item.label, item.element_type, item.meta_data].filter((part) => part).join(' / ');
    placed.push({ item, x, width: w, lane, top: AUDIT.laneTop + lane * AUDIT.laneGap, title });
  }
  return { placed, hidden, count: visible.length, lanes: laneEnds.length };
}
